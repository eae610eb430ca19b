// The rules every row of a billed note passes through: the header's
// before-post rule, and the new-record, before-post and after-post rules of
// its items, which turn a copy of the origin item into an item of the new
// note. Also the per-note item and service limits and the small item
// helpers of the billing core.
#include <QSet>
#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/dmRestTOP.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmProd.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {

db::Field& F(db::DataSet& ds, const char* nome) { return ds.FieldByName(QString::fromLatin1(nome)); }
QString Txt(db::DataSet& ds, const char* nome) { return F(ds, nome).AsString().trimmed(); }
qint64 Int(db::DataSet& ds, const char* nome) { return F(ds, nome).AsInteger(); }
double Num(db::DataSet& ds, const char* nome) { return F(ds, nome).AsFloat(); }
db::BoundValue Inteiro(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue Texto(const QString& v) { return {v, db::FieldType::String}; }

// Clears the item's column when the table has it.
void Zera(db::DataSet& ds, const char* nome) {
  if (db::Field* f = ds.FindField(QString::fromLatin1(nome))) f->SetAsFloat(0);
}
void Limpa(db::DataSet& ds, const char* nome) {
  if (db::Field* f = ds.FindField(QString::fromLatin1(nome))) f->Clear();
}
void LimpaAD(db::DataSet& ds) {
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (ds.Fields(i).FieldName().startsWith(QLatin1String("AD_"), Qt::CaseInsensitive)) ds.Fields(i).Clear();
}

// The note engine, made when no caller made it yet.
TdmNumeracaoMotor& Motor(TDmTSI& dm) {
  if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(dm);
  return DmNumeracao();
}

// The lot text of a query: a blank lot is stored as " ".
QString Lote(const QString& controle) { return controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle; }

}  // namespace

void TdmFaturamento::InstalaRegrasNota() {
  queTGFCAB->BeforePost = [this](db::DataSet&) { queTGFCABBeforePost(); };
  queTGFITE->OnNewRecord = [this](db::DataSet&) { queTGFITENewRecord(); };
  queTGFITE->BeforePost = [this](db::DataSet&) { queTGFITEBeforePost(); };
  queTGFITE->AfterPost = [this](db::DataSet&) { queTGFITEAfterPost(); };
}

void TdmFaturamento::LimparRowGuid(db::DataSet& ds) {
  TDmTSI& dm = Dm();
  if (!dm.BancoSQLServer || dm.BancoOracle || dm.BancoInterbase) return;
  if (ds.State() != db::DataSetState::Insert) return;
  if (db::Field* f = ds.FindField(QStringLiteral("rowguid"))) f->Clear();
}

// ---- the header ----------------------------------------------------------------------------

void TdmFaturamento::queTGFCABBeforePost() {
  db::DataSet& c = *queTGFCAB;
  LimparRowGuid(c);
  if (Txt(*queTOP, "COMPLEMENTO") == QLatin1String("S")) {
    F(c, "OBSERVACAO").SetAsString(QStringLiteral("COMPLEMENTO NF: ") + F(*quePesqCAB, "NUMNOTA").AsString());
    F(c, "DTFATUR").SetValue(F(c, "DTNEG").Value());
  }
  F(c, "DTALTER").SetAsDateTime(DataReferencia);
  F(c, "CODUSU").SetAsInteger(Dm().CodUsuLogado);
  F(c, "CODUSUINC").SetAsInteger(Dm().CodUsuLogado);
  DmRestTOP().ValidaRestricoesTOP(static_cast<int>(Int(c, "CODTIPOPER")), Int(c, "CODPARC"),
                                  static_cast<int>(Int(c, "CODTIPVENDA")), static_cast<int>(Int(c, "CODEMP")),
                                  static_cast<int>(Int(c, "CODVEND")), Dm().CodUsuLogado, Txt(c, "SERIENOTA"));
}

// ---- a new item ----------------------------------------------------------------------------

void TdmFaturamento::queTGFITENewRecord() {
  TDmTSI& dm = Dm();
  db::DataSet& i = *queTGFITE;
  db::DataSet& s = *queSomaITE;
  db::DataSet& c = *queTGFCAB;
  db::DataSet& top = *queTOP;
  const QString tipNota = Txt(c, "TIPMOV");
  const QString tipOrigem = Txt(*quePesqTOP, "TIPMOV");

  // 1: the origin item's columns of the same name.
  ++ContadorItens;
  for (int k = 0; k < i.FieldCount(); ++k) {
    db::Field& d = i.Fields(k);
    if (db::Field* o = s.FindField(d.FieldName())) d.SetValue(o->Value());
  }
  const int codProd = static_cast<int>(Int(i, "CODPROD"));

  // 2-3: price table of returns; transgenic group.
  if (tipNota == QLatin1String("D")) F(i, "NUTAB").Clear();
  if (db::Field* g = i.FindField(QStringLiteral("GRUPOTRANSG"))) {
    const QString atualTransg = Txt(top, "ATUALTRANSG");
    if (!atualTransg.isEmpty() && atualTransg != QLatin1String("0") && atualTransg != QLatin1String("N")) {
      const qint64 grupoProd = CriarDmProd().GrupoTransg(codProd).toLongLong();
      if (g->IsNull() && grupoProd != 0)
        g->SetAsInteger(grupoProd);
      else
        g->Clear();
    }
  }

  // 4-6: key, tax code, CFOP.
  F(i, "NUNOTA").SetAsInteger(Int(c, "NUNOTA"));
  F(i, "SEQUENCIA").SetAsInteger(ContadorItens);
  const QString calcIcms = Txt(top, "CALCICMS");
  if (calcIcms != QLatin1String("D") && calcIcms != QLatin1String("B"))
    F(i, "CODTRIB").SetAsInteger(0);
  else if (Int(i, "CODTRIB") == 0 || (tipNota == QLatin1String("C") && tipOrigem == QLatin1String("V")))
    F(i, "CODTRIB").Clear();
  F(i, "CODCFO").SetAsInteger(0);

  // 7: company.
  const bool mantemEmpresa =
      Param.TopTransfIE &&
      ((tipNota == QLatin1String("D") && tipOrigem == QLatin1String("V")) ||
       (tipNota == QLatin1String("V") && tipOrigem == QLatin1String("P")) || Int(*quePesqCAB, "CODEMP") == Int(c, "CODEMP"));
  if (!mantemEmpresa) F(i, "CODEMP").SetAsInteger(Int(c, "CODEMP"));

  // 8-10: status, reserve, use.
  const bool statusX = StatusItensNovos == QLatin1String("X");
  F(i, "STATUSNOTA").SetAsString(statusX ? QStringLiteral("P") : Txt(c, "STATUSNOTA"));
  const QString atualEst = Txt(top, "ATUALEST");
  F(i, "RESERVA").SetAsString(atualEst == QLatin1String("R") ? QStringLiteral("S") : QStringLiteral("N"));
  if (Param.EditMPSomPreco && tipNota == QLatin1String("D") && Txt(i, "USOPROD") == QLatin1String("D"))
    F(i, "USOPROD").SetAsString(QStringLiteral("M"));
  if (Param.EditMPSomaExt && tipNota == QLatin1String("P") && Txt(i, "USOPROD") == QLatin1String("D"))
    F(i, "USOPROD").SetAsString(QStringLiteral("R"));
  const QString uso = Txt(i, "USOPROD");
  const bool reserva = Txt(i, "RESERVA") == QLatin1String("S");

  // 11-12: stock sign, deferred stock.
  if (statusX)
    F(i, "ATUALESTOQUE").SetAsInteger(0);
  else if ((uso == QLatin1String("M") && !reserva) || (ParamComerciais.DescIndeniz && uso == QLatin1String("D")))
    F(i, "ATUALESTOQUE").SetAsInteger(SinalEstoqueMPDestino);
  else
    F(i, "ATUALESTOQUE").SetAsInteger(SinalEstoqueDestino);
  if (Txt(top, "ADIARATUALEST") == QLatin1String("S") && Txt(i, "STATUSNOTA") != QLatin1String("L") &&
      Int(i, "ATUALESTOQUE") != 0 && !reserva) {
    F(i, "STATUSNOTA").SetAsString(QStringLiteral("P"));
    F(i, "ATUALESTOQUE").SetAsInteger(0);
  }

  // 13: stock of other parties.
  const QString estTerc = Txt(top, "ATUALESTTERC");
  bool terceiros = false;
  if (estTerc != QLatin1String("N") && uso != QLatin1String("S") && Txt(top, "COMPLEMENTO") != QLatin1String("S")) {
    if (estTerc == QLatin1String("P") || estTerc == QLatin1String("T")) {
      terceiros = true;
    } else {
      const QVariantList linha = dm.dba.SelectColumn(
          QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"
                         " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND CODPARC = :CODPARC"),
          {{QStringLiteral("CODPROD"), Inteiro(codProd)},
           {QStringLiteral("CODEMP"), Inteiro(Int(i, "CODEMP"))},
           {QStringLiteral("CODLOCAL"), Inteiro(Int(i, "CODLOCALORIG"))},
           {QStringLiteral("CONTROLE"), Texto(Lote(F(i, "CONTROLE").AsString()))},
           {QStringLiteral("CODPARC"), Inteiro(Int(c, "CODPARC"))}});
      terceiros = !linha.isEmpty();
    }
  }
  F(i, "TERCEIROS").SetAsString(terceiros ? QStringLiteral("S") : QStringLiteral("N"));
  F(i, "ATUALESTTERC").SetAsString(terceiros ? F(top, "ATUALESTTERC").AsString() : QStringLiteral("N"));

  // 14: raw-material lots numbered by the engine.
  if (Txt(top, "MPNUMAUTLOTE") == QLatin1String("S") && CriarDmProd().TipContEst(codProd) == QLatin1String("L") &&
      CriarDmProd().UsoProd(codProd) == QLatin1String("M")) {
    if (Txt(top, "ADIARATUALEST") != QLatin1String("N")) {
      F(i, "CONTROLE").SetAsString(QStringLiteral(" "));
    } else {
      QString lote;
      Motor(dm).ProximoLoteMP(lote);
      F(i, "CONTROLE").SetAsString(lote);
    }
  }

  // 15: pending, billing and what only the origin had.
  F(i, "PENDENTE").SetAsString(Txt(c, "PENDENTE"));
  F(i, "FATURAR").SetAsString(QStringLiteral("S"));
  for (const char* n : {"QTDCONFERIDA", "QTDENTREGUE", "QTDWMS", "QTDFIXADA", "VLRTROCA"}) Zera(i, n);
  for (const char* n : {"NUMPEDIDO", "SEQPEDIDO", "NUMPEDIDO2", "SEQPEDIDO2", "SEQUENCIAFISCAL"}) Limpa(i, n);

  // 16: purity of the lot.
  if (CriarDmProd().InfPureza(codProd) == QLatin1String("S") && i.FindField(QStringLiteral("PERCPUREZA"))) {
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT PERCPUREZA, PERCGERMIN FROM TGFEST"),
             QStringLiteral("WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND PERCPUREZA IS NOT NULL")};
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(Lote(F(i, "CONTROLE").AsString()));
    q.Open();
    if (q.RecordCount() > 0) {
      F(i, "PERCPUREZA").SetValue(F(q, "PERCPUREZA").Value());
      F(i, "PERCGERMIN").SetValue(F(q, "PERCGERMIN").Value());
    }
  }

  // 17: purchase return of a Simples company to a partner outside it.
  if (tipNota == QLatin1String("E") && i.FindField(QStringLiteral("CSOSN")) && Int(i, "CSOSN") == 0 &&
      Motor(dm).EmpresaSimplesNacional(static_cast<int>(Int(c, "CODEMP")))) {
    const QString simples = dm.dba
                                .SelectValue(QStringLiteral("SELECT SIMPLES FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                             {{QStringLiteral("CODPARC"), Inteiro(Int(c, "CODPARC"))}})
                                .toString()
                                .trimmed();
    if (simples == QLatin1String("N")) F(i, "CSOSN").SetAsInteger(400);
  }

  // 18.
  F(i, "STATUSLOTE").SetAsString(QStringLiteral("N"));
}

// ---- before an item is written ---------------------------------------------------------

void TdmFaturamento::queTGFITEBeforePost() {
  TDmTSI& dm = Dm();
  db::DataSet& i = *queTGFITE;
  db::DataSet& c = *queTGFCAB;
  TdmProd& prod = CriarDmProd();
  LimparRowGuid(i);
  const int codProd = static_cast<int>(Int(i, "CODPROD"));
  const QString unidProduto = prod.CodVol(codProd);

  // 2: the product's own unit.
  if (Param.UsarUnidPadNFe && Txt(i, "CODVOL") != unidProduto.trimmed()) F(i, "CODVOL").SetAsString(unidProduto);

  // 3: cubic measure.
  const QString unid = Txt(i, "CODVOL");
  const double qtd = Num(i, "QTDNEG");
  if (unid != unidProduto.trimmed()) {
    const QString controle = Lote(F(i, "CONTROLE").AsString());
    if (auto alt = DmEst().LocalizaVolumeAlternativo(codProd, unid, controle)) {
      double base = 0;
      if (alt->DivideMultiplica.trimmed() == QLatin1String("D"))
        base = Arredonda(qtd * alt->Quantidade, 4);
      else
        base = alt->Quantidade != 0 ? Arredonda(qtd / alt->Quantidade, 4) : 0;
      if (unid == Param.UnidAlternM3.trimmed() || unid == Param.UnidAlternM2.trimmed()) {
        F(i, "M3").SetAsFloat(base);
      } else {
        const double m3 = dm.dba
                              .SelectValue(QStringLiteral("SELECT COALESCE(M3, 0) FROM TGFVOA WHERE CODPROD = :CODPROD"
                                                          " AND CODVOL = :CODVOL AND (CONTROLE = :CONTROLE OR"
                                                          " CONTROLE = ' ' OR CONTROLE IS NULL)"
                                                          " ORDER BY CASE WHEN CONTROLE = :CONTROLE THEN 0 ELSE 1 END"),
                                           {{QStringLiteral("CODPROD"), Inteiro(codProd)},
                                            {QStringLiteral("CODVOL"), Texto(unid)},
                                            {QStringLiteral("CONTROLE"), Texto(controle)}})
                              .toDouble();
        F(i, "M3").SetAsFloat(base * m3);
      }
    }
  } else {
    F(i, "M3").SetAsFloat(qtd * prod.M3(codProd));
  }

  // 4-5: swap location; recipient billing keeps no additional column.
  if (EmpresasTrocadas && ParamComerciais.UtilizaLocal) F(i, "CODLOCALORIG").SetAsInteger(LocalTroca);
  if (OpcoesAtuais.FaturaDestinatario) LimpaAD(i);

  // 6: discounts of the flexible scheme.
  const double acrescDesc = Num(i, "VLRACRESCDESC");
  if (acrescDesc < 0) {
    if (!ModoCopia) {
      if (!MarcaFaturandoChamada) {
        db::StoredProc stp(nullptr, &dm.dba);
        stp.StoredProcName = QStringLiteral("STP_SET_FATURANDO");
        stp.Params.CreateParam(QStringLiteral("FATURANDO"), db::FieldType::String).SetAsString(QStringLiteral("S"));
        stp.ExecProc();
        MarcaFaturandoChamada = true;
      }
    } else {
      db::Query v(nullptr, &dm.dba);
      v.SQL = {QStringLiteral("SELECT COALESCE(SALDODISP, 0) AS SALDODISP, GRUPORETENCAO FROM TGFVEN"),
               QStringLiteral("WHERE CODVEND = :CODVEND")};
      v.ParamByName(QStringLiteral("CODVEND")).SetAsInteger(Int(c, "CODVEND"));
      v.Open();
      const double saldoVend = v.RecordCount() > 0 ? Num(v, "SALDODISP") : 0;
      const QString grupo = v.RecordCount() > 0 ? Txt(v, "GRUPORETENCAO") : QString();
      const double saldoParc = dm.dba
                                   .SelectValue(QStringLiteral("SELECT COALESCE(SALDODISP, 0) FROM TGFPAR"
                                                               " WHERE CODPARC = :CODPARC"),
                                                {{QStringLiteral("CODPARC"), Inteiro(Int(c, "CODPARC"))}})
                                   .toDouble();
      const double desconto = std::fabs(acrescDesc);
      if (grupo != QLatin1String("PARCEIRO") && desconto > saldoVend)
        throw Exception(QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Vendedor."));
      if (grupo == QLatin1String("PARCEIRO") && !Param.DescFlexPeNota && desconto > saldoParc)
        throw Exception(QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Parceiro."));
    }
  }

  // 7: the partner's billing unit.
  if (!Param.CodVolProib.isEmpty()) {
    const QString volFat = dm.dba
                               .SelectValue(QStringLiteral("SELECT CODVOLFAT FROM TGFCPL WHERE CODPARC = :CODPARC"),
                                            {{QStringLiteral("CODPARC"), Inteiro(Int(c, "CODPARC"))}})
                               .toString()
                               .trimmed();
    if (!volFat.isEmpty() && volFat != Txt(i, "CODVOL") &&
        TemVolumeAlternativo(codProd, volFat, Lote(F(i, "CONTROLE").AsString())))
      F(i, "CODVOL").SetAsString(volFat);
  }

  // 8-9: who and when; the TOP's item restrictions.
  F(i, "DTALTER").SetAsDateTime(DataReferencia);
  F(i, "CODUSU").SetAsInteger(dm.CodUsuLogado);
  if (Param.InibeSelecUsoPD && Txt(i, "USOPROD") == QLatin1String("D")) return;
  DmRestTOP().ValidaRestricoesTOPItem(static_cast<int>(Int(c, "CODTIPOPER")), codProd, prod.CodGrupoProd(codProd),
                                      Int(i, "CODLOCALORIG"));
}

// ---- after an item was written ---------------------------------------------------------

void TdmFaturamento::queTGFITEAfterPost() {
  TDmTSI& dm = Dm();
  db::DataSet& i = *queTGFITE;
  const int codProd = static_cast<int>(Int(i, "CODPROD"));
  const QString controle = F(i, "CONTROLE").AsString();

  // 1: the entry side of a transfer follows the origin's entry side.
  db::DataSet& s = *queSomaITE;
  if ((ItemAItem || ModoCopia || Txt(*quePesqTOP, "TIPMOV") == QLatin1String("T")) && s.Active() &&
      s.FindField(QStringLiteral("NUNOTA")) && s.FindField(QStringLiteral("SEQUENCIA"))) {
    db::Query e(nullptr, &dm.dba);
    e.SQL = {QStringLiteral("SELECT CODLOCALORIG, CONTROLE FROM TGFITE"),
             QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
    e.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(Int(s, "NUNOTA"));
    e.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(-Int(s, "SEQUENCIA"));
    e.Open();
    if (e.RecordCount() > 0 &&
        (Int(e, "CODLOCALORIG") != Int(i, "CODLOCALORIG") || Txt(e, "CONTROLE") != controle.trimmed())) {
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = :CODLOCALORIG, CONTROLE = :CONTROLE"
                                    " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                     {{QStringLiteral("CODLOCALORIG"), Inteiro(Int(e, "CODLOCALORIG"))},
                      {QStringLiteral("CONTROLE"), Texto(Lote(F(e, "CONTROLE").AsString()))},
                      {QStringLiteral("NUNOTA"), Inteiro(Int(i, "NUNOTA"))},
                      {QStringLiteral("SEQUENCIA"), Inteiro(-Int(i, "SEQUENCIA"))}});
    }
  }

  // 2: lot validity in stock.
  if (ItemAItem && Param.LoteAutCent && LoteAtribuido) {
    const QVariant dtVal = dm.dba.SelectValue(
        QStringLiteral("SELECT MAX(DTVAL) FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
        {{QStringLiteral("CODPROD"), Inteiro(codProd)}, {QStringLiteral("CONTROLE"), Texto(Lote(controle))}});
    if (CriaLoteEstoque)
      CriaLoteEstoque(codProd, static_cast<int>(Int(i, "CODLOCALORIG")),
                      dtVal.isNull() ? 0 : os::FromQDateTime(dtVal.toDateTime()), controle,
                      static_cast<int>(Int(i, "CODEMP")));
    LoteAtribuido = false;
  } else if (ItemAItem && Param.UsaCanalVenda && CriarDmProd().TipContEst(codProd) == QLatin1String("L") &&
             !controle.trimmed().isEmpty()) {
    const QVariant dtVal = dm.dba.SelectValue(
        QStringLiteral("SELECT MAX(DTVAL) FROM TGFEST WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"
                       " AND CODPARC = 0 AND DTVAL IS NOT NULL"),
        {{QStringLiteral("CODPROD"), Inteiro(codProd)}, {QStringLiteral("CONTROLE"), Texto(controle)}});
    if (!dtVal.isNull() && CriaLoteEstoque)
      CriaLoteEstoque(codProd, static_cast<int>(Int(i, "CODLOCALORIG")), os::FromQDateTime(dtVal.toDateTime()),
                      controle, static_cast<int>(Int(i, "CODEMP")));
  }

  // 3: purity of the lot from a seed purchase.
  if (ModoSemente && i.FindField(QStringLiteral("PERCPUREZA")))
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET PERCPUREZA = :PERCPUREZA, PERCGERMIN = :PERCGERMIN"
                                  " WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE"),
                   {{QStringLiteral("PERCPUREZA"), {F(i, "PERCPUREZA").Value(), db::FieldType::Float}},
                    {QStringLiteral("PERCGERMIN"), {F(i, "PERCGERMIN").Value(), db::FieldType::Float}},
                    {QStringLiteral("CODPROD"), Inteiro(codProd)},
                    {QStringLiteral("CONTROLE"), Texto(Lote(controle))}});
}

// ---- the per-note item limit -----------------------------------------------------------

bool TdmFaturamento::ChaveAgrupamentoItem(QString& chave, bool& notaCheia) {
  db::DataSet& s = *queSomaITE;
  chave.clear();
  const QString uso = Txt(s, "USOPROD");
  if (ParamComerciais.DescIndeniz && uso == QLatin1String("D")) {
    const double desc = Num(s, "VLRDESC");
    if (desc != 0 && desc == Num(s, "VLRTOT")) return true;
  }
  if (Param.TopBrinde != 0 && uso == QLatin1String("D") && !notaCheia) return true;

  const bool servico = uso == QLatin1String("S");
  const int limite = servico ? LimiteServicos : LimiteItens;
  if (limite < 1) return true;
  QStringList& lista = servico ? ServicosDistintos : ItensDistintos;
  const qint64 codProd = Int(s, "CODPROD");
  auto nove = [](qint64 v) { return QStringLiteral("%1").arg(v, 9, 10, QLatin1Char('0')); };
  if (servico)
    chave = QString::number(codProd);
  else if (AgruparParceiroDiv)
    chave = nove(codProd);
  else if (!Param.AgrupaControle || OpcoesAtuais.FaturaDestinatario)
    chave = nove(Int(s, "NUNOTA")) + nove(Int(s, "SEQUENCIA"));
  else
    chave = nove(codProd) + QString::number(Num(s, "VLRUNIT"), 'g', 15);
  if (!lista.contains(chave)) lista.append(chave);
  if (lista.size() > limite) {
    notaCheia = true;
    return false;
  }
  return true;
}

void TdmFaturamento::RetiraChaveAgrupamento(const QString& chave) {
  if (chave.isEmpty()) return;
  QStringList& lista =
      Txt(*queSomaITE, "USOPROD") == QLatin1String("S") ? ServicosDistintos : ItensDistintos;
  lista.removeAll(chave);
}

// ---- item helpers ----------------------------------------------------------------------

void TdmFaturamento::CalculaDescontoItem() {
  db::DataSet& i = *queTGFITE;
  const double desconto = Num(i, "PERCDESC") * Num(i, "VLRTOT") / 100;
  const double qtd = Num(i, "QTDNEG");
  if (Param.ArredDescIte && qtd != 0) {
    const double unitario = Arredonda(desconto / qtd, static_cast<qint16>(CriarDmProd().DecVlr(static_cast<int>(Int(i, "CODPROD")))));
    F(i, "VLRDESC").SetAsFloat(Arredonda(unitario * qtd, 2));
  } else {
    F(i, "VLRDESC").SetAsFloat(Arredonda(desconto, 2));
  }
}

int TdmFaturamento::ProdutoDoReceituario() {
  db::DataSet& s = *queSomaITE;
  db::Field* receita = s.FindField(QStringLiteral("TEMRECEITUARIO"));
  db::Field* ind = s.FindField(QStringLiteral("CODPRODIND"));
  if (receita && ind && receita->AsInteger() != 0 && ind->AsInteger() != 0) return static_cast<int>(ind->AsInteger());
  return static_cast<int>(Int(s, "CODPROD"));
}

bool TdmFaturamento::UsaRegraCupom() {
  return (queTGFCAB->Active() && Txt(*queTGFCAB, "SERIENOTA") == QLatin1String("CF")) ||
         Txt(*queTOP, "CUPOMFISCAL") == QLatin1String("S") || Txt(*queTOP, "BASENUMERACAO") == QLatin1String("A");
}

bool TdmFaturamento::TemVolumeAlternativo(int codProd, const QString& codVol, const QString& controle) {
  if (codVol.trimmed() == CriarDmProd().CodVol(codProd).trimmed()) return false;
  return DmEst().LocalizaVolumeAlternativo(codProd, codVol, controle).has_value();
}

void TdmFaturamento::AjustaCSTIPI(db::Field* campo, const QString& tipMov, const QString& calcIcms) {
  if (!campo || campo->IsNull() || campo->AsString().trimmed().isEmpty()) return;
  const db::DataSetState estado = campo->Owner().State();
  if (estado != db::DataSetState::Edit && estado != db::DataSetState::Insert) return;
  if (calcIcms != QLatin1String("D") && calcIcms != QLatin1String("B")) return;
  const qint64 cst = campo->AsInteger();
  if (tipMov == QLatin1String("D") && cst >= 50 && cst <= 99) campo->SetAsInteger(cst - 50);
  if (tipMov == QLatin1String("E") && cst >= 0 && cst <= 49) campo->SetAsInteger(cst + 50);
}

void TdmFaturamento::VerificaPermiteCompra(qint64 nuNota) {
  const QVariant prod = Dm().dba.SelectValue(
      QStringLiteral("SELECT MIN(ITE.CODPROD) FROM TGFCAB CAB, TGFITE ITE, TGFPRO PRO"
                     " WHERE CAB.NUNOTA = :NUNOTA AND ITE.NUNOTA = CAB.NUNOTA AND PRO.CODPROD = ITE.CODPROD"
                     " AND CAB.TIPMOV IN ('O', 'C') AND PRO.PERMCOMPPROD = 'N'"),
      {{QStringLiteral("NUNOTA"), Inteiro(nuNota)}});
  if (!prod.isNull())
    throw Exception(QString::fromUtf8("Opção inválida para nota ") + QString::number(nuNota) + QStringLiteral("\r\n") +
                    QStringLiteral("Produto ") + QString::number(prod.toLongLong()) +
                    QString::fromUtf8(" não permite compra."));
}

void TdmFaturamento::VerificaPermiteCompraProduto(int codProd) {
  const QString perm = Dm().dba
                           .SelectValue(QStringLiteral("SELECT PERMCOMPPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                        {{QStringLiteral("CODPROD"), Inteiro(codProd)}})
                           .toString()
                           .trimmed();
  if (perm == QLatin1String("N"))
    throw Exception(QStringLiteral("Produto ") + QString::number(codProd) + QString::fromUtf8(" não permite compra."));
}
