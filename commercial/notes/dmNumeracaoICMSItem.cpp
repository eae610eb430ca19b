// The ICMS of one note item: its tax situation, base, rate, value and
// passed-on reduction from the current rate row (TGFICM), the item's IPI on
// the way, the fuel ICMS of the destination state, the substitution tax
// (ST) from the margin or the price-list base, and the Simples Nacional
// record; every computed tax also goes to the item tax details (TGFDIN).
// Amounts are exact decimals rounded at the steps below; margins and base
// factors are floating point, and a ratio whose denominator is 0 is 0.
#include <QVariant>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/escritaForcada.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmCusto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

using impostos::Dec;
using impostos::TDecimal;

// What the item computation hands to the ST of the same item: the product
// taxed and the note's partner.
struct TdmNumeracaoMotor::EstadoICMSItem {
  // True just while a TContextoItem lives. CalculaSTItem trusts the product and partner below only
  // then; called on its own, it reads the item's CODPROD and the open header's CODPARC instead.
  bool emCalculo = false;
  int codProd = 0;
  int codParc = 0;
};

namespace {
namespace dmNumeracaoICMSItem {

// The tax kinds that Registro puts in TipoImposto. They are part of the key by which a detail
// record is saved or deleted, so the two must stay distinct.
constexpr int kICMS = 0, kST = 1;
constexpr int kIncProduto = 1;

const char* const kSimplesSemCalculo =
    "Cálculo do ICMS: Empresa do Simples Nacional tem que estar com \"Calcular ICMS ?\" marcado nas preferências da "
    "empresa.";
const char* const kCupomCST =
    "Cálculo do ICMS: Cupom Fiscal não pode ter \"Cód.Tributação(CST)\" igual a 50 ou 51.";
const char* const kCodTribST =
    "Cadastro de produtos pede para calcular substituição tributária,\r"
    "mas a \"Tributação\" do cadastro de alíquotas de ICMS\r"
    "não foi configurado adequadamente.";
const char* const kBaseICMSNegativa = "Base de ICMS resultou menor que zero no calc.da Substituição Tributária.";
const char* const kSTNegativa = "Valor da substituição não pode ficar negativo. Produto: ";
const char* const kSTMaiorTotal = "Erro no calculo da substituição. Valor maior que o total.";

// The state is created on first use and then stays with the engine, so the references handed out
// here point to the same object in every call.
TdmNumeracaoMotor::EstadoICMSItem& EstadoICMS(TdmNumeracaoMotor& m) {
  if (!m.icmsItem_) m.icmsItem_ = std::make_shared<TdmNumeracaoMotor::EstadoICMSItem>();
  return *m.icmsItem_;
}

// ---- item columns (missing or null read 0 / empty) ----

TDecimal Val(db::DataSet& ds, const char* c) { return Dec(conv::NumeroOpcional(ds, c)); }
void PoeValor(db::DataSet& ds, const char* c, TDecimal v) {
  if (db::Field* f = ds.FindField(QString::fromLatin1(c))) f->SetAsFloat(v.Valor());
}
void PoeInteiro(db::DataSet& ds, const char* c, qint64 v) {
  if (db::Field* f = ds.FindField(QString::fromLatin1(c))) f->SetAsInteger(v);
}
// A modality kept as text: its integer, or null when it is no number.
void PoeModalidade(db::DataSet& ds, const char* c, const QString& modalidade) {
  // Spaces around the number are accepted: " 4 " is stored as 4, while an empty text leaves the
  // column null instead of 0.
  bool ok = false;
  const int v = modalidade.trimmed().toInt(&ok);
  if (ok)
    PoeInteiro(ds, c, v);
  else
    conv::LimpaOpcional(ds, c);
}

// ---- the current rate row (no row reads 0 / empty) ----

QString Linha(TdmNumeracaoMotor& m, const char* c) {
  if (!m.TemAliquotaAtual()) return QString();
  db::Field& f = m.CampoAliquota(QString::fromLatin1(c));
  return f.IsNull() ? QString() : f.AsString().trimmed();
}
double LinhaNum(TdmNumeracaoMotor& m, const char* c) {
  if (!m.TemAliquotaAtual()) return 0.0;
  db::Field& f = m.CampoAliquota(QString::fromLatin1(c));
  return f.IsNull() ? 0.0 : f.AsFloat();
}
// A percentage a database may keep as text: what is no number reads 0.
double LinhaPercentual(TdmNumeracaoMotor& m, const char* c) {
  if (!m.TemAliquotaAtual()) return 0.0;
  db::Field& f = m.CampoAliquota(QString::fromLatin1(c));
  if (f.IsNull()) return 0.0;
  bool ok = false;
  const double v = f.Value().toString().trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}
// A null column and a stored 0 both come back as 0. Where the difference matters, as for CSOSN in
// step 13.12, the caller tests Linha for empty text as well.
int LinhaInt(TdmNumeracaoMotor& m, const char* c) {
  if (!m.TemAliquotaAtual()) return 0;
  db::Field& f = m.CampoAliquota(QString::fromLatin1(c));
  return f.IsNull() ? 0 : static_cast<int>(f.AsInteger());
}

QString ColunaTOPOpcional(TdmNumeracaoMotor& m, const char* c) {
  if (!m.queTGFTOP->Active() || m.queTGFTOP->Eof()) return QString();
  return conv::TextoOpcional(*m.queTGFTOP, c);
}

// x / y, 0 when y is 0 (exact decimals).
TDecimal Divide(TDecimal x, TDecimal y) { return y.Zero() ? TDecimal() : x.BaseDe(y.Vezes(Dec(100))); }
// A decimal amount times floating-point factors, to the nearest billionth.
TDecimal Fator(TDecimal x, double f) { return Dec(x.Valor() * f); }

// The record of the item for a tax, cleared.
TDadosImposto& Registro(TdmNumeracaoMotor& m, db::DataSet& item, int tipoImposto) {
  // Each call clears the engine's record before filling in the key, so a record must be filled and
  // saved before the next call to this function. The callers here do so: the ICMS record is saved
  // before the ST computation asks for its own.
  TDadosImposto& d = m.DadosImposto();
  d.Limpa();
  d.Nunota = static_cast<qint32>(conv::InteiroOpcional(item, "NUNOTA"));
  d.Sequencia = static_cast<qint32>(conv::InteiroOpcional(item, "SEQUENCIA"));
  d.TipoImposto = static_cast<quint8>(tipoImposto);
  d.TipoIncidencia = kIncProduto;
  return d;
}

// The partner columns the item's taxes read.
struct TParceiroICMS {
  QString simples, descSTIVA;
  int codTabST = 0;
};
// An unknown partner yields empty texts and table 0. Tests such as descSTIVA == "N" then fail, and
// the partner's ST table is not used.
TParceiroICMS ParceiroICMS(TdmNumeracaoMotor& m, int codParc) {
  TParceiroICMS p;
  db::Query q(nullptr, &m.Dm().dba);
  q.SQL = QStringList{QStringLiteral("SELECT SIMPLES, DESCSTIVA, CODTABST FROM TGFPAR WHERE CODPARC = :CODPARC")};
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
  if (!q.Eof()) {
    p.simples = conv::TextoOpcional(q, "SIMPLES");
    p.descSTIVA = conv::TextoOpcional(q, "DESCSTIVA");
    p.codTabST = static_cast<int>(conv::InteiroOpcional(q, "CODTABST"));
  }
  q.Close();
  return p;
}

// The price-list ST base: the item's BASESUBSTIT from the list price of
// the rate row's table (else the product's, or the partner's ST table);
// the list price, 0 when no table version is in force.
double BuscaPautaST(TdmNumeracaoMotor& m, db::DataSet& item, int codTabLinha, int codProd, int codParc) {
  // The table is chosen in order: the rate row's, then the product's. The partner's table can only
  // replace a product table that exists, so a product without a table gets no list price even when
  // the partner has an ST table.
  int codTab = codTabLinha;
  if (codTab == 0) {
    codTab = CriarDmProd().CodTab(codProd);
    if (codTab != 0 && ParamComerciais.UsaTabSTParc) {
      const int daParceiro = ParceiroICMS(m, codParc).codTabST;
      if (daParceiro != 0) codTab = daParceiro;
    }
  }
  if (codTab == 0) return 0;
  const TDateTime agora = m.Dm().DataHoraServidor();
  const int nuTab = VersaoTabelaPreco(m.Dm().dba, codTab, agora);
  // Without a table or a version in force the function leaves before writing BASESUBSTIT.
  // CalculaSTItem has cleared that column beforehand, so it reads 0 there and falls back to the
  // margin base.
  if (nuTab == 0) return 0;
  const double preco = DmEst().ObtemPrecoProduto(nuTab, codProd, agora);
  // The item gets the total and the caller the unit price: a list price of 10.50 and a quantity of
  // 3 store 31.50 and return 10.50.
  PoeValor(item, "BASESUBSTIT", Dec(preco).Vezes(Val(item, "QTDNEG")).Arredonda(2));
  return preco;
}

// The ST rate of a state as a fraction: the rate row's ALIQSUBTRIB, else
// the state's unrestricted internal rate (3 places).
double AliquotaST(TdmNumeracaoMotor& m, int uf) {
  // The row's rate is divided without rounding, so 18 becomes 0.18. A row rate of 0 counts as not
  // given and leads to the query below.
  const double daLinha = LinhaNum(m, "ALIQSUBTRIB");
  if (daLinha != 0) return daLinha / 100;
  // Origin and destination are the same state, which makes this the internal rate. Several
  // matching rows are settled by the lowest restriction codes. No row reads as 0 and ends in the
  // exception, because an ST computed at rate 0 would be meaningless.
  const QVariant interna = m.Dm().dba.SelectValue(
      QStringLiteral("SELECT ALIQUOTA FROM TGFICM WHERE CODUFORIG = :UF AND CODUFDEST = :UF2 "
                     "AND TIPRESTRICAO = 'S' AND TIPRESTRICAO2 = 'S' ORDER BY CODRESTRICAO, CODRESTRICAO2"),
      {{QStringLiteral("UF"), conv::Int(uf)}, {QStringLiteral("UF2"), conv::Int(uf)}});
  const double aliq = Divide(Dec(interna.toDouble()), Dec(100)).Arredonda(3).Valor();
  if (aliq == 0)
    throw Exception(QStringLiteral("Alíquota para substituição tributária não encontrada\rpara a UF %1 sem restrição.")
                        .arg(uf));
  return aliq;
}

// The item's configured other taxes with the item value (removed when it is
// not positive); custo: only those whose base is a cost (situation 60).
void OutrosImpostosItem(TdmNumeracaoMotor& m, db::DataSet& item, TDecimal valor, bool custo, int codParc,
                        int codTipOper, int codEmp) {
  // A value of exactly 0 also takes the removal path, so an item discounted down to nothing keeps
  // no stale taxes.
  const qint64 nuNota = conv::InteiroOpcional(item, "NUNOTA");
  const int sequencia = static_cast<int>(conv::InteiroOpcional(item, "SEQUENCIA"));
  if (valor > TDecimal())
    TdmImpostos::Instancia().CalculaImpostosNota(nuNota, sequencia, custo, valor.Valor(), codParc, codTipOper, codEmp);
  else
    TdmImpostos::Instancia().ExcluiImpostosNota(nuNota, sequencia, false);
}

// These are the movements whose discount is added back to the ICMS base when CalcPrecICMS is on;
// see step 13.1.
bool EhSaidaComDesconto(const QString& tipMov) {
  const QString t = tipMov.trimmed();
  return t == QLatin1String("V") || t == QLatin1String("P") || t == QLatin1String("D");
}

// Clears the hand-over to the ST when the item computation ends.
class TContextoItem {
 public:
  TContextoItem(TdmNumeracaoMotor& m, int codProd, int codParc) : e_(dmNumeracaoICMSItem::EstadoICMS(m)) {
    // Must be set before CalculaSTItem runs for this item, since the product taxed can differ from
    // the item's CODPROD.
    e_.emCalculo = true;
    e_.codProd = codProd;
    e_.codParc = codParc;
  }
  // Being a destructor, this also runs on the early returns and when an exception leaves the
  // computation, so a later direct call of CalculaSTItem never sees the product of an earlier
  // item.
  ~TContextoItem() { e_ = TdmNumeracaoMotor::EstadoICMSItem(); }

 private:
  TdmNumeracaoMotor::EstadoICMSItem& e_;
};

}  // namespace dmNumeracaoICMSItem
}  // namespace

// ---- small operations ---------------------------------------------------------------------

bool TdmNumeracaoMotor::OperacaoTributada(bool entrada, const QString& calcICMS, const QString& classificacao,
                                          int codParcRemetente, int codParcDest) {
  // Calculation mode "A" is untaxed whatever the rest says. Entries, and exits whose
  // classification is not "I", are taxed. An exit classified "I" is taxed only when both the
  // sending and the receiving partner are filled.
  if (calcICMS.trimmed() == QLatin1String("A")) return false;
  if (entrada || classificacao.trimmed() != QLatin1String("I")) return true;
  return codParcRemetente != 0 && codParcDest != 0;
}

// Only the key fields of the record are filled, which is what identifies the row to delete.
void TdmNumeracaoMotor::ExcluiImpostoItem(db::DataSet& item, int tipo) {
  DadosImpostos().ExcluiImpostoItem(dmNumeracaoICMSItem::Registro(*this, item, tipo));
}

// Clears the columns and deletes both detail records together, so the item and its tax details
// keep agreeing. CODTRIB is not among the columns: callers set the situation first and it survives
// this call.
void TdmNumeracaoMotor::LimpaICMSItem(db::DataSet& item) {
  conv::EditaSeNavegando(item);
  // The engine's own columns: cleared even where the item screen shows
  // them read-only.
  for (const char* c : {"ALIQICMS", "ALIQICMSRED", "BASEICMS", "VLRICMS", "BASESUBSTIT", "VLRSUBST", "BASICMMOD",
                        "BASICMSTMOD", "CSOSN"})
    EscreveForcado(item.FindField(QString::fromLatin1(c)), [](db::Field& f) { f.Clear(); });
  ExcluiImpostoItem(item, dmNumeracaoICMSItem::kICMS);
  ExcluiImpostoItem(item, dmNumeracaoICMSItem::kST);
}

void TdmNumeracaoMotor::RetiraSTDoValor(qint64 nuNota) {
  const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}};
  // The whole note is checked before the first update, so one bad item leaves all items untouched.
  // An ST equal to the total passes and brings that item's total to 0.
  if (Dm().dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND VLRSUBST > VLRTOT"), nota)
          .toLongLong() > 0)
    throw Exception(QString::fromUtf8(dmNumeracaoICMSItem::kSTMaiorTotal));
  // The unit price of an item without quantity stays.
  Dm().dba.InOwnTransaction([&] {
    db::Query q(nullptr, &Dm().dba);
    q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, QTDNEG, VLRTOT, VLRSUBST FROM TGFITE"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA AND VLRSUBST > 0 ORDER BY SEQUENCIA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const TDecimal qtd = dmNumeracaoICMSItem::Val(q, "QTDNEG");
      // With VLRTOT 118, VLRSUBST 18 and quantity 4 the total becomes 100 and the unit price 25.
      // VLRSUBST itself is not changed, so each further run would subtract it again.
      const TDecimal total = dmNumeracaoICMSItem::Val(q, "VLRTOT") - dmNumeracaoICMSItem::Val(q, "VLRSUBST");
      // A null unit price makes the COALESCE below keep the stored one. It also avoids writing the
      // 0 that Divide returns for a zero quantity.
      const QVariant unit = qtd.Zero() ? QVariant() : QVariant(dmNumeracaoICMSItem::Divide(total, qtd).Arredonda(2).Valor());
      Dm().dba.ExecSQL(
          QStringLiteral("UPDATE TGFITE SET VLRTOT = :VLRTOT, VLRUNIT = COALESCE(:VLRUNIT, VLRUNIT) "
                         "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
          {{QStringLiteral("VLRTOT"), db::BoundValue{total.Valor(), db::FieldType::Float}},
           {QStringLiteral("VLRUNIT"), db::BoundValue{unit, db::FieldType::Float}},
           {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
           {QStringLiteral("SEQUENCIA"), conv::Int(conv::InteiroOpcional(q, "SEQUENCIA"))}});
    }
    q.Close();
  });
}

// ---- item ICMS ---------------------------------------------------------------------------

void TdmNumeracaoMotor::CalculaICMSItem(bool notaInteira, bool entrada, bool apliqueAgora, int codProd,
                                        TDateTime dhTipOper, int codParcRemetente, int codParcDest, int codParc,
                                        int codEmpNegoc, int codEmp, int codTipOper, const QString& tipMov,
                                        const QString& classificacaoICMS, const QString& calcICMS,
                                        db::DataSet& item, bool stEmbut, const QString& ipiIncICMS) {
  conv::EditaSeNavegando(item);
  const QString calc = calcICMS.trimmed();
  const qint64 nuNota = conv::InteiroOpcional(item, "NUNOTA");
  const int sequencia = static_cast<int>(conv::InteiroOpcional(item, "SEQUENCIA"));

  // 1, 2: the modality goes; the item screen recomputes the other taxes.
  conv::LimpaOpcional(item, "BASICMMOD");
  // Remembered because the discount may differ by the end of the computation; step 14 compares
  // against it to decide whether the other taxes must be redone.
  const TDecimal descontoAntes = dmNumeracaoICMSItem::Val(item, "VLRDESC");
  if (!notaInteira)
    dmNumeracaoICMSItem::OutrosImpostosItem(*this, item, dmNumeracaoICMSItem::Val(item, "VLRTOT") - dmNumeracaoICMSItem::Val(item, "VLRDESC"), false, codParc, codTipOper, codEmp);

  // 3: the header and the company.
  if (!queTGFCAB->Active() || queTGFCAB->Eof() || queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota)
    AbreNota(nuNota);
  // Needed before the company's setting is checked: a Simples Nacional company without ICMS
  // calculation is an error, while any other company simply ends here with its ICMS columns, apart
  // from the modality, as they were.
  const bool simplesEmp = EmpresaSimplesNacional(codEmp);
  // Read once per operation on notes (every item of a recomputation asks).
  const QString calcEmpresa =
      LinhaDaOperacao(QStringLiteral("ICMS:CALCICMS:%1").arg(codEmp), {QStringLiteral("TGFEMP")}, [&] {
        return QVariantMap{{QStringLiteral("CALCICMS"),
                            Dm().dba
                                .SelectValue(QStringLiteral("SELECT CALCICMS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                             {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
                                .toString()
                                .trimmed()}};
      })
          .value(QStringLiteral("CALCICMS"))
          .toString();
  if (calcEmpresa != QLatin1String("S")) {
    if (simplesEmp) throw Exception(QString::fromUtf8(dmNumeracaoICMSItem::kSimplesSemCalculo));
    return;
  }

  // 4: typed values only.
  AbreTOP(codTipOper, dhTipOper);
  const QString complementoTOP = dmNumeracaoICMSItem::ColunaTOPOpcional(*this, "COMPLEMENTO");
  const bool complemento = complementoTOP == QLatin1String("A") || complementoTOP == QLatin1String("S");
  // Mode "B" saves the typed ICMS and IPI and stops. No rate row is looked up and no ST is
  // computed.
  if (calc == QLatin1String("B")) {
    GravaICMSDigitado(item, apliqueAgora, complemento);
    GravaIPIDigitado(item, apliqueAgora, complemento);
    return;
  }

  // 5: product and substitution kind.
  const int produto = codProd != 0 ? codProd : ProdutoCalculoICMS(item);
  // The object has to stay alive until the ST call in step 13.17, so it is a local of the whole
  // method and not of a smaller block.
  dmNumeracaoICMSItem::TContextoItem contexto(*this, produto, codParc);
  QString tipoSubst = ImpostosProdutoEmpresa().TipoSubstProduto(codEmp, produto).trimmed();
  // The states must be fetched first, because the comparison reads the engine's UFOrigemICMS and
  // UFDestinoICMS. An exit of kind "C" to another state becomes "A": it is no longer treated as
  // situation 60 but gets a rate row, its own ICMS and an ST computed as kind "P". Within the
  // state it stays "C".
  if (Param.CalcIE && !entrada && tipoSubst == QLatin1String("C")) {
    BuscaCidadesICMS(codEmp, codEmpNegoc, tipMov, codParcDest, codParcRemetente, codParc);
    if (UFOrigemICMS != UFDestinoICMS) tipoSubst = QStringLiteral("A");
  }

  // 6: a typed situation is kept.
  const bool manterCodTrib = calc == QLatin1String("D") && !conv::NuloOpcional(item, "CODTRIB");
  const qint64 codTribDigitado = conv::InteiroOpcional(item, "CODTRIB");

  // 7: formula components without taxes.
  if ((ParamComerciais.DescIndeniz || !Param.CalcImpMP) && conv::TextoOpcional(item, "USOPROD") == QLatin1String("D")) {
    dmNumeracaoICMSItem::PoeInteiro(item, "CSTIPI", -1);
    LimpaIPIItem(item);
    LimpaICMSItem(item);
    return;
  }

  // 8: tax situation.
  const int codGrupoProd = CriarDmProd().CodGrupoProd(produto);
  // A successful search also sets the current rate row, which Linha, LinhaNum and LinhaInt read
  // from then on. The order of searches and reads therefore matters.
  auto buscaAliquota = [&] {
    return BuscaAliquotaICMS(produto, codGrupoProd, dhTipOper, tipMov, codParcRemetente, codParcDest, codParc,
                             codEmpNegoc, codEmp, codTipOper);
  };
  const bool temICMS = ImpostosProdutoEmpresa().TemICMSProduto(codEmp, produto).trimmed() == QLatin1String("S");
  const bool stNaSaida = tipoSubst == QLatin1String("C") && !entrada;
  bool achou = false;
  // The situation is 41 for a product without ICMS and 60 for an exit of kind "C". Otherwise it
  // comes from the rate row, or is 40 or 0 when no row is found. For a Simples Nacional company an
  // exit of kind "C" still searches the row, and its CODTRIB, or 0, replaces the 60.
  if (!temICMS) {
    dmNumeracaoICMSItem::PoeInteiro(item, "CODTRIB", 41);
  } else {
    if (stNaSaida) {
      dmNumeracaoICMSItem::PoeInteiro(item, "CODTRIB", 60);
      if (Param.ObsST != 0) dmNumeracaoICMSItem::PoeInteiro(item, "CODOBSPADRAO", Param.ObsST);
    }
    if (!stNaSaida || simplesEmp) {
      achou = buscaAliquota();
      if (achou)
        dmNumeracaoICMSItem::PoeInteiro(item, "CODTRIB", dmNumeracaoICMSItem::LinhaInt(*this, "CODTRIB"));
      else
        dmNumeracaoICMSItem::PoeInteiro(item, "CODTRIB",
                   entrada && classificacaoICMS.trimmed() == QLatin1String("I") ? 40 : 0);
    }
  }
  if (manterCodTrib) dmNumeracaoICMSItem::PoeInteiro(item, "CODTRIB", codTribDigitado);

  // 9: fiscal coupons take no deferred or suspended situation.
  const qint64 codTrib = conv::InteiroOpcional(item, "CODTRIB");
  if ((codTrib == 50 || codTrib == 51) && EhCupomFiscal(nuNota)) throw Exception(QString::fromUtf8(dmNumeracaoICMSItem::kCupomCST));

  // 10: operation without tax.
  const bool livroEntrada = dmNumeracaoICMSItem::ColunaTOPOpcional(*this, "ATUALLIVFIS") == QLatin1String("E");
  // An untaxed operation takes CSTIPI from the operation type, from the entry or the exit column
  // according to the tax book it updates, and leaves with IPI and ICMS cleared. CODTRIB from step
  // 8 remains.
  if (!OperacaoTributada(entrada, calc, classificacaoICMS, codParcRemetente, codParcDest)) {
    db::Field& cst = queTGFTOP->FieldByName(livroEntrada ? QStringLiteral("CSTIPIENT") : QStringLiteral("CSTIPISAI"));
    if (cst.IsNull())
      conv::LimpaOpcional(item, "CSTIPI");
    else
      dmNumeracaoICMSItem::PoeInteiro(item, "CSTIPI", cst.AsInteger());
    LimpaIPIItem(item);
    LimpaICMSItem(item);
    return;
  }

  // 11: the IPI (with the rate row's base reduction when it passes on).
  TReducaoICMSIPI reducao;
  if (Param.RedBaseIPIICMS) {
    // Searched again because step 8 skips the search for products without ICMS and for most exits
    // of kind "C". The result replaces achou, which step 12 uses.
    achou = buscaAliquota();
    if (achou && TemAliquotaAtual()) {
      reducao.RedBase = dmNumeracaoICMSItem::LinhaNum(*this, "REDBASE");
      reducao.RepRedBase2 = dmNumeracaoICMSItem::Linha(*this, "REPREDBASE2");
    }
  }
  // The IPI must be computed before the ICMS: the ICMS base and both ST bases below read the
  // VLRIPI written here.
  CalculaIPIItem(entrada, item, apliqueAgora, codProd, codParc, codEmp, livroEntrada, reducao);
  const bool ipiNaBase = ipiIncICMS.trimmed() == QLatin1String("S") && EmpresaIPINaBaseICMS(codEmp, true);
  // When this is false the IPI is left out of the ICMS base and added to the ST bases in step
  // 13.17, so it enters the ST exactly once either way.
  const bool ipiNaBaseICMS = ipiNaBase && codTipOper != ParamComerciais.TopTabaco;

  // 12: ICMS from the rate row, the typed ICMS, or none.
  TDecimal acrescimo;
  if (temICMS) {
    // An exit of kind "C" already has its situation fixed at 60 and gets no own ICMS, unless the
    // company is Simples Nacional. A negative quantity also rules the calculation out, and the
    // ICMS columns are then cleared.
    const bool calcula = dmNumeracaoICMSItem::ColunaTOPOpcional(*this, "TEMICMS") != QLatin1String("N") &&
                         (entrada || tipoSubst != QLatin1String("C") || simplesEmp) && conv::NumeroOpcional(item, "QTDNEG") >= 0;
    // Null and 0 are kept apart: in mode "D" a null base asks for a calculation while a typed 0
    // does not. In modes other than "C" and "D" a base of 0 or null is enough. A recomputation of
    // the whole note always calculates, provided a rate row was found.
    const bool baseNula = conv::NuloOpcional(item, "BASEICMS");
    const double baseItem = conv::NumeroOpcional(item, "BASEICMS");
    if (!calcula) {
      LimpaICMSItem(item);
    } else if ((notaInteira || calc == QLatin1String("C") || (calc == QLatin1String("D") && baseNula) ||
                (calc != QLatin1String("C") && calc != QLatin1String("D") && baseItem == 0)) &&
               achou) {
      // 13.1 to 13.4: the value and the full base B.
      if (Param.CalcPrecICMS && dmNumeracaoICMSItem::EhSaidaComDesconto(tipMov)) acrescimo = dmNumeracaoICMSItem::Val(item, "VLRDESC");
      const int codObs = dmNumeracaoICMSItem::LinhaInt(*this, "CODOBS");
      // This replaces the ST observation that step 8 may have set; a row without an observation
      // clears it.
      if (codObs != 0)
        dmNumeracaoICMSItem::PoeInteiro(item, "CODOBSPADRAO", codObs);
      else
        conv::LimpaOpcional(item, "CODOBSPADRAO");
      const TDecimal parteIPI = ipiNaBaseICMS ? dmNumeracaoICMSItem::Val(item, "VLRIPI") : TDecimal();
      // A total of 100, an IPI of 5 inside the base and a discount of 10 give 95.
      const TDecimal valor = dmNumeracaoICMSItem::Val(item, "VLRTOT") + parteIPI - dmNumeracaoICMSItem::Val(item, "VLRDESC") + acrescimo;
      TDecimal b = valor + Dec(TdmImpostos::Instancia().ValorAcumBaseICMS(nuNota, sequencia));

      // 13.5: the price-list base of the ICMS.
      QString modalidade = dmNumeracaoICMSItem::Linha(*this, "BASICMMOD");
      const int codTabICMS = dmNumeracaoICMSItem::LinhaInt(*this, "CODTABICMS");
      if (codTabICMS != 0) {
        const TDateTime agora = Dm().DataHoraServidor();
        const int nuTab = VersaoTabelaPreco(Dm().dba, codTabICMS, agora);
        const TDecimal lista =
            nuTab == 0 ? TDecimal()
                       : dmNumeracaoICMSItem::Val(item, "QTDNEG").Vezes(Dec(DmEst().ObtemPrecoProduto(nuTab, produto, agora))).Arredonda(2);
        // With MAIORBASEICMS at "S" the larger of the two bases wins: a value of 95 against a list
        // of 90 stays 95 with modality 3. Without it the list replaces the value even when lower,
        // giving 90 and the row's own modality.
        if (dmNumeracaoICMSItem::Linha(*this, "MAIORBASEICMS") == QLatin1String("S") && b >= lista)
          modalidade = QStringLiteral("3");
        else
          b = lista;
      }
      dmNumeracaoICMSItem::PoeModalidade(item, "BASICMMOD", modalidade);

      // 13.6, 13.7: record value, rate.
      const TDecimal valorRegistro = dmNumeracaoICMSItem::ColunaTOPOpcional(*this, "SOMARIPI") == QLatin1String("N") ? b - parteIPI : b;
      const TDecimal aliq = Dec(dmNumeracaoICMSItem::LinhaNum(*this, "ALIQ")).Arredonda(2);
      dmNumeracaoICMSItem::PoeValor(item, "ALIQICMS", aliq);
      dmNumeracaoICMSItem::PoeValor(item, "ALIQICMSRED", TDecimal());
      // Only an empty column is filled from the row, so a code already on the item is kept.
      if (db::Field* f = item.FindField(QStringLiteral("CODANTECIPST")); f && f->IsNull()) {
        if (TemAliquotaAtual() && !CampoAliquota(QStringLiteral("CODANTECIPST")).IsNull())
          f->SetAsInteger(CampoAliquota(QStringLiteral("CODANTECIPST")).AsInteger());
      }

      // 13.8: values without ICMS are grossed up.
      const bool semICMS = TOPVlrSemICMS(QString::number(codTipOper));
      // The price is taken as net of ICMS: 82 at a rate of 18 becomes 82 / 0.82 = 100, of which 18
      // is tax. A zero rate needs no change.
      if (semICMS && !aliq.Zero()) b = b.BaseDe(Dec(100) - aliq);

      // 13.9: base and value.
      const double redBase = dmNumeracaoICMSItem::LinhaNum(*this, "REDBASE");
      const int casas = entrada ? qBound(0, Param.DecVlrFiscalCpa, 9) : 2;
      double fator = 1;
      TDecimal baseICMS, vlrICMS;
      // A "reduction" above 100 raises the tax instead: with 150, a base of 100 and a rate of 10,
      // the base stays 100 and the value is 15.00. fator keeps its 1 and ALIQICMSRED its 0.
      if (redBase > 100) {
        baseICMS = b.Arredonda(casas);
        vlrICMS = baseICMS.Percentual(Dec(redBase)).Percentual(aliq).Arredonda(2);
      } else {
        fator = (100 - redBase) / 100;
        // With b 100, a reduction of 20 and a rate of 18, the base is 80.00, the value 14.40 and
        // the effective rate 14.40. The base is rounded first and the tax taken from the rounded
        // base, so the stored columns agree with each other.
        baseICMS = b.Percentual(Dec(100) - Dec(redBase)).Arredonda(casas);
        vlrICMS = baseICMS.Percentual(aliq).Arredonda(2);
        dmNumeracaoICMSItem::PoeValor(item, "ALIQICMSRED", aliq.Percentual(Dec(100) - Dec(redBase)).Arredonda(2));
      }

      // 13.10: a deferred situation with a granted credit.
      const double outorga = dmNumeracaoICMSItem::LinhaNum(*this, "OUTORGA");
      // The granted credit is taken off the rate: 18 less 12 leaves 6, so a base of 100 gives
      // 6.00. A credit that reaches the rate gives 0, not a negative tax. The situation changes to
      // 90 even when 51 was typed.
      if (conv::InteiroOpcional(item, "CODTRIB") == 51 && aliq > TDecimal() && outorga != 0) {
        dmNumeracaoICMSItem::PoeInteiro(item, "CODTRIB", 90);
        vlrICMS = Dec(outorga) >= aliq ? TDecimal() : baseICMS.Percentual(aliq - Dec(outorga)).Arredonda(2);
      }
      dmNumeracaoICMSItem::PoeValor(item, "BASEICMS", baseICMS);
      dmNumeracaoICMSItem::PoeValor(item, "VLRICMS", vlrICMS);

      // 13.11: ICMS passed on to the buyer.
      TDecimal repassado;
      // The four parts are independent and add up. With b 100, base 80, rate 18 and ICMS 14.40
      // they are 14.40 for the tax itself, 3.60 for the tax saved by the reduction, 20.00 for the
      // reduced part of the base, and 4.00 for a percentage of 5.
      if (dmNumeracaoICMSItem::Linha(*this, "REPICMS") == QLatin1String("S")) repassado += vlrICMS;
      if (dmNumeracaoICMSItem::Linha(*this, "REPREDBASE") == QLatin1String("S"))
        repassado += (b.Percentual(aliq) - vlrICMS).Arredonda(2);
      if (dmNumeracaoICMSItem::Linha(*this, "REPREDBASE2") == QLatin1String("S")) repassado += (b - baseICMS).Arredonda(2);
      const double repPerc = dmNumeracaoICMSItem::LinhaPercentual(*this, "REPPERCBASEICMS");
      if (repPerc > 0) repassado += baseICMS.Percentual(Dec(repPerc)).Arredonda(2);
      dmNumeracaoICMSItem::PoeValor(item, "VLRREPRED", repassado);

      // 13.12: CSOSN (a typed one stays when the row has none).
      if (item.FindField(QStringLiteral("CSOSN"))) {
        const int csosnLinha = dmNumeracaoICMSItem::LinhaInt(*this, "CSOSN");
        const bool manterCSOSN = calc == QLatin1String("D") && csosnLinha == 0 && conv::InteiroOpcional(item, "CSOSN") != 0;
        if (!manterCSOSN) {
          // Tested as text because LinhaInt returns 0 for null too: an empty column clears the
          // item's CSOSN, while a stored 0 is written as 0.
          if (dmNumeracaoICMSItem::Linha(*this, "CSOSN").isEmpty())
            conv::LimpaOpcional(item, "CSOSN");
          else
            dmNumeracaoICMSItem::PoeInteiro(item, "CSOSN", csosnLinha);
        }
      }

      // 13.13: no rate, no base.
      const TDecimal bAntesSemAliquota = b;
      if (aliq.Zero()) {
        conv::LimpaOpcional(item, "BASEICMS");
        // With the row's situation 30 the full base survives a zero rate, because the ST is still
        // formed from it.
        if (dmNumeracaoICMSItem::LinhaInt(*this, "CODTRIB") != 30) b = TDecimal();
      }

      // 13.14: values without ICMS rewrite the unit price.
      if (semICMS && !conv::NuloOpcional(item, "BASEICMS") && !dmNumeracaoICMSItem::Val(item, "BASEICMS").Zero() && !dmNumeracaoICMSItem::Val(item, "QTDNEG").Zero()) {
        const TDecimal qtd = dmNumeracaoICMSItem::Val(item, "QTDNEG");
        // The total is recomputed from the rounded unit price so that quantity times price matches
        // it: a base of 100 over 3 units with 2 decimals gives 33.33 and a total of 99.99.
        const TDecimal unit = dmNumeracaoICMSItem::Divide(dmNumeracaoICMSItem::Val(item, "BASEICMS"), qtd).Arredonda(qBound(0, DecimaisPrecoItem(produto), 9));
        dmNumeracaoICMSItem::PoeValor(item, "VLRUNIT", unit);
        dmNumeracaoICMSItem::PoeValor(item, "VLRTOT", qtd.Vezes(unit).Arredonda(2));
      }

      // 13.15: the ICMS record.
      const bool zerar = dmNumeracaoICMSItem::Linha(*this, "ZERAR") == QLatin1String("S");
      const dmNumeracaoICMSItem::TParceiroICMS parceiro = dmNumeracaoICMSItem::ParceiroICMS(*this, codParc);
      {
        TDadosImposto& d = dmNumeracaoICMSItem::Registro(*this, item, dmNumeracaoICMSItem::kICMS);
        d.SetVlrItem(valorRegistro.Valor());
        if (!zerar) {
          d.SetBase(b.Valor());
          d.SetBaseRed(conv::NumeroOpcional(item, "BASEICMS"));
          d.SetVlrRepRed(conv::NumeroOpcional(item, "VLRREPRED"));
          d.SetAliquota(conv::NumeroOpcional(item, "ALIQICMS"));
          d.SetValor(conv::NumeroOpcional(item, "VLRICMS"));
          // On entries a filled CSOSN is stored as the record's CST.
          if (entrada && conv::InteiroOpcional(item, "CSOSN") != 0) d.CST = static_cast<qint32>(conv::InteiroOpcional(item, "CSOSN"));
          d.SetPercRedBase(redBase);
        }
        DadosImpostos().GravaImposto(d, apliqueAgora, EmpresaSNSemICMS(tipMov, parceiro.simples, codEmp));
      }

      // 13.16: fuel ICMS of the destination state.
      CalculaICMSUFDestino(item);

      // 13.17: the ST.
      if (classificacaoICMS.trimmed() != QLatin1String("C")) {
        // Zero when the IPI is already inside b and BASEICMS, otherwise it would be counted twice.
        const TDecimal ipiST = ipiNaBaseICMS ? TDecimal() : dmNumeracaoICMSItem::Val(item, "VLRIPI");
        // For a partner with DESCSTIVA "N" the discount does not lower the ST base: a total of 100
        // less 10 enters the ICMS as 90 but the ST as 100. If acrescimo already put the discount
        // back, nothing is added.
        const TDecimal descontoST =
            (dmNumeracaoICMSItem::Val(item, "VLRDESC") > TDecimal() && acrescimo.Zero() && parceiro.descSTIVA == QLatin1String("N"))
                ? dmNumeracaoICMSItem::Val(item, "VLRDESC")
                : TDecimal();
        // Runs after the ICMS columns are written, because the ST reads BASEICMS, ALIQICMS and
        // VLRICMS from the item. Reductions go in as remaining fractions and the rate as a
        // fraction: a REDBASEST of 30 is passed as 0.7 and a rate of 18 as 0.18.
        CalculaSTItem(item, entrada, apliqueAgora, dmNumeracaoICMSItem::Linha(*this, "MAIORBASEST"), tipoSubst, dmNumeracaoICMSItem::LinhaInt(*this, "CODTAB"),
                      dmNumeracaoICMSItem::LinhaInt(*this, "CODTRIB"), codEmp, stEmbut, dmNumeracaoICMSItem::Val(item, "BASEICMS") + ipiST,
                      b + ipiST + descontoST, (100 - dmNumeracaoICMSItem::LinhaNum(*this, "REDBASEST")) / 100, fator,
                      impostos::ArredondaDec(dmNumeracaoICMSItem::LinhaNum(*this, "ALIQ") / 100, 3));
      }

      // 13.18: the Simples Nacional record.
      const int csosn = static_cast<int>(conv::InteiroOpcional(item, "CSOSN"));
      // CSOSN 900 writes no Simples record here. For the others the base is the one before the
      // zero-rate rule, so an item without an ICMS rate still has a base.
      if (csosn != 900)
        CalculaICMSSimples(item, tipMov, parceiro.simples, codEmp, csosn, bAntesSemAliquota.Valor(),
                           dmNumeracaoICMSItem::Fator(bAntesSemAliquota, fator).Arredonda(4).Valor(), redBase, apliqueAgora);

      // 13.19: a row that zeroes the ICMS keeps its values in the observation.
      if (zerar) {
        // The text must be built before the loop below sets the columns to zero.
        db::Field* base = item.FindField(QStringLiteral("BASEICMS"));
        db::Field* vlr = item.FindField(QStringLiteral("VLRICMS"));
        if (db::Field* obs = item.FindField(QStringLiteral("OBSERVACAO")))
          obs->SetAsString(QStringLiteral("Base ICMS: ") + (base ? base->AsString() : QString()) +
                           QStringLiteral(" Valor ICMS: ") + (vlr ? vlr->AsString() : QString()));
        for (const char* c : {"BASEICMS", "VLRREPRED", "ALIQICMS", "VLRICMS"}) dmNumeracaoICMSItem::PoeValor(item, c, TDecimal());
      }
    } else if (calc == QLatin1String("D") && (simplesEmp ? baseItem != 0 : !baseNula)) {
      GravaICMSDigitado(item, apliqueAgora, complemento);
    }
  }

  // 14: the item screen recomputes the other taxes after a discount change
  // or for situation 60.
  if (!notaInteira && (dmNumeracaoICMSItem::Val(item, "VLRDESC") != descontoAntes || conv::InteiroOpcional(item, "CODTRIB") == 60))
    dmNumeracaoICMSItem::OutrosImpostosItem(*this, item, dmNumeracaoICMSItem::Val(item, "VLRTOT") - dmNumeracaoICMSItem::Val(item, "VLRDESC") + acrescimo, conv::InteiroOpcional(item, "CODTRIB") == 60,
                       codParc, codTipOper, codEmp);
}

// ---- item ST -----------------------------------------------------------------------------

void TdmNumeracaoMotor::CalculaSTItem(db::DataSet& item, bool entrada, bool apliqueAgora, const QString& maiorBaseST,
                                      const QString& tipoSubst, int codTab, int codTrib, int codEmp, bool stEmbut,
                                      TDecimal baseICMSMaisIPI, TDecimal baseValorST, double fatorBaseST,
                                      double fatorBaseICMS, double aliqICMS) {
  conv::EditaSeNavegando(item);
  const EstadoICMSItem& contexto = dmNumeracaoICMSItem::EstadoICMS(*this);
  const int codProd = contexto.emCalculo ? contexto.codProd : static_cast<int>(conv::InteiroOpcional(item, "CODPROD"));
  const int codParc =
      contexto.emCalculo ? contexto.codParc
                         : (queTGFCAB->Active() && !queTGFCAB->Eof() ? static_cast<int>(conv::InteiroOpcional(*queTGFCAB, "CODPARC")) : 0);

  // 1, 2: the value base (or the average-cost base) and the cleared ST.
  TDecimal v = baseValorST;
  // A positive cost base replaces the value base passed in, and margin and reduction are then
  // applied to it. The separate base with IPI used for some entries is not affected.
  const double custo = Custo().BaseSTCusto(static_cast<int>(conv::InteiroOpcional(item, "NUNOTA")), static_cast<int>(conv::InteiroOpcional(item, "SEQUENCIA")),
                                           conv::NumeroOpcional(item, "QTDNEG"), conv::TextoOpcional(item, "CONTROLE"),
                                           static_cast<int>(conv::InteiroOpcional(item, "CODLOCALORIG")),
                                           static_cast<int>(conv::InteiroOpcional(item, "CODPROD")));
  if (custo > 0) v = Dec(custo);
  // Cleared before the returns below, so an item without ST keeps no old values. The empty
  // BASESUBSTIT is also what later shows that no list price was found.
  for (const char* c : {"BASESUBSTIT", "VLRSUBST", "BASICMSTMOD"}) conv::LimpaOpcional(item, c);

  // 3: kinds without ST.
  QString tipo = tipoSubst.trimmed();
  if (tipo != QLatin1String("C") && tipo != QLatin1String("P") && tipo != QLatin1String("A")) {
    ExcluiImpostoItem(item, dmNumeracaoICMSItem::kST);
    return;
  }

  // 4: the rate row's situation must suit an ST item.
  if (Param.AvisaCodTribErrInt == 1 || Param.AvisaCodTribErr) {
    static const int kAceitos[] = {0, 1, 3, 6, 7, 10, 30, 60, 70};
    bool aceito = std::find(std::begin(kAceitos), std::end(kAceitos), codTrib) != std::end(kAceitos);
    // Situation 41 is accepted only for a company marked as Simples.
    if (!aceito && codTrib == 41)
      aceito = Dm().dba
                   .SelectValue(QStringLiteral("SELECT SIMPLES FROM TSIEMP WHERE CODEMP = :CODEMP"),
                                {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})
                   .toString()
                   .trimmed() == QLatin1String("S");
    if (!aceito) {
      if (Param.AvisaCodTribErrInt == 1) {
        if (!Silencioso) ui::MessageDlg(QString::fromUtf8(dmNumeracaoICMSItem::kCodTribST), ui::MsgDlgType::Warning, ui::mbOK);
      } else {
        conv::LimpaOpcional(item, "BASEICMS");
        throw Exception(QString::fromUtf8(dmNumeracaoICMSItem::kCodTribST));
      }
    }
  }

  // 5, 6: the side and the margin.
  const bool saida = !entrada;
  // "A" takes the side of the operation: "P" on exits, "C" on entries. An exit that arrives here
  // as plain "C" finds no margin below and therefore gets no ST.
  if (tipo == QLatin1String("A")) tipo = saida ? QStringLiteral("P") : QStringLiteral("C");
  double mva = 0;
  if (entrada || tipo == QLatin1String("P")) {
    // The product's adjusted margin goes first and the row's MARGLUCRO replaces a 0. With
    // MeliQuortes on, kind "P" goes straight to the row.
    if (!(tipo == QLatin1String("P") && Param.MeliQuortes)) mva = CriarDmProd().MVAAjustado(codProd);
    if (mva == 0) mva = dmNumeracaoICMSItem::LinhaNum(*this, "MARGLUCRO");
  }
  if (mva == 0) {
    ExcluiImpostoItem(item, dmNumeracaoICMSItem::kST);
    return;
  }
  // A margin of 40 gives the factor 1.4. A margin up to 0.02 gives exactly 1: the ST is still
  // computed, but on a base without markup, whereas a margin of 0 has already removed it.
  const double m = mva <= 0.02 ? 1.0 : 1 + mva / 100;

  // 7: modality and reduction factor.
  QString modalidade = dmNumeracaoICMSItem::Linha(*this, "BASICMSTMOD");
  double k = fatorBaseST;
  const double f = fatorBaseICMS;
  const double a = aliqICMS;
  TDecimal semRed = dmNumeracaoICMSItem::Val(item, "BASESUBSTSEMRED");
  double pauta = 0;
  double aliqST = 0;

  if (saida) {
    // 8: exits.
    if (codTrib == 60 || codTrib == 6) {
      ExcluiImpostoItem(item, dmNumeracaoICMSItem::kST);
      return;
    }
    // If the ST has no reduction of its own, the ICMS reduction applies to it too, unless the row
    // says "N": k 1 and f 0.8 make k 0.8.
    if (dmNumeracaoICMSItem::Linha(*this, "BASESTRED") != QLatin1String("N") && k == 1 && f < 1) k = f;
    if (stEmbut) {
      // The ST inside the price comes out before the bases are formed.
      const double q = a * (m * k) - f * a;
      const TDecimal s = (q + 1) == 0 ? TDecimal() : Dec(v.Valor() * q / (q + 1)).Arredonda(2);
      dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", dmNumeracaoICMSItem::Fator(v - s, m * k).Arredonda(2));
      const TDecimal baseICMS = dmNumeracaoICMSItem::Fator(v - s, f).Arredonda(2);
      dmNumeracaoICMSItem::PoeValor(item, "BASEICMS", baseICMS);
      dmNumeracaoICMSItem::PoeValor(item, "VLRICMS", dmNumeracaoICMSItem::Fator(baseICMS, a).Arredonda(2));
      if (baseICMS < TDecimal()) throw Exception(QString::fromUtf8(dmNumeracaoICMSItem::kBaseICMSNegativa));
      aliqST = a;
    } else {
      TDecimal l;
      if (Param.PautaVenda) {
        pauta = dmNumeracaoICMSItem::BuscaPautaST(*this, item, codTab, codProd, codParc);
        // Kept before the reduction, because the record stores the full base next to the reduced
        // one.
        semRed = dmNumeracaoICMSItem::Val(item, "BASESUBSTIT");
        l = dmNumeracaoICMSItem::Fator(dmNumeracaoICMSItem::Val(item, "BASESUBSTIT"), k).Arredonda(2);
      }
      const TDecimal mb = dmNumeracaoICMSItem::Fator(v, k * m).Arredonda(2);
      // The margin base is used when there is no list base, or when MAIORBASEST asks for the
      // larger and it is larger. With v 100, m 1.4 and k 0.8 it is 112: it beats a list base of
      // 100 only under "S". pauta returns to 0 so that the record names no list price that was not
      // used.
      if (l.Zero() || (maiorBaseST.trimmed() == QLatin1String("S") && mb > l)) {
        semRed = dmNumeracaoICMSItem::Fator(v, m).Arredonda(2);
        dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", mb);
        modalidade = QStringLiteral("4");
        pauta = 0;
      } else {
        dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", l);
      }
      // Exits use the rate of the destination state, entries that of the company's state.
      aliqST = dmNumeracaoICMSItem::AliquotaST(*this, UFDestinoICMS);
    }
  } else {
    // 9: entries.
    const bool cat137 = dmNumeracaoICMSItem::Linha(*this, "STCAT137SP") == QLatin1String("S");
    // Under this rule REDBASEST is applied to the list price below, so k is set to 1 to keep it
    // from reducing the base twice.
    if (cat137) k = 1;
    TDecimal mb = dmNumeracaoICMSItem::Fator(v, k * m).Arredonda(2);
    // For these products the margin is applied to the ICMS base plus IPI, and k is left out of the
    // margin base.
    if (conv::NumeroOpcional(item, "VLRIPI") > 0 && CriarDmProd().ClasSubTrib(codProd) == 8)
      mb = dmNumeracaoICMSItem::Fator(baseICMSMaisIPI, m).Arredonda(2);
    const TDecimal qtd = dmNumeracaoICMSItem::Val(item, "QTDNEG");
    TDecimal l;
    if (!cat137) {
      if (Param.PautaCompra) {
        // A unit price on the item itself goes before the price tables.
        const double pautaParc = conv::NumeroOpcional(item, "AD_PAUTAPARC");
        if (pautaParc != 0) {
          dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", Dec(pautaParc).Vezes(qtd).Arredonda(2));
          pauta = pautaParc;
        } else {
          pauta = dmNumeracaoICMSItem::BuscaPautaST(*this, item, codTab, codProd, codParc);
        }
        semRed = dmNumeracaoICMSItem::Val(item, "BASESUBSTIT");
        l = dmNumeracaoICMSItem::Fator(dmNumeracaoICMSItem::Val(item, "BASESUBSTIT"), k).Arredonda(2);
      }
    } else {
      // The CAT 137 rule: the list price (reduced) up to a share of it.
      pauta = dmNumeracaoICMSItem::BuscaPautaST(*this, item, codTab, codProd, codParc);
      // With 10 units, a list price of 20, a reduction of 10 and a share of 80, pr is 18 and the
      // limit 144. A value of 140 is within it and gives a base of 180.00.
      const double pr = (1 - dmNumeracaoICMSItem::LinhaNum(*this, "REDBASEST") / 100) * pauta;
      const TDecimal limite = Dec(qtd.Valor() * pr * Param.PercSTCat137SP / 100).Arredonda(2);
      if (v > limite) {
        const TDecimal cheia = qtd.Vezes(Dec(pauta)).Arredonda(2);
        // Above the limit the lower of full list total and margin base applies. A value of 150 at
        // m 1.4 has a margin base of 210, so the list total of 200 is taken. Were the margin base
        // 200 or less, l would be 0 and the test below would choose the margin.
        if (cheia >= mb) {
          l = TDecimal();
        } else {
          mb = l = cheia;
          semRed = mb;
          modalidade = QStringLiteral("1");
        }
      } else {
        mb = l = Dec(qtd.Valor() * pr).Arredonda(2);
        semRed = mb;
        modalidade = QStringLiteral("1");
      }
      dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", mb);
    }
    if (l.Zero() || (maiorBaseST.trimmed() == QLatin1String("S") && mb > l)) {
      pauta = 0;
      semRed = dmNumeracaoICMSItem::Fator(v, m).Arredonda(2);
      dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", mb);
      modalidade = QStringLiteral("4");
    } else {
      dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTIT", l);
    }
    aliqST = dmNumeracaoICMSItem::AliquotaST(*this, Dm().UFEmpresa(codEmp));
  }
  dmNumeracaoICMSItem::PoeValor(item, "BASESUBSTSEMRED", semRed);

  // 10 to 13: the ST value less the item's own ICMS.
  dmNumeracaoICMSItem::PoeModalidade(item, "BASICMSTMOD", modalidade);
  const double outorga = dmNumeracaoICMSItem::LinhaNum(*this, "OUTORGA");
  // With a granted credit the deduction is recomputed at the remaining rate: 18 less 12 on a base
  // of 100 deducts 6.00 instead of VLRICMS.
  const TDecimal icmsProprio = outorga != 0
                                   ? dmNumeracaoICMSItem::Val(item, "BASEICMS").Percentual(dmNumeracaoICMSItem::Val(item, "ALIQICMS") - Dec(outorga)).Arredonda(2)
                                   : dmNumeracaoICMSItem::Val(item, "VLRICMS");
  // The gross tax is not rounded to cents here; that happens once, after the subtraction. A base
  // of 140 at 0.18 less an own ICMS of 18 gives 7.20. With REDICMS the own ICMS is first scaled by
  // k.
  const TDecimal bruto = dmNumeracaoICMSItem::Fator(dmNumeracaoICMSItem::Val(item, "BASESUBSTIT"), aliqST);
  TDecimal vlrSubst = dmNumeracaoICMSItem::Linha(*this, "REDICMS") == QLatin1String("S") ? (bruto - dmNumeracaoICMSItem::Fator(icmsProprio, k)).Arredonda(2)
                                                                    : (bruto - icmsProprio).Arredonda(2);
  // A negative result means the own ICMS exceeds the tax on the ST base. It is an error naming the
  // product unless the row allows it to be set to 0.
  if (vlrSubst < TDecimal()) {
    if (dmNumeracaoICMSItem::Linha(*this, "ZERARSTNEG") != QLatin1String("S") && dmNumeracaoICMSItem::Linha(*this, "ZERAR") != QLatin1String("S"))
      throw Exception(QString::fromUtf8(dmNumeracaoICMSItem::kSTNegativa) + QString::number(conv::InteiroOpcional(item, "CODPROD")));
    vlrSubst = TDecimal();
  }
  dmNumeracaoICMSItem::PoeValor(item, "VLRSUBST", vlrSubst);

  // 14: the ST record.
  TDadosImposto& d = dmNumeracaoICMSItem::Registro(*this, item, dmNumeracaoICMSItem::kST);
  d.SetBase(semRed.Valor());
  d.SetBaseRed(conv::NumeroOpcional(item, "BASESUBSTIT"));
  // The record takes a percentage, so the fraction is multiplied back: 0.18 becomes 18.
  d.SetAliquota(aliqST * 100);
  d.SetValor(vlrSubst.Valor());
  d.SetPauta(pauta);
  // The whole factor is stored, 1.4 and not 40; a factor of 1 is stored as 0.
  d.IVA = m != 1 ? m : 0.0;
  d.SetPercRedBase(k);
  DadosImpostos().GravaImposto(d, apliqueAgora, false);
}
