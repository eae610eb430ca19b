// Item IPI, item CFOP and the small queries of the tax road: the IPI
// situation and amounts of one item, the CFOP of each item from the note's
// base CFOP, the origin-link tests, the note's negotiation type and the
// boleto-fee query.

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/sqltexto.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

// State kept per motor between calls: the boleto-fee query and the one-time switch to the error
// tables. It is reached through the EstadoIPI function, which creates it on first use.
struct TdmNumeracaoMotor::EstadoIPI {
  // Stays null until TextoTaxaBoleta builds the query. The text is then reused, so a later change
  // of Param.TaxBolTPV does not reach it.
  db::Query* queTaxaBoleta = nullptr;
  bool tabelasErrVerificadas = false;
};

namespace {
namespace dmNumeracaoIPI {

using impostos::Dec;
using impostos::TDecimal;

TdmNumeracaoMotor::EstadoIPI& EstadoIPI(TdmNumeracaoMotor& m) {
  if (!m.ipi_) m.ipi_ = std::make_shared<TdmNumeracaoMotor::EstadoIPI>();
  return *m.ipi_;
}

QString ColunaTOP(TdmNumeracaoMotor& m, const QString& coluna) {
  return conv::Texto(m.queTGFTOP->FieldByName(coluna));
}

// One row of company or partner columns; the column names come from fixed
// lists of this file.
QVariantList Linha(TdmNumeracaoMotor& m, const QString& colunas, const QString& tabela, const QString& chave,
                   qint64 codigo) {
  // Table and column names are pasted into the SQL text, since they cannot be bound; only the code
  // travels as a parameter.
  db::Query q(nullptr, &m.Dm().dba);
  q.SQL = {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :CODIGO").arg(colunas, tabela, chave)};
  q.ParamByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
  q.Open();
  QVariantList r;
  // The column count comes from the commas: "TEMIPI, CSTIPISAI" has one, so two values are read. A
  // column expression with a comma of its own would break this.
  const int n = colunas.count(QLatin1Char(',')) + 1;
  // With no row the list still has its full length, filled with null values, so callers can index
  // it directly and get 0 or empty text.
  for (int i = 0; i < n; ++i) r << (q.Eof() ? QVariant() : q.Fields(i).Value());
  q.Close();
  return r;
}

QString TextoDe(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// The NF-e checks of an IPI situation: 0 is no situation for the entry
// book; 0 and 50 are none for the exit book.
void ValidaCSTNFe(bool nfe, bool livroEntrada, int cst, const QString& quem, qint64 codigo) {
  // Outside NF-e any code passes. A failed check throws, which leaves CalculaIPIItem before it
  // clears the item's IPI amounts.
  if (!nfe) return;
  if (livroEntrada && cst == 0)
    throw Exception(quem + QStringLiteral(" %1 com C.S.T. IPI de Entrada definido incorretamente.").arg(codigo));
  if (!livroEntrada && (cst == 0 || cst == 50))
    throw Exception(quem + QStringLiteral(" %1 com C.S.T. IPI de Saída definido incorretamente.").arg(codigo));
}

// Returns the motor's one shared tax record, wiped and keyed to this item. Every call invalidates
// what an earlier reference held, so amounts must be set after the call and saved before the next
// one. Saving and deleting both start here and so carry the same key values.
TDadosImposto& RegistroIPI(TdmNumeracaoMotor& m, db::DataSet& item) {
  TDadosImposto& d = m.DadosImposto();
  d.Limpa();
  d.Nunota = static_cast<qint32>(item.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
  d.Sequencia = static_cast<qint32>(item.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  d.TipoImposto = 2;
  d.TipoIncidencia = 1;
  return d;
}

// A typed IPI (TOP CALCICMS "D") goes to the item's record as it stands.
void GravaIPIDigitadoItem(TdmNumeracaoMotor& m, db::DataSet& item, bool apliqueAgora) {
  TDadosImposto& d = RegistroIPI(m, item);
  const double base = item.FieldByName(QStringLiteral("BASEIPI")).AsFloat();
  d.SetBase(base);
  d.SetBaseRed(base);
  d.SetAliquota(item.FieldByName(QStringLiteral("ALIQIPI")).AsFloat());
  d.SetValor(item.FieldByName(QStringLiteral("VLRIPI")).AsFloat());
  TdmDadosImpostos::Instancia().GravaImposto(d, apliqueAgora, false);
}

}  // namespace dmNumeracaoIPI
}  // namespace

// ---- item IPI ------------------------------------------------------------------------

TdmNumeracaoMotor::TReducaoICMSIPI TdmNumeracaoMotor::ReducaoICMSParaIPI(const db::DataSet* linhaTGFICM) {
  TReducaoICMSIPI r;
  // Without an open row the defaults of TReducaoICMSIPI go back, and a missing column likewise
  // leaves its default in place.
  if (!linhaTGFICM || !linhaTGFICM->Active() || linhaTGFICM->Eof()) return r;
  auto* ds = const_cast<db::DataSet*>(linhaTGFICM);
  if (db::Field* f = ds->FindField(QStringLiteral("REDBASE")); f && !f->IsNull()) r.RedBase = f->AsFloat();
  if (db::Field* f = ds->FindField(QStringLiteral("REPREDBASE2")); f) r.RepRedBase2 = conv::Texto(*f);
  return r;
}

// Only "S" counts as yes; a null or any other value means the company does not work with IPI.
bool TdmNumeracaoMotor::EmpresaTrabalhaComIPI(int codEmp) {
  return dmNumeracaoIPI::TextoDe(Dm().dba.SelectValue(QStringLiteral("SELECT TRABCOMIPI FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                      {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})) == QLatin1String("S");
}

// Sets the three amounts to null, not zero, and removes the item's stored IPI record. The null
// BASEIPI matters: CalculaIPIItem treats a filled one as typed when CALCICMS is "D". CSTIPI is
// left alone, and the item is not posted here.
void TdmNumeracaoMotor::LimpaIPIItem(db::DataSet& item) {
  conv::EditaSeNavegando(item);
  for (const char* c : {"ALIQIPI", "BASEIPI", "VLRIPI"}) item.FieldByName(QString::fromLatin1(c)).Clear();
  TdmDadosImpostos::Instancia().ExcluiImpostoItem(dmNumeracaoIPI::RegistroIPI(*this, item));
}

// Settles the item in order: typed IPI, own-use product, whether IPI applies at all, then base and
// amount. The item is left in edit state for the caller to post. queTGFTOP must already stand on
// the note's TOP, because its columns are read throughout.
void TdmNumeracaoMotor::CalculaIPIItem(bool entrada, db::DataSet& item, bool apliqueAgora, int codProd, int codParc,
                                       int codEmp, bool livroEntrada, const TReducaoICMSIPI& reducao) {
  conv::EditaSeNavegando(item);
  db::Field& cstIPI = item.FieldByName(QStringLiteral("CSTIPI"));
  // Both conditions are needed: with "D" but a null BASEIPI nothing was typed, so the normal
  // calculation runs.
  if (dmNumeracaoIPI::ColunaTOP(*this, QStringLiteral("CALCICMS")) == QLatin1String("D") &&
      !item.FieldByName(QStringLiteral("BASEIPI")).IsNull()) {
    dmNumeracaoIPI::GravaIPIDigitadoItem(*this, item, apliqueAgora);
    return;
  }
  if (conv::Texto(item.FieldByName(QStringLiteral("USOPROD"))) == QLatin1String("S")) {
    cstIPI.SetAsInteger(-1);
    LimpaIPIItem(item);
    return;
  }
  // One column name serves the TOP, company, partner and IPI class tables alike. It follows
  // livroEntrada, while the entrada flag separately picks the purchase or sale rules.
  const QString colunaCST = livroEntrada ? QStringLiteral("CSTIPIENT") : QStringLiteral("CSTIPISAI");
  // The TOP's situation is only a starting value. It survives when TEMIPI is "N"; in the other
  // cases the product, company, partner or IPI class replaces it.
  int cst = static_cast<int>(queTGFTOP->FieldByName(colunaCST).AsInteger());
  if (codProd == 0) codProd = static_cast<int>(item.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  TdmProd& prod = CriarDmProd();
  const qint64 nuNota = item.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  std::optional<bool> nfe;
  // Asks whether the note is an NF-e only when a check needs it, and at most once per call. An
  // item that ends up taxed never asks.
  auto ehNFe = [&] {
    if (!nfe) nfe = Dm().NotaEhNFe(nuNota);
    return *nfe;
  };
  auto cstProduto = [&] { return livroEntrada ? prod.CSTIPIEnt(codProd) : prod.CSTIPISai(codProd); };

  bool temIPI = false;
  if (dmNumeracaoIPI::ColunaTOP(*this, QStringLiteral("TEMIPI")) == QLatin1String("N")) {
    temIPI = false;
  } else if (entrada) {
    // On entries the product alone decides here; the company flag is consulted only for sales.
    temIPI = prod.TemIPICompra(codProd);
    if (!temIPI) cst = cstProduto();
  } else if (prod.TemIPIVenda(codProd)) {
    // A sale needs both the product and the company to have IPI. If the company is the one without
    // it, the situation comes from the company row instead of the product.
    temIPI = EmpresaTrabalhaComIPI(codEmp);
    if (!temIPI) {
      const QVariantList emp = dmNumeracaoIPI::Linha(*this, colunaCST, QStringLiteral("TGFEMP"), QStringLiteral("CODEMP"), codEmp);
      cst = emp.value(0).toInt();
      dmNumeracaoIPI::ValidaCSTNFe(ehNFe(), livroEntrada, cst, QStringLiteral("Empresa"), codEmp);
    }
  } else {
    cst = cstProduto();
  }
  // The partner is asked last and can only take IPI away. A missing partner row gives a null flag,
  // which is not "N", so IPI stays.
  if (temIPI) {
    const QVariantList parc =
        dmNumeracaoIPI::Linha(*this, QStringLiteral("TEMIPI, ") + colunaCST, QStringLiteral("TGFPAR"), QStringLiteral("CODPARC"), codParc);
    if (dmNumeracaoIPI::TextoDe(parc.value(0)) == QLatin1String("N")) {
      cst = parc.value(1).toInt();
      dmNumeracaoIPI::ValidaCSTNFe(ehNFe(), livroEntrada, cst, QStringLiteral("Parceiro"), codParc);
      temIPI = false;
    }
  }

  if (!temIPI) {
    cstIPI.SetAsInteger(cst);
    // A code taken from the company or partner has already passed this same test, so only one from
    // the TOP or the product can fail here.
    dmNumeracaoIPI::ValidaCSTNFe(ehNFe(), livroEntrada, cst, QStringLiteral("Produto"), codProd);
    LimpaIPIItem(item);
    return;
  }

  // When the parameter is on, the discount is not subtracted and the base stays at the gross item
  // total.
  const bool semDesconto = entrada ? Param.EntIPISemDesc : Param.SaiIPISemDesc;
  const dmNumeracaoIPI::TDecimal desconto = semDesconto ? dmNumeracaoIPI::TDecimal() : dmNumeracaoIPI::Dec(item.FieldByName(QStringLiteral("VLRDESC")).AsFloat());
  const int sequencia = static_cast<int>(item.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  // For example, VLRTOT 1000.00 less VLRDESC 50.00 plus an accumulated 20.00 gives a base of
  // 970.00.
  dmNumeracaoIPI::TDecimal base = (dmNumeracaoIPI::Dec(item.FieldByName(QStringLiteral("VLRTOT")).AsFloat()) - desconto +
                   dmNumeracaoIPI::Dec(TdmImpostos::Instancia().ValorAcumBaseIPI(nuNota, sequencia)))
                      .Arredonda(2);
  // RedBase is the percentage taken off: with 20, a base of 970.00 becomes 80% of it, 776.00. All
  // three conditions must hold, so an ICMS reduction not marked "S" leaves the IPI base whole.
  if (Param.RedBaseIPIICMS && reducao.RedBase != 0 && reducao.RepRedBase2 == QLatin1String("S"))
    base = base.Percentual(dmNumeracaoIPI::Dec(100) - dmNumeracaoIPI::Dec(reducao.RedBase)).Arredonda(2);
  item.FieldByName(QStringLiteral("BASEIPI")).SetAsFloat(base.Valor());
  TDadosImposto& d = dmNumeracaoIPI::RegistroIPI(*this, item);
  d.SetBase(base.Valor());
  d.SetBaseRed(base.Valor());

  const int codIPI = prod.CodIPI(codProd);
  // The positions matter below: 0 is the rate, 1 the pauta, 2 the situation. A missing class row
  // yields zeros, and so an IPI of zero.
  const QVariantList classe = dmNumeracaoIPI::Linha(*this, QStringLiteral("PERCENTUAL, VLRPAUTA, ") + colunaCST,
                                    QStringLiteral("TGFIPI"), QStringLiteral("CODIPI"), codIPI);
  cstIPI.SetAsInteger(classe.value(2).toInt());
  const double pauta = classe.value(1).toDouble();
  const double percentual = classe.value(0).toDouble();
  double valor = 0, aliquota = 0;
  // A pauta is an amount per unit and wins over the percentage. With pauta 2.50, quantity 10 and
  // base 500.00 the IPI is 25.00 and the rate is worked back as 5%. The base test also guards the
  // division.
  if (pauta != 0 && !base.Zero()) {
    const dmNumeracaoIPI::TDecimal v = dmNumeracaoIPI::Dec(pauta).Vezes(dmNumeracaoIPI::Dec(item.FieldByName(QStringLiteral("QTDNEG")).AsFloat())).Arredonda(2);
    valor = v.Valor();
    aliquota = valor / base.Valor() * 100;
    d.SetPauta(pauta);
  } else {
    // Without a pauta the class rate applies directly: 10% of 500.00 gives 50.00.
    valor = base.Percentual(dmNumeracaoIPI::Dec(percentual)).Arredonda(2).Valor();
    aliquota = percentual;
  }
  item.FieldByName(QStringLiteral("VLRIPI")).SetAsFloat(valor);
  item.FieldByName(QStringLiteral("ALIQIPI")).SetAsFloat(aliquota);
  d.SetValor(valor);
  d.SetAliquota(aliquota);
  // With a zero base no record is saved; LimpaIPIItem nulls the amounts just written and deletes
  // any stored record. The situation set from the class remains on the item.
  if (!base.Zero())
    TdmDadosImpostos::Instancia().GravaImposto(d, apliqueAgora, false);
  else
    LimpaIPIItem(item);
}

// ---- item CFOP -----------------------------------------------------------------------

int TdmNumeracaoMotor::CFOPItem(int cfopBase, db::DataSet& item) {
  // No base CFOP means no item CFOP; callers get 0 back.
  if (cfopBase == 0) return 0;
  const qint64 nuNota = item.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  const int sequencia = static_cast<int>(item.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
  // The hook is optional. A nonzero answer replaces the whole rule below, while 0 means there is
  // no origin CFOP and the calculation goes on.
  if (CFOPOrigemParaCFOP) {
    const int origem = CFOPOrigemParaCFOP(nuNota, sequencia);
    if (origem != 0) return origem;
  }
  // Company and partner come from the open header query, not from the item, so the item's note
  // must be the one loaded in queTGFCAB.
  const int codEmp = static_cast<int>(queTGFCAB->FieldByName(QStringLiteral("CODEMP")).AsInteger());
  const int codProd = static_cast<int>(item.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  TdmProd& prod = CriarDmProd();

  QString tipSubst;
  const qint64 codObs = item.FieldByName(QStringLiteral("CODOBSPADRAO")).AsInteger();
  // An item carrying the guaranteed observation code is treated as having no substitution, without
  // asking the product, unless RecalcCFOGar requests a recalculation.
  if (Param.CodObsGarantido > 0 && !ParamComerciais.RecalcCFOGar && codObs == Param.CodObsGarantido) {
    Dm().ValidaParametroGarantido(Param.CodObsGarantido, QStringLiteral("CODOBSGARANTIDO"));
    tipSubst = QStringLiteral("N");
  } else {
    tipSubst = ImpostosProdutoEmpresa().TipoSubstProduto(codEmp, codProd);
  }
  // Service tax counts only if company, TOP and product all say "S"; the tests stop at the first
  // that does not.
  const bool servicoISS =
      dmNumeracaoIPI::TextoDe(Dm().dba.SelectValue(QStringLiteral("SELECT CALCISS FROM TGFEMP WHERE CODEMP = :CODEMP"),
                                   {{QStringLiteral("CODEMP"), conv::Int(codEmp)}})) == QLatin1String("S") &&
      dmNumeracaoIPI::ColunaTOP(*this, QStringLiteral("TEMISS")) == QLatin1String("S") && prod.TemISS(codProd) == QLatin1String("S");
  // The threshold leaves room for rounding in a full discount: 99.99 counts as a bonus, 99.5 does
  // not.
  const bool bonificacao = item.FieldByName(QStringLiteral("PERCDESCBONIF")).AsFloat() >= 99.99;
  QString classif;
  if (ClassificacaoICMSParaCFOP) {
    classif = ClassificacaoICMSParaCFOP(codEmp);
  } else {
    classif = dmNumeracaoIPI::TextoDe(Dm().dba.SelectValue(QStringLiteral("SELECT CLASSIFICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                           {{QStringLiteral("CODPARC"),
                                             conv::Int(queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger())}}));
  }
  // The decree rule (GRUPODECR5510) hands the rule the ICMS group of the
  // product's group.
  const int grupoIcms = Param.GrupoDecr5510 >= 1 ? prod.GrupoICMSGrupo(prod.CodGrupoProd(codProd)) : 0;
  // CODTRIB, BASEICMS and BASESUBSTIT are read as they stand on the item, so the ICMS must be
  // settled before this call for the CFOP to reflect it.
  return Dm().AjustaCFOP(tipSubst, classif, bonificacao, servicoISS, prod.ClasSubTrib(codProd), grupoIcms, cfopBase,
                         static_cast<int>(item.FieldByName(QStringLiteral("CODTRIB")).AsInteger()),
                         item.FieldByName(QStringLiteral("BASEICMS")).AsFloat(),
                         item.FieldByName(QStringLiteral("BASESUBSTIT")).AsFloat(),
                         dmNumeracaoIPI::ColunaTOP(*this, QStringLiteral("TIPMOV")), conv::Texto(item.FieldByName(QStringLiteral("USOPROD"))));
}

void TdmNumeracaoMotor::AtualizaCFOPItens(qint64 nuNota) {
  CarregaNota(nuNota);
  // Nothing is touched when the note is not found or its TOP has ATUALLIVFIS "N".
  if (queTGFCAB->Eof() || dmNumeracaoIPI::ColunaTOP(*this, QStringLiteral("ATUALLIVFIS")) == QLatin1String("N")) return;
  const int cfopBase = Dm().CFOPDaTOP(nuNota);
  if (cfopBase == 0) return;
  const int cfopTerceiros = static_cast<int>(queTGFTOP->FieldByName(QStringLiteral("CODCFO_TERC")).AsInteger());
  db::Query itens(nullptr, &Dm().dba);
  itens.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")};
  // The rows are edited and posted through this same query, so it has to be opened as updatable.
  itens.RequestLive = true;
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  for (; !itens.Eof(); itens.Next()) {
    // A third-party item takes the TOP's CODCFO_TERC directly, skipping CFOPItem; if the TOP has
    // none, it follows the normal rule.
    const int cfop = conv::Texto(itens.FieldByName(QStringLiteral("TERCEIROS"))) == QLatin1String("S") && cfopTerceiros != 0
                         ? cfopTerceiros
                         : CFOPItem(cfopBase, itens);
    db::Field& codCfo = itens.FieldByName(QStringLiteral("CODCFO"));
    // Unchanged items are not written. The null test makes an empty CODCFO get a value even when
    // the result is 0, which AsInteger alone could not tell apart.
    if (!codCfo.IsNull() && codCfo.AsInteger() == cfop) continue;
    itens.Edit();
    codCfo.SetAsInteger(cfop);
    itens.Post();
  }
  itens.Close();
}

// ---- origin links ----------------------------------------------------------------------

bool TdmNumeracaoMotor::TodosItensComOrigem(qint64 nuNota) {
  // Counts the items lacking a TGFVAR row, so a note without items also returns true. With three
  // items and two linked, this is false while TemItensComOrigem is true.
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA "
                                         "AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA "
                                         "AND VAR.SEQUENCIA = ITE.SEQUENCIA)"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toLongLong() == 0;
}

bool TdmNumeracaoMotor::TemItensComOrigem(qint64 nuNota) {
  return Dm().dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA "
                                         "AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA "
                                         "AND VAR.SEQUENCIA = ITE.SEQUENCIA)"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
             .toLongLong() > 0;
}

// ---- negotiation type and boleto fee ---------------------------------------------------

void TdmNumeracaoMotor::AbreTipoNegociacao(qint64 nuNota) {
  // A header open on another note is replaced first; the next line covers a header that was not
  // open at all.
  if (queTGFCAB->Active() && queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota) AbreNota(nuNota);
  if (!queTGFCAB->Active()) AbreNota(nuNota);
  if (!queTGFTPV)
    queTGFTPV = NovaConsultaComercial(
        this, Dm(), "queTGFTPV",
        {QStringLiteral("SELECT EMITEBOLETA FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHTIPVENDA")});
  const qint64 codTipVenda = queTGFCAB->FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger();
  const TDateTime dhTipVenda = queTGFCAB->FieldByName(QStringLiteral("DHTIPVENDA")).AsDateTime();
  // The open row is kept when type and date both match. The date belongs to the key because TGFTPV
  // holds a row per DHALTER, and the note points to one of them.
  if (queTGFTPV->Active() && queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).AsInteger() == codTipVenda &&
      queTGFTPV->ParamByName(QStringLiteral("DHTIPVENDA")).AsDateTime() == dhTipVenda)
    return;
  queTGFTPV->Close();
  queTGFTPV->ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(codTipVenda);
  queTGFTPV->ParamByName(QStringLiteral("DHTIPVENDA")).SetAsDateTime(dhTipVenda);
  queTGFTPV->Open();
}

// Builds the query on the first call and returns its text. TaxaBoletaNota calls it just to make
// sure the query exists.
QStringList TdmNumeracaoMotor::TextoTaxaBoleta() {
  EstadoIPI& e = dmNumeracaoIPI::EstadoIPI(*this);
  if (!e.queTaxaBoleta) {
    // The sum takes the fee once per installment below the account's minimum: with TAXA 5.00 and
    // VLRMINBOLETA 100.00, installments of 80.00, 90.00 and 150.00 give 10.00. Each comment marker
    // needs its own line, since "--" hides everything up to the line end.
    QStringList sql{
        QStringLiteral("SELECT COALESCE(SUM(CTA.TAXA), 0) AS TAXA"),
        QStringLiteral("FROM TGFFIN FIN"),
        QStringLiteral("JOIN TSICTA CTA ON CTA.CODCTABCOINT = FIN.CODCTABCOINT"),
        QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA"),
        QStringLiteral("AND COALESCE(CTA.VLRMINBOLETA, 0) <> 0"),
        QStringLiteral("AND COALESCE(CTA.TAXA, 0) <> 0"),
        QStringLiteral("AND FIN.VLRDESDOB < CTA.VLRMINBOLETA"),
        QStringLiteral("/* ALTERADO NO FONTE"),
        QStringLiteral("AND EXISTS (SELECT 1 FROM TGFCAB CAB JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA"),
        QStringLiteral("AND TPV.DHALTER = CAB.DHTIPVENDA WHERE CAB.NUNOTA = FIN.NUNOTA AND TPV.EMITEBOLETA = 'S')"),
        QStringLiteral("*/")};
    // With TAXBOLTPV the markers turn into line comments and the condition
    // between them applies.
    if (Param.TaxBolTPV) {
      TrocaTextoLista(QStringLiteral("/* ALTERADO NO FONTE"), sql, QStringLiteral("--"));
      TrocaTextoLista(QStringLiteral("*/"), sql, QStringLiteral("--"));
    }
    e.queTaxaBoleta = NovaConsultaComercial(this, Dm(), "queTaxaBoleta", sql);
  }
  return e.queTaxaBoleta->SQL;
}

double TdmNumeracaoMotor::TaxaBoletaNota(qint64 nuNota) {
  TextoTaxaBoleta();
  db::Query& q = *dmNumeracaoIPI::EstadoIPI(*this).queTaxaBoleta;
  // Closed before the parameter changes, so the new note's total is read and not the previous
  // result.
  q.Close();
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  const double taxa = q.Eof() ? 0 : q.Fields(0).AsFloat();
  q.Close();
  return taxa;
}

// ---- error tables and movement kinds ---------------------------------------------------

void TdmNumeracaoMotor::queTGFITEICMSBeforeOpen(db::Query& itens) {
  EstadoIPI& e = dmNumeracaoIPI::EstadoIPI(*this);
  if (e.tabelasErrVerificadas) return;
  // Set before the test below, so a "no" from UsaTabelasErr is also final for this motor and the
  // replacement runs at most once.
  e.tabelasErrVerificadas = true;
  if (!DmEst().UsaTabelasErr()) return;
  // The two spaces in the new text are deliberate: "FROM TGFITE" no longer matches it, so another
  // replacement cannot produce a doubled suffix. The next test looks for the same two-space form
  // to tell that the header is already switched.
  TrocaTextoLista(QStringLiteral("FROM TGFITE"), itens.SQL, QStringLiteral("FROM  TGFITE_ERR"));
  if (queTGFCAB->SQL.join(QLatin1Char('\n')).contains(QLatin1String("FROM  TGFCAB_ERR"))) return;
  // The header's SQL is changed while closed, and the query is reopened only if it was open
  // before.
  const bool aberta = queTGFCAB->Active();
  queTGFCAB->Close();
  TrocaTextoLista(QStringLiteral("FROM TGFCAB"), queTGFCAB->SQL, QStringLiteral("FROM  TGFCAB_ERR"));
  if (aberta) queTGFCAB->Open();
}

// Entry kinds are exactly C, O and E, in capitals, after trimming. Another kind may fail both this
// test and EhTipMovSaida, so "not entry" must not be read as "exit".
bool TdmNumeracaoMotor::EhTipMovEntrada(const QString& tipMov) {
  const QString t = tipMov.trimmed();
  return t == QLatin1String("C") || t == QLatin1String("O") || t == QLatin1String("E");
}

// Exit kinds are exactly V, P and D, compared the same way; D is here and not among the entries.
bool TdmNumeracaoMotor::EhTipMovSaida(const QString& tipMov) {
  const QString t = tipMov.trimmed();
  return t == QLatin1String("V") || t == QLatin1String("P") || t == QLatin1String("D");
}
