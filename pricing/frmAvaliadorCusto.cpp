// The cost and price work of the formula evaluator: the note indices of a
// purchase note, the unit costs of an item with the product's formulas, the
// cost rows of the product and its family, and sale prices written into
// price-table versions.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "pricing/dmEstComercial.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasPreco.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/num/Decimal.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmAvaliadorCusto {

// A column that is not in the data set gives an empty text, so a test against "S" or "I" fails and
// the code takes its default branch. The text is trimmed and upper-cased, so callers compare with
// upper-case literals only.
QString TxtAval(const db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.FindField(QLatin1String(campo));
  return f ? f->AsString().trimmed().toUpper() : QString();
}

// Active is tested first, so IsEmpty is asked only of an open data set.
bool TemLinhaAval(const db::DataSet& ds) { return ds.Active() && !ds.IsEmpty(); }

// Rounding to the cost decimals and to two places.
double ArredCustoAval(double v) { return Arredonda(v, static_cast<qint16>(ParamComerciais.CustoDec)); }
// Decimal sums are rounded while still decimal and turned into double last, to the same number of
// places as the double overload.
double ArredCustoAval(num::Decimal v) { return v.Arredonda(ParamComerciais.CustoDec).Valor(); }
double Arred2Aval(double v) { return Arredonda(v, 2); }

// CFOPs whose IPI is not part of the acquisition value.
bool CFOPSemIPIAval(qint64 codCfo) { return codCfo == 111 || codCfo == 211 || codCfo == 1101 || codCfo == 2101; }

// Typed as a plain date for DTVIGOR, while DTATUAL is bound through conv::DataHora.
db::BoundValue DataAval(TDateTime d) { return {os::ToQDateTime(d), db::FieldType::Date}; }

// The note indices of the header load.
struct IndicesNotaAval {
  // The defaults are neutral: a factor of 1 leaves a cost as it is, and a share of 0 adds nothing.
  double totItens = 0, indFre = 0, indFreteInterno = 0, indDes = 0, indTot = 1, indICMS = 1;
};

// Derives the ratios that spread header amounts over the items. It reads the header and runs small
// queries on TGFPAR and TGFITE but changes no evaluator state, so the evaluator's header load and
// the free function CalculaIndicesNota share it.
IndicesNotaAval CalculaIndicesAval(TDmTSI& dm, const db::DataSet& cab, const QString& somaSubst) {
  IndicesNotaAval r;
  const double vlrNota = conv::NumeroOpcional(cab, "VLRNOTA"), vlrFrete = conv::NumeroOpcional(cab, "VLRFRETE");
  const bool freteIncluso = TxtAval(cab, "TIPFRETE") == QLatin1String("S");
  const bool embIncluso = TxtAval(cab, "TIPIPIEMB") == QLatin1String("I");
  const bool issRetido = TxtAval(cab, "ISSRETIDO") == QLatin1String("S");
  const qint64 nuNota = conv::InteiroOpcional(cab, "NUNOTA");

  auto d = [&cab](const char* nome) { return num::Dec(conv::NumeroOpcional(cab, nome)); };
  // Works back from the note total to the value of the items alone. With a note of 1000, insurance
  // of 20 and a discount of 50, the items are worth 1030; if 30 of freight is included in the
  // note, that comes off too and leaves 1000.
  num::Decimal totItens = d("VLRNOTA") - d("VLRSEG") - d("VLRDESTAQUE") - d("VLRJURO") + d("VLRDESCTOT") +
                          d("VLRDESCSERV");
  if (embIncluso) totItens -= d("IPIEMB") + d("VLREMB");
  if (issRetido) totItens += d("VLRISS");
  if (freteIncluso) totItens -= d("VLRFRETE");
  r.totItens = totItens.Valor();

  // Included freight is already inside VLRNOTA, so it is taken out of its own base: a note of 1100
  // with 100 of freight gives 100 / 1000 = 0.1. Only this case sets indFreteInterno, which the
  // cost without ICMS uses later.
  if (freteIncluso) {
    double ipi = 0;
    if (conv::NumeroOpcional(cab, "VLRIPI") > 0) {
      const QString ipiIncIcms =
          dm.dba.SelectValue(QStringLiteral("SELECT IPIINCICMS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                             {{QStringLiteral("CODPARC"), {conv::InteiroOpcional(cab, "CODPARC"), db::FieldType::Integer}}})
              .toString()
              .trimmed()
              .toUpper();
      // IPI leaves the freight base only when the partner is marked "N". A null mark or a missing
      // partner row reads as empty text and keeps IPI in the base.
      if (ipiIncIcms == QLatin1String("N")) ipi = conv::NumeroOpcional(cab, "VLRIPI");
    }
    const double den = vlrNota - vlrFrete - ipi;
    r.indFre = den != 0 ? vlrFrete / den : 0;
    r.indFreteInterno = r.indFre;
  } else {
    // Freight charged outside the note is measured against the whole note, and indFreteInterno
    // stays 0.
    r.indFre = vlrNota != 0 ? vlrFrete / vlrNota : 0;
  }

  const double descTot = conv::NumeroOpcional(cab, "VLRDESCTOT");
  // The base is the note before its discount: 50 off a note of 950 gives 50 / 1000 = 0.05. The sum
  // is evaluated before the comparison, so a zero base gives 0 instead of a division by zero.
  r.indDes = descTot + vlrNota != 0 ? descTot / (descTot + vlrNota) : 0;

  const conv::Binds pNota{{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}};
  // The numerator is the full cost of the note: its value plus whatever was charged outside it.
  // With a note of 1000, equal item value and 100 of outside freight, the index is 1100 / 1000 =
  // 1.1.
  num::Decimal numerador = d("VLRNOTA");
  if (issRetido) numerador += d("VLRISS");
  if (!embIncluso) numerador += d("IPIEMB") + d("VLREMB");
  if (!freteIncluso) numerador += d("VLRFRETE");
  num::Decimal den = totItens;
  const num::Decimal vlrSubst = d("VLRSUBST");
  // SOMASUBST "S" treats VLRSUBST as part of the note value. A note of 1100 holding 100 then has
  // the denominator 1100 - 100 + 100 = 1100. Otherwise a note of 1000 gives 1100 over 1000 + 100.
  // Both come to 1 when the items carry the same 100.
  if (!vlrSubst.Zero()) {
    if (somaSubst.trimmed().toUpper() == QLatin1String("S"))
      den -= vlrSubst;
    else
      numerador += vlrSubst;
    // The items' own VLRSUBST goes into the denominator because the index is later multiplied by
    // an item value that already contains it. Without this the amount would be counted twice.
    den += num::Dec(
        dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRSUBST), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"), pNota)
            .toDouble());
  }
  // With nothing to divide by, the index falls back to 1 and item costs keep their value.
  r.indTot = !den.Zero() ? numerador.Valor() / den.Valor() : 1;

  // Collects the header ICMS plus the ICMS of extras that the flags place outside it. Each flag
  // guards one amount, so an extra that is already included is not added again.
  num::Decimal numIcms = d("VLRICMS");
  if (!freteIncluso) numIcms += d("ICMSFRETE");
  if (!ParamComerciais.SegIncICMS) numIcms += d("VLRICMSSEG");
  if (!embIncluso) numIcms += d("VLRICMSEMB");
  const num::Decimal somaIcms = num::Dec(
      dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRICMS), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"), pNota)
          .toDouble());
  // The factor scales each item's ICMS so that the header's extra ICMS is spread in proportion.
  // With 180 on the items and 192 in the header sum it is 192 / 180, about 1.067. Items without
  // ICMS give 1.
  r.indICMS = !somaIcms.Zero() ? numIcms.Valor() / somaIcms.Valor() : 1;
  return r;
}

// Value-weighted average term of the note's titles in whole days, counted
// from the date DTPATUCUST names to the due date.
int PrazoMedioNotaAval(TDmTSI& dm, qint64 nuNota) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT FIN.VLRDESDOB, FIN.DTNEG, FIN.DTVENC, FIN.DHMOV, CAB.DTENTSAI"),
                      QStringLiteral("FROM TGFFIN FIN INNER JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA"),
                      QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA AND COALESCE(FIN.DESDOBDUPL, ' ') NOT IN ('K', 'F')"),
                      QStringLiteral("  AND FIN.VLRDESDOB <> 0")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // Mode 0 counts from DTNEG, mode 1 from DTENTSAI or from DTNEG when that is null, and other
  // values from DHMOV.
  const int modo = ParamComerciais.DtpAtuCust;
  // The time of day is cut off so that the difference of two dates is a whole number of days.
  auto dia = [&q](const char* campo) -> double {
    const db::Field& f = q.FieldByName(QLatin1String(campo));
    return f.IsNull() ? 0.0 : std::floor(f.AsDateTime());
  };
  num::Decimal soma, ponderada;
  for (q.First(); !q.Eof(); q.Next()) {
    double base = dia("DTNEG");
    if (modo == 1) {
      if (!q.FieldByName(QStringLiteral("DTENTSAI")).IsNull()) base = dia("DTENTSAI");
    } else if (modo != 0) {
      base = dia("DHMOV");
    }
    // Each title weighs by its value: 100 due in 30 days and 300 due in 50 days give (3000 +
    // 15000) / 400 = 45 days.
    const num::Decimal valor = num::Dec(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
    soma += valor;
    ponderada += valor.Vezes(num::Dec(dia("DTVENC") - base));
  }
  // Covers a note without titles and titles that cancel out, both of which would divide by zero.
  if (soma.Zero()) return 0;
  return static_cast<int>(ponderada.Dividido(soma).Arredonda(0).EmUnidades(0));
}

// The other products of a product's family: its parent (when it has one
// other than itself), then the parent's other children, or the product's
// own children when it has no parent.
QList<int> OutrosDaFamiliaAval(TDmTSI& dm, int codProd) {
  const QVariant pai =
      dm.dba.SelectValue(QStringLiteral("SELECT CODPRODPAI FROM TGFFAM WHERE CODPRODFILHO = :CODPROD"),
                         {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}}});
  // A zero here means "no parent", whether the row is missing, the column is null or the product
  // names itself. Product 10 under parent 5 with children 10, 11 and 12 yields 5, 11 and 12; asked
  // for product 5 without a parent, the result is 10, 11 and 12.
  int codPai = pai.isValid() && !pai.isNull() ? pai.toInt() : 0;
  if (codPai == codProd) codPai = 0;
  db::Query filhos(nullptr, &dm.dba);
  filhos.SQL = QStringList{QStringLiteral("SELECT CODPRODFILHO FROM TGFFAM"),
                           QStringLiteral("WHERE CODPRODPAI = :CODPAI AND CODPRODFILHO <> :CODPROD"),
                           QStringLiteral("ORDER BY CODPRODFILHO")};
  // The same query serves both cases: siblings under the parent, or the product's own children.
  // The product itself is left out because its own cost or price is written separately by the
  // caller.
  filhos.ParamByName(QStringLiteral("CODPAI")).SetAsInteger(codPai != 0 ? codPai : codProd);
  filhos.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  filhos.Open();
  QList<int> produtos;
  if (codPai != 0) produtos << codPai;
  for (filhos.First(); !filhos.Eof(); filhos.Next()) produtos << static_cast<int>(filhos.Fields(0).AsInteger());
  return produtos;
}

}  // namespace frmAvaliadorCusto
}  // namespace

// ---- header load ---------------------------------------------------------------------------

void TfrmAvaliador::DesativaCache() { cache_ = false; }

// Prepares everything that is constant for one note. It has to run before CalculaCustoItem, which
// reads the indices, the average term, the rates, the company's state and the open queTOP row
// without loading them itself.
void TfrmAvaliador::CarregaCabecalho(db::DataSet& cabecalho, bool acumula) {
  acumula_ = acumula;
  const qint64 nuNota = conv::InteiroOpcional(cabecalho, "NUNOTA");
  // Without costs per note the key stays 0, and GravaCusto stores that 0 in NUNOTA and SEQUENCIA
  // of a new row.
  nuNotaChave_ = porNota_ ? nuNota : 0;
  sequenciaChave_ = 0;
  DmEst().NotaImpostos = nuNota;

  // The operation type version first: its SOMASUBST enters the total index.
  const qint64 codTipOper = conv::InteiroOpcional(cabecalho, "CODTIPOPER");
  const db::Field* dh = cabecalho.FindField(QStringLiteral("DHTIPOPER"));
  const TDateTime dhTipOper = dh && !dh->IsNull() ? dh->AsDateTime() : TDateTime(0);
  // The operation type is identified by code and version date together, so it is reloaded when
  // either changes. The query stays open on purpose: the item calculation reads TIPMOV and
  // BONIFICACAO from it, and GravaCusto reads COMPLEMENTO.
  if (!queTOP->Active() || queTOP->ParamByName(QStringLiteral("CODTIPOPER")).AsInteger() != codTipOper ||
      queTOP->ParamByName(QStringLiteral("DHALTER")).AsDateTime() != dhTipOper) {
    queTOP->Close();
    queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
    queTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dhTipOper);
    queTOP->Open();
  }
  const frmAvaliadorCusto::IndicesNotaAval ind = frmAvaliadorCusto::CalculaIndicesAval(dm_, cabecalho, frmAvaliadorCusto::TxtAval(*queTOP, "SOMASUBST"));
  // Only the indices that the item calculation uses directly become members. IndFre and IndDes are
  // passed on just as variables further down.
  indTot_ = ind.indTot;
  indICMS_ = ind.indICMS;
  indFreteInterno_ = ind.indFreteInterno;

  prazoMedio_ = frmAvaliadorCusto::PrazoMedioNotaAval(dm_, nuNota);

  const bool freteIncluso = frmAvaliadorCusto::TxtAval(cabecalho, "TIPFRETE") == QLatin1String("S");
  const bool embIncluso = frmAvaliadorCusto::TxtAval(cabecalho, "TIPIPIEMB") == QLatin1String("I");
  // Counts freight and packaging only when they are charged outside the note value. A bonus item
  // later takes its cost from these two sums.
  valorExtras_ = (freteIncluso ? 0 : conv::NumeroOpcional(cabecalho, "VLRFRETE")) + (embIncluso ? 0 : conv::NumeroOpcional(cabecalho, "VLREMB"));
  icmsExtras_ =
      (freteIncluso ? 0 : conv::NumeroOpcional(cabecalho, "ICMSFRETE")) + (embIncluso ? 0 : conv::NumeroOpcional(cabecalho, "VLRICMSEMB"));
  const double vlrNota = conv::NumeroOpcional(cabecalho, "VLRNOTA");
  // Extras of 50 carrying 8 of ICMS on a note of 1000 give 0.05 with ICMS and 0.042 without. A
  // note of value zero sets both to 1.
  indExtraComICM_ = vlrNota != 0 ? valorExtras_ / vlrNota : 1;
  indExtraSemICM_ = vlrNota != 0 ? (valorExtras_ - icmsExtras_) / vlrNota : 1;

  // Both are percentages. The interest rate is monthly: at 3 percent, a unit price of 100 and an
  // average term of 45 days, the managerial cost later drops by 100 * 3 * 45 / 3000 = 4.5.
  taxaJuro_ = Arredonda(dm_.ParamDecimal(QStringLiteral("TAXAJURO")), 4);
  custoFixo_ = Arredonda(dm_.ParamDecimal(QStringLiteral("PERCCUSFIXO")), 4);

  const int codEmp = static_cast<int>(conv::InteiroOpcional(cabecalho, "CODEMP"));
  // State and city are looked up again only when the company changes. They feed the internal rate
  // lookup of the item calculation.
  if (codEmp != empresaUF_) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CID.UF, EMP.CODCID FROM TSIEMP EMP"),
                        QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID WHERE EMP.CODEMP = :CODEMP")};
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    q.Open();
    ufEmp_ = static_cast<int>(conv::InteiroOpcional(q, "UF"));
    cidEmp_ = static_cast<int>(conv::InteiroOpcional(q, "CODCID"));
    // Recorded after the query has succeeded, so an exception above leaves the old company in
    // place and the next load tries again.
    empresaUF_ = codEmp;
  }

  // The members serve the calculation steps in code, and these variables offer the same figures to
  // the formula texts. Both must be refreshed together, or a formula would work with the previous
  // note's values.
  SetaNumero(QStringLiteral("TotItens"), ind.totItens);
  SetaNumero(QStringLiteral("IndTot"), ind.indTot);
  SetaNumero(QStringLiteral("IndICMS"), ind.indICMS);
  SetaNumero(QStringLiteral("IndFre"), ind.indFre);
  SetaNumero(QStringLiteral("IndDes"), ind.indDes);
  SetaNumero(QStringLiteral("IndExtraComICM"), indExtraComICM_);
  SetaNumero(QStringLiteral("IndExtraSemICM"), indExtraSemICM_);
  AtribuiVariavel(QStringLiteral("PrazoMedio"), prazoMedio_);
  SetaNumero(QStringLiteral("TaxaJuro"), taxaJuro_);
  SetaNumero(QStringLiteral("CustoFixo"), custoFixo_);

  // With the cache on, rows that are already loaded stay available across notes. Once it is off,
  // each header load drops them. queTOP is not in the list because the item steps still need its
  // row.
  if (!cache_) {
    for (db::Query* q : {queCab, queFormula, queProd, queGrupo, queEmp, queItens}) q->Close();
  }
}

// ---- item cost -----------------------------------------------------------------------------

void TfrmAvaliador::DefineChavesOrigem(qint64 nuNota, int sequencia, int codProd, int codEmp, int codLocal,
                                       const QString& controle) {
  // Binds keys but opens nothing; the item calculation opens the source that the kind of entry
  // calls for. The shortcut holds only while queCustoOrigem is open on the same note and line,
  // otherwise the keys are bound afresh and the sources closed, which forces a new read.
  if (queCustoOrigem->Active() && origemNota_ == nuNota && origemSeq_ == sequencia) return;
  QList<db::Query*> fontes{queCustoOrigem, queCustoDev};
  fontes << fontesDIN_;
  for (db::Query* q : fontes) {
    q->Close();
    q->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q->ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  }
  // Only these two also look at product, company, location and control; the sources in fontesDIN_
  // are found by note and line alone.
  for (db::Query* q : {queCustoOrigem, queCustoDev}) {
    q->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    q->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    q->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
    q->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  }
  origemNota_ = nuNota;
  origemSeq_ = sequencia;
}

// Opens the earlier cost row for a key and leaves the cursor on it. When the result is true,
// callers read the values straight from queCustoAnt. The query is shared, so each call replaces
// the row and values must be read before the next call.
bool TfrmAvaliador::AbreCustoAnterior(int codProd, int codEmp, int codLocal, const QString& controle,
                                      TDateTime antesDe) {
  queCustoAnt->Close();
  queCustoAnt->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queCustoAnt->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  queCustoAnt->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  queCustoAnt->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  queCustoAnt->ParamByName(QStringLiteral("DTATUAL")).SetAsDateTime(antesDe);
  queCustoAnt->Open();
  queCustoAnt->First();
  return !queCustoAnt->Eof();
}

// Builds the cost in layers: acquisition value per unit, totals by kind of entry, default costs,
// then formulas that may replace them. The results stay in the cus members and in the variables,
// and go to TGFCUS only when grava_ is set. CarregaCabecalho must have run for the note.
void TfrmAvaliador::CalculaCustoItem(db::DataSet& item, int codLocal, double& custoComICMS, TDateTime dataCusto,
                                     const QString& controle, int codEmp) {
  const qint64 nuNota = conv::InteiroOpcional(item, "NUNOTA");
  const int sequencia = static_cast<int>(conv::InteiroOpcional(item, "SEQUENCIA"));
  const int codProd = static_cast<int>(conv::InteiroOpcional(item, "CODPROD"));
  const double qtdNeg = conv::NumeroOpcional(item, "QTDNEG"), vlrUnit = conv::NumeroOpcional(item, "VLRUNIT"), vlrTot = conv::NumeroOpcional(item, "VLRTOT");
  const double vlrIpi = conv::NumeroOpcional(item, "VLRIPI"), vlrSubst = conv::NumeroOpcional(item, "VLRSUBST"), vlrDesc = conv::NumeroOpcional(item, "VLRDESC");
  const double vlrIcms = conv::NumeroOpcional(item, "VLRICMS");

  // 1. keys and product
  nuNotaChave_ = porNota_ ? nuNota : 0;
  sequenciaChave_ = porNota_ ? sequencia : 0;
  // Remembered so that CarregaCustoMedio can be called afterwards with nothing but a date.
  ultProd_ = codProd;
  ultEmp_ = codEmp;
  ultLocal_ = codLocal;
  ultControle_ = controle;
  AbreCom(*queProd, codProd);
  // With type "C" the item counts as having no separate ICMS: step 6 sets its unit ICMS to zero,
  // which makes the default unit costs with and without ICMS equal.
  const bool substC = frmAvaliadorCusto::TxtAval(*queProd, "TIPSUBST") == QLatin1String("C");

  // 2. the item's keys for the sources opened on demand
  DefineChavesOrigem(nuNota, sequencia, codProd, codEmp, codLocal, controle);

  // 3. item values and unit acquisition value
  SetaNumero(QStringLiteral("VlrIte"), vlrUnit);
  SetaNumero(QStringLiteral("QtdIte"), qtdNeg);
  SetaNumero(QStringLiteral("VlrXQtd"), vlrTot);
  SetaNumero(QStringLiteral("VlrSub"), vlrSubst);
  SetaNumero(QStringLiteral("VlrIPI"), vlrIpi);
  SetaNumero(QStringLiteral("VlrDesc"), vlrDesc);
  // Without a quantity the plain line total stands in, and the last branch of step 4 still uses
  // it.
  double valor = vlrTot;
  if (qtdNeg != 0) {
    // Total 1000, VLRSUBST 50, discount 30 and IPI 100 give 1120, or 112 per unit for a quantity
    // of 10. For the CFOPs without IPI the value is 1020, or 102 per unit.
    valor = vlrTot + vlrSubst - vlrDesc + (frmAvaliadorCusto::CFOPSemIPIAval(conv::InteiroOpcional(item, "CODCFO")) ? 0 : vlrIpi);
    vlrPro_ = frmAvaliadorCusto::ArredCustoAval(valor / qtdNeg);
  } else {
    vlrPro_ = vlrUnit;
  }
  SetaNumero(QStringLiteral("VlrPro"), vlrPro_);

  // 4. entry totals by the operation type
  AbreCom(*queEmp, codEmp);
  // The order of the branches decides: type "D" wins over the bonus mark, and the bonus mark wins
  // over type "E". Everything else is costed from its own value and the note indices.
  const QString tipMov = frmAvaliadorCusto::TxtAval(*queTOP, "TIPMOV");
  const bool bonificacao = frmAvaliadorCusto::TxtAval(*queTOP, "BONIFICACAO") == QLatin1String("S");
  double totalComICM = 0, totalSemICM = 0;
  if (tipMov == QLatin1String("D")) {
    // Opened once per item key, since DefineChavesOrigem closes it when it binds new keys. A
    // company without a kardex start date sends a null parameter.
    if (!queCustoDev->Active()) {
      const db::Field* k = queEmp->FindField(QStringLiteral("DTINICIOKARDEX"));
      if (k && frmAvaliadorCusto::TemLinhaAval(*queEmp) && !k->IsNull())
        queCustoDev->ParamByName(QStringLiteral("DTINICIOKARDEX")).SetAsDateTime(k->AsDateTime());
      else
        queCustoDev->ParamByName(QStringLiteral("DTINICIOKARDEX")).Clear();
      queCustoDev->Open();
    }
    queCustoDev->First();
    // An origin cost of zero counts as not found. The next choice is the earlier cost row of the
    // same key bounded by dataCusto, and with neither of them the totals stay 0.
    if (frmAvaliadorCusto::TemLinhaAval(*queCustoDev) && conv::NumeroOpcional(*queCustoDev, "CUSCOMICM_ORIG") != 0) {
      totalComICM = frmAvaliadorCusto::Arred2Aval(conv::NumeroOpcional(*queCustoDev, "CUSCOMICM_ORIG") * qtdNeg);
      totalSemICM = frmAvaliadorCusto::Arred2Aval(conv::NumeroOpcional(*queCustoDev, "CUSSEMICM_ORIG") * qtdNeg);
    } else if (AbreCustoAnterior(codProd, codEmp, codLocal, controle, dataCusto)) {
      totalComICM = frmAvaliadorCusto::Arred2Aval(qtdNeg * conv::NumeroOpcional(*queCustoAnt, "ENTRADACOMICMS"));
      totalSemICM = frmAvaliadorCusto::Arred2Aval(qtdNeg * conv::NumeroOpcional(*queCustoAnt, "ENTRADASEMICMS"));
    }
  } else if (bonificacao) {
    // A bonus item takes no part of its acquisition value. Its total is VALOR from the second
    // source plus the note's outside freight and packaging: 20 plus extras of 50 gives 70 with
    // ICMS, and 62 without when the extras carry 8.
    db::Query& st = *fontesDIN_.at(1);
    st.Close();
    st.Open();
    const double valorSt = frmAvaliadorCusto::TemLinhaAval(st) ? conv::NumeroOpcional(st, "VALOR") : 0;
    totalComICM = valorSt + valorExtras_;
    totalSemICM = valorSt + valorExtras_ - icmsExtras_;
  } else if (tipMov == QLatin1String("E")) {
    // Reopened even when already active, so the origin cost is read again each time the item is
    // calculated.
    queCustoOrigem->Close();
    queCustoOrigem->Open();
    // A return without links to its purchase has no origin cost.
    if (frmAvaliadorCusto::TemLinhaAval(*queCustoOrigem)) {
      totalComICM = frmAvaliadorCusto::Arred2Aval(conv::NumeroOpcional(*queCustoOrigem, "ENTRADACOMICMS_ORIG") * qtdNeg);
      totalSemICM = frmAvaliadorCusto::Arred2Aval(conv::NumeroOpcional(*queCustoOrigem, "ENTRADASEMICMS_ORIG") * qtdNeg);
    }
  } else {
    totalComICM = frmAvaliadorCusto::Arred2Aval(valor * indTot_);
    // A value of 1000 with a total index of 1.1 gives 1100 with ICMS. Taking off 180 of ICMS at
    // index 1 leaves 920. With an internal freight index of 0.1, another 18 comes off for the ICMS
    // on the included freight, leaving 902.
    totalSemICM = frmAvaliadorCusto::Arred2Aval(valor * indTot_ - vlrIcms * indICMS_ - vlrIcms * indFreteInterno_);
  }
  SetaNumero(QStringLiteral("TotalComICM"), totalComICM);
  SetaNumero(QStringLiteral("TotalSemICM"), totalSemICM);

  // 5. the formula in use
  codFormPrec_ = static_cast<int>(conv::InteiroOpcional(*queProd, "CODFORMPREC"));
  // The company's formula replaces the product's only when costs are kept by company and
  // formulaEmp_ is set. A null company code keeps the product's formula, while a stored 0 replaces
  // it and switches the formulas off.
  if (ParamComerciais.Custo.CustoPorEmp && formulaEmp_ && frmAvaliadorCusto::TemLinhaAval(*queEmp) &&
      !queEmp->FieldByName(QStringLiteral("CODFORMPREC")).IsNull())
    codFormPrec_ = static_cast<int>(conv::InteiroOpcional(*queEmp, "CODFORMPREC"));
  bool comFormula = false;
  if (codFormPrec_ != 0) {
    AbreCom(*queFormula, codFormPrec_);
    // A code that finds no row in queFormula is treated like no formula at all, so the default
    // costs stand.
    comFormula = frmAvaliadorCusto::TemLinhaAval(*queFormula);
  }
  // Returns empty text when no formula applies, which lets the scan below run without asking
  // first.
  auto formula = [&](const char* coluna) { return comFormula ? queFormula->FieldByName(QLatin1String(coluna)).AsString() : QString(); };

  // 6. ICMS
  double aliqVenda = 0;
  if (substC) {
    vlrICM_ = 0;
    aliqICM_ = 0;
  } else {
    // The quantity test avoids a division by zero and leaves the unit ICMS at 0.
    vlrICM_ = qtdNeg != 0 ? vlrIcms / qtdNeg : 0;
    aliqICM_ = static_cast<int>(Arredonda(conv::NumeroOpcional(item, "ALIQICMS"), 0));
    // The internal rate needs a lookup of its own, so it is made only when one of the five
    // formulas run in step 10 mentions the variable. The search ignores case. If none mentions it,
    // AliqVenda is 0.
    bool pedeAliqVenda = false;
    for (const char* c : {"FORMULA", "FORCUSREP", "FORCUSCOMICMS", "FORCUSSEMICMS", "FORCUSVARIAVEL"})
      if (formula(c).contains(QLatin1String("ALIQVENDA"), Qt::CaseInsensitive)) pedeAliqVenda = true;
    if (pedeAliqVenda) {
      const QList<TDmEst::TAliquotaInterna> aliq = DmEst().AbreAliquotaInterna(
          QString::number(ufEmp_), codProd, cidEmp_, static_cast<int>(conv::InteiroOpcional(*queProd, "CODGRUPOPROD")));
      // Takes the first rate found and lowers it by its base reduction: 18 percent with a
      // reduction of 50 becomes 18 * 50 / 100 = 9.
      if (!aliq.isEmpty()) aliqVenda = aliq.first().Aliq * (100 - aliq.first().RedBase) / 100;
    }
  }
  SetaNumero(QStringLiteral("VlrICM"), vlrICM_);
  AtribuiVariavel(QStringLiteral("AliqICM"), aliqICM_);
  SetaNumero(QStringLiteral("AliqVenda"), aliqVenda);

  // 7. costs without formulas
  cusSemICM_ = frmAvaliadorCusto::ArredCustoAval(vlrPro_ * indTot_ - vlrICM_ * indICMS_ - vlrICM_ * indFreteInterno_);
  // With 112 per unit and an index of 1.1, the cost with ICMS is 123.2. Given 18 of unit ICMS,
  // index 1 and no internal freight, the cost without ICMS above comes to 105.2.
  cusComICM_ = frmAvaliadorCusto::ArredCustoAval(vlrPro_ * indTot_);
  cusVar_ = 0;
  // The replacement cost starts as the bare unit price of the item, with no index, IPI or discount
  // applied.
  cusRep_ = vlrUnit;
  // The managerial cost: the cost without ICMS less the interest of the
  // average term (the monthly rate over 30 days, in percent).
  cusGer_ = frmAvaliadorCusto::ArredCustoAval(num::Dec(cusSemICM_) - num::Dec(vlrUnit)
                                                      .Vezes(num::Dec(taxaJuro_))
                                                      .Vezes(num::Decimal::Inteiro(prazoMedio_))
                                                      .Dividido(num::Decimal::Inteiro(3000)));
  // Set before any formula runs, so a formula can build on the default costs and not on those of
  // the item before.
  SetaNumero(QStringLiteral("CusSemICM"), cusSemICM_);
  SetaNumero(QStringLiteral("CusComICM"), cusComICM_);
  SetaNumero(QStringLiteral("CusVar"), cusVar_);
  SetaNumero(QStringLiteral("CusRep"), cusRep_);
  SetaNumero(QStringLiteral("CusGer"), cusGer_);
  // Cleared for each item; CarregaCustoMedio fills them when it is called.
  for (const char* v : {"CusMed", "CusMedComICM", "CusMedSemICM"}) SetaNumero(QLatin1String(v), 0);

  // 8. previous costs
  static const char* const kAnteriores[][2] = {
      {"AntCusComICM", "ENTRADACOMICMS"}, {"AntCusSemICM", "ENTRADASEMICMS"}, {"AntCusVar", "CUSVARIAVEL"},
      {"AntCusRep", "CUSREP"},            {"AntCusGer", "CUSGER"},            {"AntCusMed", "CUSMED"},
      {"AntCusMedComICM", "CUSMEDICM"},   {"AntCusMedSemICM", "CUSSEMICM"}};
  // The query runs only if previous costs are wanted or the item has no quantity. Otherwise all
  // eight variables are set to 0, so that nothing from an earlier item lingers in them.
  const bool leAnteriores = (custoAnt_ || qtdNeg == 0) && AbreCustoAnterior(codProd, codEmp, codLocal, controle, dataCusto);
  for (const auto& a : kAnteriores)
    SetaNumero(QLatin1String(a[0]), leAnteriores ? conv::NumeroOpcional(*queCustoAnt, a[1]) : 0.0);

  // 9. the sources of the formulas
  if (comFormula) {
    RegistraFontesCusto();
    // Closed and reopened even if the cache kept it, so the formulas read the header of this note.
    queCab->Close();
    queCab->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    queCab->Open();
    queItens->Close();
    // Other kinds of formula may have narrowed the item source to one item.
    const QStringList sqlItens = sqlItensProjetado_.split(QLatin1Char('\n'));
    if (queItens->SQL != sqlItens) queItens->SQL = sqlItens;
    queItens->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    queItens->Open();
    bool achou = false;
    // The loop stops with the cursor on the item's row, and that position is what matters: the
    // formulas and the CFOP lookup below read whatever row is current.
    for (queItens->First(); !queItens->Eof(); queItens->Next()) {
      if (conv::InteiroOpcional(*queItens, "SEQUENCIA") == sequencia) {
        achou = true;
        break;
      }
    }
    // Formulas never read another item's row.
    if (!achou)
      throw Exception(QStringLiteral("Item %1 da nota %2 não encontrado para a fórmula.").arg(sequencia).arg(nuNota));
    AbreCom(*queCFO, conv::InteiroOpcional(*queItens, "CODCFO"));
    AbreCom(*queGrupo, conv::InteiroOpcional(*queProd, "CODGRUPOPROD"));
    // The note's seller, his manager and the partner.
    AbreCom(*queVend, conv::InteiroOpcional(*queCab, "CODVEND"));
    // The manager's key comes from the seller's row, so the seller has to be opened first.
    AbreCom(*queGer, conv::InteiroOpcional(*queVend, "CODGER"));
    AbreCom(*queParc, conv::InteiroOpcional(*queCab, "CODPARC"));

    // 10. the formulas, each result visible to the next ones
    const QString fGer = formula("FORMULA"), fRep = formula("FORCUSREP"), fCom = formula("FORCUSCOMICMS"),
                  fSem = formula("FORCUSSEMICMS"), fVar = formula("FORCUSVARIAVEL");
    // The order is part of the rules. The managerial formula sees the default values of the other
    // four costs, while the variable cost formula, run last, sees the results of all the others. A
    // blank formula leaves its default in place.
    if (!fGer.trimmed().isEmpty()) {
      cusGer_ = AvaliaFormula(fGer);
      SetaNumero(QStringLiteral("CusGer"), cusGer_);
    }
    if (!fRep.trimmed().isEmpty()) {
      cusRep_ = AvaliaFormula(fRep);
      SetaNumero(QStringLiteral("CusRep"), cusRep_);
    }
    if (!fCom.trimmed().isEmpty()) {
      cusComICM_ = AvaliaFormula(fCom);
      SetaNumero(QStringLiteral("CusComICM"), cusComICM_);
      // The entry total follows the new unit cost, replacing the figure from step 4: 10 units at
      // 12.34 give 123.40. Setting the variable again lets the later formulas see it.
      totalComICM = frmAvaliadorCusto::Arred2Aval(qtdNeg * cusComICM_);
      SetaNumero(QStringLiteral("TotalComICM"), totalComICM);
    }
    if (!fSem.trimmed().isEmpty()) {
      cusSemICM_ = AvaliaFormula(fSem);
      SetaNumero(QStringLiteral("CusSemICM"), cusSemICM_);
      // Same rule as for the total with ICMS, so stored total and stored unit cost agree.
      totalSemICM = frmAvaliadorCusto::Arred2Aval(qtdNeg * cusSemICM_);
      SetaNumero(QStringLiteral("TotalSemICM"), totalSemICM);
    }
    if (!fVar.trimmed().isEmpty()) {
      cusVar_ = AvaliaFormula(fVar);
      SetaNumero(QStringLiteral("CusVar"), cusVar_);
    }
  }

  // 11. and 12.
  custoComICMS = cusComICM_;
  // A simulation stops here, with members and variables computed and nothing written.
  if (!grava_) return;
  const QString altPreco = frmAvaliadorCusto::TxtAval(item, "ALTPRECO");
  // The product's row and those of its family are written in one transaction, so the family does
  // not end up behind the product if one of the writes fails.
  dm_.dba.InOwnTransaction([&] {
    GravaCusto(codEmp, codProd, QStringLiteral("S"), altPreco, totalSemICM, totalComICM, true, controle, dataCusto,
               qtdNeg, cusRep_, cusVar_, cusGer_, cusComICM_, cusSemICM_, codLocal);
    GravaCustoFamilia(codEmp, codProd, controle, dataCusto, cusRep_, cusVar_, cusGer_, cusComICM_, cusSemICM_,
                      codLocal);
  });
}

void TfrmAvaliador::SimulaCustoItem(db::DataSet& item, int codLocal, double& cusGer, double& cusRep, double& cusVar,
                                    double& cusSemICM, double& cusComICM, TDateTime dataCusto,
                                    const QString& controle, int codEmp) {
  // The earlier flag is put back on both ways out. If it stayed false after an exception, later
  // calculations would silently stop writing costs. Apart from the flag, a simulation leaves its
  // traces: the cus members, the variables and the last keys are those of the simulated item.
  const bool antes = grava_;
  grava_ = false;
  try {
    CalculaCustoItem(item, codLocal, cusComICM, dataCusto, controle, codEmp);
  } catch (...) {
    grava_ = antes;
    throw;
  }
  grava_ = antes;
  cusGer = cusGer_;
  cusRep = cusRep_;
  cusVar = cusVar_;
  cusSemICM = cusSemICM_;
  cusComICM = cusComICM_;
}

void TfrmAvaliador::CarregaCustoMedio(TDateTime data) {
  // Uses the product, company, location and control of the last calculated item. The bound is
  // midnight after the given day, so the time of day in data makes no difference. When no row is
  // found the three averages are set to 0.
  const bool achou = AbreCustoAnterior(ultProd_, ultEmp_, ultLocal_, ultControle_, os::DateOf(data) + 1);
  SetaNumero(QStringLiteral("CusMed"), achou ? conv::NumeroOpcional(*queCustoAnt, "CUSMED") : 0.0);
  SetaNumero(QStringLiteral("CusMedComICM"), achou ? conv::NumeroOpcional(*queCustoAnt, "CUSMEDICM") : 0.0);
  SetaNumero(QStringLiteral("CusMedSemICM"), achou ? conv::NumeroOpcional(*queCustoAnt, "CUSSEMICM") : 0.0);
}

// ---- cost rows -------------------------------------------------------------------------------

void TfrmAvaliador::GravaCusto(int codEmp, int codProd, const QString& automatico, const QString& altPreco,
                               double totalSemICMS, double totalComICMS, bool verificaVariacao,
                               const QString& controle, TDateTime data, double qtdNeg, double cusRep,
                               double cusVariavel, double cusGer, double entradaComICMS, double entradaSemICMS,
                               int codLocal) {
  // 1. variation check: informs only
  if (verificaVariacao) {
    const double perc =
        dm_.dba.SelectValue(QStringLiteral("SELECT PERCAUMENTCUSTO FROM TGFPRO WHERE CODPROD = :CODPROD"),
                            {{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}}})
            .toDouble();
    if (perc != 0 && AbreCustoAnterior(codProd, codEmp, codLocal, controle, data)) {
      const double antigo = conv::NumeroOpcional(*queCustoAnt, "CUSREP");
      if (antigo != 0) {
        // The upper limit applies for either sign of the percentage, the lower one only for a
        // negative sign. From an old cost of 100, a setting of 10 warns above 110, and -10 warns
        // above 110 or below 90. The row is written in any case.
        if (cusRep > antigo * (1 + std::fabs(perc) / 100))
          ui::ShowMessage(QStringLiteral("Produto: %1\rCusto calculado acima do percentual de aumento!").arg(codProd));
        else if (perc < 0 && cusRep < antigo * (1 + perc / 100))
          ui::ShowMessage(QStringLiteral("Produto: %1\rCusto calculado abaixo do percentual de variação!").arg(codProd));
      }
    }
  }

  // 2. the row of the same key and date
  conv::Binds chave{{QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                   {QStringLiteral("CODEMP"), {codEmp, db::FieldType::Integer}},
                   {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}},
                   {QStringLiteral("CONTROLE"), {controle, db::FieldType::String}},
                   {QStringLiteral("DTATUAL"), conv::DataHora(data)}};
  QString filtro = QStringLiteral(
      "WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE "
      "AND DTATUAL = :DTATUAL");
  // Filter text and binds are extended together, because the lookup binds each entry of chave by
  // name and each name has to occur in filtro.
  if (porNota_) {
    filtro += QStringLiteral(" AND NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA");
    chave << qMakePair(QStringLiteral("NUNOTA"), db::BoundValue{nuNotaChave_, db::FieldType::Integer})
          << qMakePair(QStringLiteral("SEQUENCIA"), db::BoundValue{sequenciaChave_, db::FieldType::Integer});
  }
  db::Query q(nullptr, &dm_.dba);
  // Works on filtro and chave by reference, so the second search below only has to change those
  // two and call it again.
  auto abre = [&] {
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT QTDNEG, ENTRADASEMICMS, ENTRADACOMICMS, CUSGER, CUSVARIAVEL, CUSREP,"),
                        QStringLiteral("  TOTALSEMICMS, TOTALCOMICMS, NUNOTA, SEQUENCIA FROM TGFCUS"), filtro};
    for (const auto& p : chave) {
      db::Param& par = q.ParamByName(p.first);
      par.Value = p.second.value;
      par.DataType = p.second.type;
    }
    q.Open();
  };
  abre();
  // Rows per note still have one row per key and moment: another entry of
  // that moment (a second line of the product in the note) is averaged into
  // it rather than inserted beside it.
  bool outraEntrada = false;
  if (q.IsEmpty() && porNota_) {
    // Kept so that the narrow key can be restored if the wider search finds nothing. The cut
    // relies on the literal being the same as the one appended above, and on NUNOTA and SEQUENCIA
    // being the last two binds.
    const QString filtroNota = filtro;
    const conv::Binds chaveNota = chave;
    filtro.chop(QStringLiteral(" AND NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA").size());
    chave.removeLast();
    chave.removeLast();
    abre();
    outraEntrada = !q.IsEmpty();
    // If nothing was found, the insert needs the note and line again. If a row was found, the
    // wider key stays, so the update reaches that row although it carries another line's number.
    if (!outraEntrada) {
      filtro = filtroNota;
      chave = chaveNota;
    }
  }

  auto v = [](double x) { return db::BoundValue{x, db::FieldType::Float}; };
  if (q.IsEmpty()) {
    // 3. a new row
    conv::Binds p = chave;
    // In per-note mode chave already holds these two, so they are added only when it does not.
    if (!porNota_)
      p << qMakePair(QStringLiteral("NUNOTA"), db::BoundValue{nuNotaChave_, db::FieldType::Integer})
        << qMakePair(QStringLiteral("SEQUENCIA"), db::BoundValue{sequenciaChave_, db::FieldType::Integer});
    p << qMakePair(QStringLiteral("ENTRADASEMICMS"), v(entradaSemICMS))
      << qMakePair(QStringLiteral("ENTRADACOMICMS"), v(entradaComICMS))
      << qMakePair(QStringLiteral("CUSGER"), v(cusGer)) << qMakePair(QStringLiteral("CUSVARIAVEL"), v(cusVariavel))
      << qMakePair(QStringLiteral("CUSREP"), v(cusRep)) << qMakePair(QStringLiteral("QTDNEG"), v(qtdNeg))
      << qMakePair(QStringLiteral("ALTPRECO"), db::BoundValue{altPreco, db::FieldType::String})
      << qMakePair(QStringLiteral("TOTALCOMICMS"), v(totalComICMS))
      << qMakePair(QStringLiteral("TOTALSEMICMS"), v(totalSemICMS))
      << qMakePair(QStringLiteral("AUTOMATICO"), db::BoundValue{automatico, db::FieldType::String});
    // A new row starts its average costs with this entry's own costs, which is why the same
    // parameters appear twice in the values. The two previous totals start at 0.
    dm_.dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, NUNOTA, SEQUENCIA, "
                       "ENTRADASEMICMS, ENTRADACOMICMS, CUSGER, CUSVARIAVEL, CUSREP, QTDNEG, ALTPRECO, TOTALCOMICMS, "
                       "TOTALSEMICMS, TOTALCOMICMSANT, TOTALSEMICMSANT, AUTOMATICO, CUSMEDICM, CUSSEMICM, CUSMED) "
                       "VALUES (:CODPROD, :CODEMP, :CODLOCAL, :CONTROLE, :DTATUAL, :NUNOTA, :SEQUENCIA, "
                       ":ENTRADASEMICMS, :ENTRADACOMICMS, :CUSGER, :CUSVARIAVEL, :CUSREP, :QTDNEG, :ALTPRECO, "
                       ":TOTALCOMICMS, :TOTALSEMICMS, 0, 0, :AUTOMATICO, :ENTRADACOMICMS, :ENTRADASEMICMS, :CUSGER)"),
        p);
    return;
  }

  // 4. the existing row, averaged with the entry in accumulate mode
  const double qtdLinha = conv::NumeroOpcional(q, "QTDNEG");
  double qtd = qtdNeg;
  // Recalculating the same note line must replace its figures, so in per-note mode averaging
  // happens only with another entry's row. A zero quantity on either side also skips it, which is
  // how family rows, passed with quantity 0, simply take the new cost.
  if (acumula_ && (!porNota_ || outraEntrada) && qtdNeg != 0 && qtdLinha != 0) {
    const bool complemento = frmAvaliadorCusto::TxtAval(*queTOP, "COMPLEMENTO") == QLatin1String("S");
    // A complement adds cost but no goods. A row of 10 at 20 with a complement of 10 at 2 becomes
    // (200 + 20) / 10 = 22. A normal entry of 30 at 24 gives (200 + 720) / 40 = 23 instead.
    qtd = complemento ? qtdLinha : qtdLinha + qtdNeg;
    auto media = [&](const char* coluna, double novo) {
      // The row's and the entry's values weighted by their quantities.
      return frmAvaliadorCusto::ArredCustoAval((num::Dec(qtdLinha).Vezes(num::Dec(conv::NumeroOpcional(q, coluna))) +
                             num::Dec(novo).Vezes(num::Dec(qtdNeg)))
                                .Dividido(num::Dec(qtd)));
    };
    entradaSemICMS = media("ENTRADASEMICMS", entradaSemICMS);
    entradaComICMS = media("ENTRADACOMICMS", entradaComICMS);
    cusGer = media("CUSGER", cusGer);
    cusVariavel = media("CUSVARIAVEL", cusVariavel);
    cusRep = media("CUSREP", cusRep);
    // Totals are added, not averaged: 200 already in the row and 720 from the entry make 920.
    totalSemICMS = (num::Dec(totalSemICMS) + num::Dec(conv::NumeroOpcional(q, "TOTALSEMICMS"))).Valor();
    totalComICMS = (num::Dec(totalComICMS) + num::Dec(conv::NumeroOpcional(q, "TOTALCOMICMS"))).Valor();
  }
  conv::Binds p = chave;
  QStringList sets{QStringLiteral("CUSGER = :CUSGER"), QStringLiteral("CUSVARIAVEL = :CUSVARIAVEL"),
                   QStringLiteral("ALTPRECO = :ALTPRECO"), QStringLiteral("CUSMEDICM = :ENTRADACOMICMS"),
                   QStringLiteral("CUSSEMICM = :ENTRADASEMICMS"), QStringLiteral("CUSMED = :CUSGER"),
                   QStringLiteral("QTDNEG = :QTDNEG")};
  // Family rows keep their own entry values and totals.
  if (!familia_)
    sets << QStringLiteral("ENTRADASEMICMS = :ENTRADASEMICMS") << QStringLiteral("ENTRADACOMICMS = :ENTRADACOMICMS")
         << QStringLiteral("TOTALSEMICMS = :TOTALSEMICMS") << QStringLiteral("TOTALCOMICMS = :TOTALCOMICMS");
  // Without this flag an existing row keeps its replacement cost; a new row gets one regardless.
  if (atualCusRep_) sets << QStringLiteral("CUSREP = :CUSREP");
  // Outside accumulate mode the quantity is stored as 0. The entry costs are bound even for family
  // rows because CUSMEDICM and CUSSEMICM are set from them.
  p << qMakePair(QStringLiteral("CUSGER"), v(cusGer)) << qMakePair(QStringLiteral("CUSVARIAVEL"), v(cusVariavel))
    << qMakePair(QStringLiteral("ALTPRECO"), db::BoundValue{altPreco, db::FieldType::String})
    << qMakePair(QStringLiteral("ENTRADACOMICMS"), v(entradaComICMS))
    << qMakePair(QStringLiteral("ENTRADASEMICMS"), v(entradaSemICMS))
    << qMakePair(QStringLiteral("QTDNEG"), v(acumula_ ? qtd : 0.0));
  // Repeats the conditions of the SET list above, so that the statement and its binds name the
  // same parameters. Change both places together.
  if (!familia_)
    p << qMakePair(QStringLiteral("TOTALSEMICMS"), v(totalSemICMS))
      << qMakePair(QStringLiteral("TOTALCOMICMS"), v(totalComICMS));
  if (atualCusRep_) p << qMakePair(QStringLiteral("CUSREP"), v(cusRep));
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCUS SET ") + sets.join(QStringLiteral(", ")) + QLatin1Char(' ') + filtro,
                  p);
}

void TfrmAvaliador::GravaCustoFamilia(int codEmp, int codProd, const QString& controle, TDateTime data,
                                      double cusRep, double cusVariavel, double cusGer, double entradaComICMS,
                                      double entradaSemICMS, int codLocal) {
  // Sets the family flag for the length of this call and clears it on every way out, exceptions
  // included. A flag left on would make later updates of ordinary rows skip their entry values and
  // totals.
  struct Familia {
    bool& f;
    explicit Familia(bool& x) : f(x) { f = true; }
    ~Familia() { f = false; }
  } familia(familia_);
  const QList<int> produtos = frmAvaliadorCusto::OutrosDaFamiliaAval(dm_, codProd);
  // The relatives receive the product's unit costs with zero quantity and totals and an empty
  // ALTPRECO. The variation check is off, so no message appears for each relative.
  dm_.dba.InOwnTransaction([&] {
    for (int p : produtos)
      GravaCusto(codEmp, p, QStringLiteral("S"), QString(), 0, 0, false, controle, data, 0, cusRep, cusVariavel, cusGer,
                 entradaComICMS, entradaSemICMS, codLocal);
  });
}

// ---- prices ----------------------------------------------------------------------------------

void TfrmAvaliador::DefineTabelaPreco(int codTab) { codTab_ = codTab; }

QString TfrmAvaliador::FormulaPrecoTabela(int codFormPrec) {
  const QVariant v = dm_.dba.SelectValue(QStringLiteral("SELECT FORPRECOTAB FROM TGFFOR WHERE CODFORMPREC = :C"),
                                         {{QStringLiteral("C"), {codFormPrec, db::FieldType::Integer}}});
  // A missing row and a null formula both come back as empty text.
  return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Writes into the table chosen with DefineTabelaPreco, which has to be called first. The result
// tells whether a price was written: false means mode "N" or a price held back by the rule against
// lowering.
bool TfrmAvaliador::GravaPrecoVenda(int codProd, int codLocal, const QString& modo, TDateTime dtAlter,
                                    TDateTime dtVigor, const QString& controle, double preco) {
  const QString m = modo.trimmed().toUpper();
  if (m == QLatin1String("N")) return false;
  const conv::Binds chaveProd{{QStringLiteral("CODTAB"), {codTab_, db::FieldType::Integer}},
                             {QStringLiteral("DTVIGOR"), frmAvaliadorCusto::DataAval(dtVigor)},
                             {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                             {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}},
                             {QStringLiteral("CONTROLE"), {controle, db::FieldType::String}}};
  // Mode "B" skips this check. Otherwise the price is compared with the one in the
  // highest-numbered version in force by dtVigor: against 12.50 a new 12.00 is refused, while an
  // equal price or a product without a price goes through.
  if (naoDiminuiPreco_ && m != QLatin1String("B")) {
    const QVariant ultimo = dm_.dba.SelectValue(
        QStringLiteral("SELECT EXC.VLRVENDA FROM TGFEXC EXC INNER JOIN TGFTAB TAB ON TAB.NUTAB = EXC.NUTAB "
                       "WHERE TAB.CODTAB = :CODTAB AND TAB.DTVIGOR <= :DTVIGOR AND EXC.CODPROD = :CODPROD "
                       "AND EXC.CODLOCAL = :CODLOCAL AND EXC.CONTROLE = :CONTROLE ORDER BY EXC.NUTAB DESC"),
        chaveProd);
    if (ultimo.isValid() && !ultimo.isNull() && ultimo.toDouble() > preco) return false;
  }
  bool gravou = false;
  dm_.dba.InOwnTransaction([&] {
    // One version per table and date, numbered by the counters.
    const qint64 nuTab = VersaoTabelaPreco(dm_, codTab_, frmAvaliadorCusto::DataAval(dtVigor), conv::DataHora(dtAlter), true);
    // Throwing inside the transaction keeps a price from being written without a version to belong
    // to.
    if (nuTab == 0) throw Exception(QStringLiteral("Não conseguimos criar o cabeçalho para a tabela de preço."));
    GravaPrecoVersao(dm_.dba, nuTab, codProd, codLocal, controle, preco);
    gravou = true;
  });
  return gravou;
}

void TfrmAvaliador::GravaPrecoFamilia(int codProd, int codLocal, TDateTime dtAlter, TDateTime dtVigor,
                                      const QString& controle, double preco) {
  // When prices are kept by location or by control, relatives are left alone and only the
  // product's own price applies.
  if (ParamComerciais.Custo.PrecoPorLoc || ParamComerciais.Custo.PrecoPorCont) return;
  const QList<int> produtos = frmAvaliadorCusto::OutrosDaFamiliaAval(dm_, codProd);
  dm_.dba.InOwnTransaction([&] {
    // The empty mode is neither "N" nor "B", so each relative goes through the check against
    // lowering on its own. One that is refused does not stop the rest, because the result is not
    // used.
    for (int p : produtos) GravaPrecoVenda(p, codLocal, QString(), dtAlter, dtVigor, controle, preco);
  });
}

// ---- indices for callers outside the evaluator -------------------------------------------------

void CalculaIndicesNota(TDmTSI& dm, db::DataSet& cabecalho, double& indiceTotal, double& indiceICMS,
                        const QString& somaSubst, double& indiceFrete) {
  // The freight index handed out is the internal one, so it is 0 when freight is charged outside
  // the note. That is the value CalculaValorUnitarioItem expects.
  const frmAvaliadorCusto::IndicesNotaAval r = frmAvaliadorCusto::CalculaIndicesAval(dm, cabecalho, somaSubst);
  indiceTotal = r.indTot;
  indiceICMS = r.indICMS;
  indiceFrete = r.indFreteInterno;
}

// Repeats the default unit cost of the evaluator without formulas, variables or stored rows. The
// indices are those returned by CalculaIndicesNota for the same note.
void CalculaValorUnitarioItem(TDmTSI& dm, db::DataSet& item, double& valorUnitario, double& icmsUnitario,
                              double indiceFrete, double indiceICMS, double indiceTotal) {
  const double qtdNeg = conv::NumeroOpcional(item, "QTDNEG");
  // Without a quantity the unit price is used as it stands and the ICMS remains 0.
  double u = conv::NumeroOpcional(item, "VLRUNIT"), c = 0;
  if (qtdNeg != 0) {
    const double ipi = frmAvaliadorCusto::CFOPSemIPIAval(conv::InteiroOpcional(item, "CODCFO")) ? 0 : conv::NumeroOpcional(item, "VLRIPI");
    // Rounded here once and again after the index, like vlrPro_ in the item calculation, so that
    // both ways reach the same figure.
    u = frmAvaliadorCusto::ArredCustoAval((num::Dec(conv::NumeroOpcional(item, "VLRTOT")) + num::Dec(ipi) + num::Dec(conv::NumeroOpcional(item, "VLRSUBST")) -
                        num::Dec(conv::NumeroOpcional(item, "VLRDESC")))
                           .Dividido(num::Dec(qtdNeg)));
    const QString tipSubst =
        dm.dba.SelectValue(QStringLiteral("SELECT TIPSUBST FROM TGFPRO WHERE CODPROD = :CODPROD"),
                           {{QStringLiteral("CODPROD"), {conv::InteiroOpcional(item, "CODPROD"), db::FieldType::Integer}}})
            .toString()
            .trimmed()
            .toUpper();
    if (tipSubst != QLatin1String("C")) c = conv::NumeroOpcional(item, "VLRICMS") / qtdNeg;
  }
  // The unit value still contains the ICMS, which is returned apart and not subtracted. A unit
  // ICMS of 18 with an ICMS index of 1 and a freight index of 0.1 gives 18 + 1.8 = 19.8.
  valorUnitario = frmAvaliadorCusto::ArredCustoAval(u * indiceTotal);
  icmsUnitario = frmAvaliadorCusto::ArredCustoAval(c * indiceICMS + c * indiceFrete);
}
