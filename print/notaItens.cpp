// The item variables of note documents: per printed item, the product, unit,
// quantity, price, tax and weight variables, and the note accumulators that
// the totals print; the prices and costs of purchase documents, the
// quotation items and the IPI classification list.
#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/hierarquia.h"
#include "base/mascaras.h"
#include "base/rotinas.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IExtenso.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"

namespace {

// PreencheDireita adds its blanks on the right, so the text sits at the left of the column.
// Descriptions and names go through this one; codes and quantities go through notaItensDir, which
// fills on the left so that digits line up.
QString notaItensEsq(const QString& texto, int largura) { return PreencheDireita(texto, largura, QLatin1Char(' ')); }
QString notaItensDir(const QString& texto, int largura) { return PreencheEsquerda(texto, largura, QLatin1Char(' ')); }
QString notaItensBrancos(int n) { return QString(n, QLatin1Char(' ')); }

// Reads a column without assuming that the query is open, has a row or even has that column.
// Closed query, absent column, no row and null all come back as an empty text, so a caller can't
// tell these cases apart; where an absent column matters, notaItensTemCampo is asked first.
QString notaItensTexto(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
  return f && !ds.IsEmpty() && !f->IsNull() ? f->AsString() : QString();
}
// Same reading rule as notaItensTexto, with 0 for a missing value. Anything read here may
// therefore be 0 because the row is missing, which is why the callers test quantities, bases and
// costs before dividing by them.
double notaItensNumero(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
  return f && !ds.IsEmpty() && !f->IsNull() ? f->AsFloat() : 0.0;
}
// Integer form of the same rule. A missing key becomes 0, and the lookups are then opened with
// code 0 instead of being skipped.
qint64 notaItensInteiro(db::DataSet& ds, const char* campo) {
  const db::Field* f = ds.Active() ? ds.FindField(QLatin1String(campo)) : nullptr;
  return f && !ds.IsEmpty() && !f->IsNull() ? f->AsInteger() : 0;
}
// Tells whether the column exists at all, whatever the row holds. Needed where a result set may
// lack the column and that calls for another value than a null would, as with QTD__CONF in
// CarregaItem.
bool notaItensTemCampo(db::DataSet& ds, const char* campo) {
  return ds.Active() && ds.FindField(QLatin1String(campo)) != nullptr;
}

// A product code with a hyphen before its last digit, right-aligned in six
// (12345 gives "1234-5").
QString notaItensFormaCodigo(qint64 codigo) {
  // Splits the last digit from the rest as text, so a one-digit code has nothing before the
  // hyphen: 7 gives "-7", then filled to six columns.
  const QString digitos = QString::number(codigo);
  return notaItensDir(digitos.left(digitos.size() - 1) + QLatin1Char('-') + digitos.right(1), 6);
}
// A CFOP with a hyphen after its first digit (four digits) or after its
// first two (three digits), right-aligned in five: 5102 "5-102", 512 " 5-12".
QString notaItensFormaCFOP(qint64 cfop) {
  // The remainder is padded with zeros, so the digits after the hyphen keep their places: 5005
  // gives "5-005", not "5-5". A missing CFOP arrives as 0, takes the second form and gives "0-00".
  const QString texto = cfop >= 1000
                            ? QStringLiteral("%1-%2").arg(cfop / 1000).arg(cfop % 1000, 3, 10, QLatin1Char('0'))
                            : QStringLiteral("%1-%2").arg(cfop / 100).arg(cfop % 100, 2, 10, QLatin1Char('0'));
  return notaItensDir(texto, 5);
}

// The variables the item reset blanks (qtdite, vcd601, vcd701, vicm11,
// vicm21, vpdg01, vped01, vqtdconf01, codtribmuniss01, codlst and obshtm0 ..
// obshtm12 keep their values).
const char* const notaItensVariaveis[] = {
    "vnol01", "vnom01",  "vnoc01",  "vgru01",  "vmar01", "vcpl01",  "vref01",  "vloc01", "vbar01",   "vdvl01",
    "vser01", "vcod01",  "vcpr01",  "vcd001",  "vcd501", "vcon01",  "varc01",  "vard01", "vldc01",   "vldd01",
    "vcde01", "vnov01",  "vvod01",  "vvol01",  "vvoa01", "vqta01",  "vqt601",  "vvla01", "vvlx01",   "vqtdd01",
    "vqtd01", "vqtEx01", "vqtm01",  "vdes01",  "vpde01", "vvlr01",  "vvld01",  "vvl301", "vvl401",   "vvlda01",
    "vvl3a01", "vvl4a01", "vtot01", "vtod01",  "vvde01", "vpip01",  "vpii01",  "vcip01", "vcfi01",   "vcf201",
    "vpif01", "vipi01",  "vcti01",  "vct201",  "vicm01", "vqte01",  "vqtc01",  "cusfix", "vluc01",   "vcfo01",
    "vpes01", "vpl401",  "vpb401",  "vpl501",  "vpb501", "vemb01",  "vvbo01",  "vdbo01", "vncp01",   "vnsb01",
    "bensitem01", "vpno01", "nrovol", "vdescmax", "codexe", "execut", "vtab01", "vsug01", "vlur01", "vcus01",
    "vtas01", "tcus01",  "taxfin",  "icmsai",
    // the apportionment line
    "ratcodcr", "ratdescr", "ratcodnat", "ratdesnat", "ratcodproj", "ratdesproj", "ratperc", "ratvlrnota",
    // the agronomic prescription of an item
    "recprod", "recdprod", "reccprod", "recfprod", "recagrot", "recdagrot", "recfagrot", "recqprod", "recdqprod",
    "recfqprod", "rectox", "recdtox", "recftox", "recpatv", "recdpatv", "recfpatv", "recform", "recconc",
    "recmapl", "receapl", "recmint", "recrend", "recdiag", "recddiag", "recfdiag", "rectrt", "recvtrt",
    "recdvtrt", "recdos", "recvdos", "recdvdos", "recdosp", "recaplic", "recitv", "reccar", "recclt",
    "recdclt", "recnclt", "recfclt", "recadq", "recvadq", "recdvadq"};

}  // namespace

// Creates the lookup queries of an item with their SQL and opens none of them. They are opened
// later, once per item, by the scroll methods and CarregaItem, which close the query, bind the key
// and open it again. A column read from one of them must be in its SELECT list here, since the
// read helpers turn an absent column into an empty text or 0 without any error.
void TfrmFuncoesImpressao::CriaConsultasItens() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  TGFPRO = nova("TGFPRO");
  TGFPRO->SQL = QStringList{
      QStringLiteral("SELECT CODPROD, DESCRPROD, DECQTD, DECVLR, PESOLIQ, PESOBRUTO, LOCALIZACAO, MARCA, COMPLDESC,"),
      QStringLiteral("  REFERENCIA, CODVOL, CODIPI, ORIGPROD, MARGLUCRO, QTDEMB, CODGRUPOPROD, TIPCONTEST,"),
      QStringLiteral("  LISCONTEST, TITCONTEST, USOPROD, CODTRIBMUNISS, CODLST"),
      QStringLiteral("FROM TGFPRO"), QStringLiteral("WHERE CODPROD = :CODPROD")};
  TGFGRU = nova("TGFGRU");
  TGFGRU->SQL = QStringList{QStringLiteral("SELECT DESCRGRUPOPROD, VALEST FROM TGFGRU"),
                            QStringLiteral("WHERE CODGRUPOPROD = :CODGRUPOPROD")};
  // One lookup serves both kinds of item: note items pass their CODLOCALORIG and quotation items
  // their CODLOCAL.
  TGFLOC = nova("TGFLOC");
  TGFLOC->SQL = QStringList{QStringLiteral("SELECT DESCRLOCAL FROM TGFLOC WHERE CODLOCAL = :CODLOCAL")};
  TGFIPI = nova("TGFIPI");
  TGFIPI->SQL = QStringList{QStringLiteral("SELECT CODIPI, CODFISIPI, PERCENTUAL FROM TGFIPI WHERE CODIPI = :CODIPI")};
  // Besides the given batch, the filter accepts rows whose CONTROLE is one space. Descending order
  // puts that blank row last, and ConverteUnidade reads the first row, so the general unit counts
  // only when the batch has none of its own.
  TGFVOA = nova("TGFVOA");
  // The alternative unit of the item's unit, a batch-specific row first.
  TGFVOA->SQL = QStringList{QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, CONTROLE"),
                            QStringLiteral("FROM TGFVOA"), QStringLiteral("WHERE CODPROD = :CODPROD"),
                            QStringLiteral("and CODVOL = :CODVOL"),
                            QStringLiteral("and (CONTROLE = :CONTROLE OR CONTROLE = ' ')"),
                            QStringLiteral("ORDER BY CONTROLE DESC")};
  TGFVOL = nova("TGFVOL");
  TGFVOL->SQL = QStringList{QStringLiteral("SELECT DESCRVOL FROM TGFVOL WHERE CODVOL = :CODVOL")};
  // The stock row of the item (bar code and validity).
  TGFEST = nova("TGFEST");
  TGFEST->SQL = QStringList{QStringLiteral("SELECT CODBARRA, DTVAL FROM TGFEST"),
                            QStringLiteral("WHERE CODEMP = :CODEMP"), QStringLiteral("AND CODPROD = :CODPROD"),
                            QStringLiteral("AND CODLOCAL = :CODLOCAL"), QStringLiteral("AND CONTROLE = :CONTROLE")};
}

// Puts the item variables back to their blank state. This matters most for the ones CarregaItem
// sets under a condition, such as obssub, bensitem01, vbar01 and the partner's product code:
// without the reset they would print the value of an earlier item.
void TfrmFuncoesImpressao::LimpaVariaveisItem() {
  for (const char* nome : notaItensVariaveis) SetaVariavel(QString::fromLatin1(nome), QString());
  // No item prints another's partner product code.
  SetaVariavel(QStringLiteral("codproparc"), QString());
  SetaVariavel(QStringLiteral("descrpropar"), QString());
  // 38 blanks, the exact length of the substitution notice that CarregaItem writes here for an
  // item with a substitution base, so the line keeps its width with or without the notice.
  SetaVariavel(QStringLiteral("obssub"), notaItensBrancos(38));
  SetaVariavel(QStringLiteral("marvol"), QStringLiteral("S/M  "));
  // Covers obs1 to obs12, the lines cut from the item's observation. An item with a short
  // observation, or with none, leaves the remaining lines as set here.
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("obs%1").arg(i), LinhaObservacaoBranca);
}

// Keeps the group row in step with the product row. notaItensAbreProduto calls it directly after
// each opening of TGFPRO, so a new place that reopens TGFPRO must do the same, or DESCRGRUPOPROD
// would belong to the previous product.
void TfrmFuncoesImpressao::TGFPROAfterScroll(db::DataSet& produto) {
  TGFGRU->Close();
  TGFGRU->ParamByName(QStringLiteral("CODGRUPOPROD")).SetAsInteger(notaItensInteiro(produto, "CODGRUPOPROD"));
  TGFGRU->Open();
}

namespace {
// The one way this code changes the current product. It replaces the row in the shared TGFPRO, so
// whoever opens another product for a moment has to open the item's own one again before the code
// that follows reads decimals, unit or margin.
void notaItensAbreProduto(TfrmFuncoesImpressao& m, qint64 codProd) {
  m.TGFPRO->Close();
  m.TGFPRO->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  m.TGFPRO->Open();
  m.TGFPROAfterScroll(*m.TGFPRO);
}
void notaItensAbreLocal(TfrmFuncoesImpressao& m, qint64 codLocal) {
  m.TGFLOC->Close();
  m.TGFLOC->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  m.TGFLOC->Open();
}
// An empty batch is bound as one space, the same value the query uses for units without a batch.
// The unit passed in is the one on the item, not the product's default unit.
void notaItensAbreUnidade(TfrmFuncoesImpressao& m, qint64 codProd, const QString& codVol, const QString& controle) {
  m.TGFVOA->Close();
  m.TGFVOA->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  m.TGFVOA->ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
  m.TGFVOA->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle.isEmpty() ? QStringLiteral(" ") : controle);
  m.TGFVOA->Open();
}
}  // namespace

// Brings the lookup queries to the current note item: product and group, IPI class, location and
// alternative unit. The product has to come first because the IPI class is read from its row.
// CarregaItem calls this before reading anything else, as its weights, names and unit conversion
// depend on these rows.
void TfrmFuncoesImpressao::TGFITEAfterScroll(db::DataSet& itens) {
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  notaItensAbreProduto(*this, codProd);
  qint64 codIpi = notaItensInteiro(*TGFPRO, "CODIPI");
  if (Param.IcmsPanasMps) {
    // The class of the product of the item this one is linked to in the same note.
    const QVariant ligado = dm_.dba.SelectValue(
        QStringLiteral("SELECT PRO.CODIPI FROM TGFVAR VAR, TGFITE ITE, TGFPRO PRO "
                       "WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIA = :SEQUENCIA "
                       "AND ITE.NUNOTA = VAR.NUNOTAORIG AND ITE.SEQUENCIA = VAR.SEQUENCIAORIG "
                       "AND PRO.CODPROD = ITE.CODPROD"),
        {{QStringLiteral("NUNOTA"), {notaItensInteiro(itens, "NUNOTA"), db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {notaItensInteiro(itens, "SEQUENCIA"), db::FieldType::Integer}}});
    // Without such a link the item keeps the class of its own product, read above.
    if (ligado.isValid() && !ligado.isNull()) codIpi = ligado.toLongLong();
  }
  TGFIPI->Close();
  TGFIPI->ParamByName(QStringLiteral("CODIPI")).SetAsInteger(codIpi);
  TGFIPI->Open();
  notaItensAbreLocal(*this, notaItensInteiro(itens, "CODLOCALORIG"));
  notaItensAbreUnidade(*this, codProd, notaItensTexto(itens, "CODVOL"), notaItensTexto(itens, "CONTROLE"));
  // The batch attributes LOTEINFO prints: product, location 0, batch and
  // company of the item (a blank batch and company 1 when the row has none).
  if (queTGFLOT && dm_.ParamLogico(QStringLiteral("LOTEINFO")) == QLatin1String("S")) {
    queTGFLOT->Close();
    queTGFLOT->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    queTGFLOT->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(0);
    queTGFLOT->ParamByName(QStringLiteral("CONTROLE"))
        .SetAsString(notaItensTemCampo(itens, "CONTROLE") ? notaItensTexto(itens, "CONTROLE") : QStringLiteral(" "));
    queTGFLOT->ParamByName(QStringLiteral("CODEMP"))
        .SetAsInteger(notaItensTemCampo(itens, "CODEMP") ? notaItensInteiro(itens, "CODEMP") : 1);
  }
}

// The quotation counterpart of TGFITEAfterScroll. The location is in CODLOCAL here instead of
// CODLOCALORIG, and neither the IPI class nor the batch attributes are loaded, so TGFIPI still
// holds whatever was opened before.
void TfrmFuncoesImpressao::TGFITCAfterScroll(db::DataSet& itens) {
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  notaItensAbreProduto(*this, codProd);
  notaItensAbreLocal(*this, notaItensInteiro(itens, "CODLOCAL"));
  notaItensAbreUnidade(*this, codProd, notaItensTexto(itens, "CODVOL"), notaItensTexto(itens, "CONTROLE"));
}

// Changes both arguments in place from the item's unit to the alternative one, moving quantity and
// price in opposite directions so that their product stays the same apart from rounding. With a
// factor of 12 and "D", 2 at 60.00 becomes 24 at 5.00; with another code, 24 at 5.00 becomes 2 at
// 60.00. Without a unit row both arguments stay untouched.
void TfrmFuncoesImpressao::ConverteUnidade(double& quantidade, double& vlrUnit) {
  if (!TGFVOA->Active() || TGFVOA->IsEmpty()) return;
  TGFVOA->First();
  const double fator = notaItensNumero(*TGFVOA, "QUANTIDADE");
  // A factor of 0 also stands for a null or missing QUANTIDADE and would lead to a division by
  // zero. In both cases the values return as they came in, without being rounded to the product's
  // decimals.
  if (fator == 1 || fator == 0) return;
  const bool divide = notaItensTexto(*TGFVOA, "DIVIDEMULTIPLICA") == QLatin1String("D");
  // The decimals come from TGFPRO, so it must hold the item's own product when this runs.
  // CarregaItem opens that product again before converting for this reason.
  const int decQtd = static_cast<int>(notaItensInteiro(*TGFPRO, "DECQTD"));
  const int decVlr = static_cast<int>(notaItensInteiro(*TGFPRO, "DECVLR"));
  quantidade = Arredonda(divide ? quantidade * fator : quantidade / fator, static_cast<qint16>(decQtd));
  vlrUnit = Arredonda(divide ? vlrUnit / fator : vlrUnit * fator, static_cast<qint16>(decVlr));
}

// The company whose cost rows CustoItem searches: the note's own when costs are kept by company,
// otherwise company 1, under which the shared costs are looked up.
int TfrmFuncoesImpressao::EmpresaCusto() {
  if (dm_.ParamLogico(QStringLiteral("CUSTOPOREMP")) == QLatin1String("S"))
    return static_cast<int>(notaItensInteiro(*TGFCAB, "CODEMP"));
  return 1;
}

namespace {
// Adds an amount to a note total kept as a double: the sum is taken as a
// decimal, so the total is the exact sum of the amounts it adds.
void notaItensSoma(double& total, num::Decimal parcela) { total = (num::Decimal::De(total) + parcela).Valor(); }

// The cost mask: "#####,##0" and the cost decimals.
QString notaItensMascaraCusto() {
  // With 4 cost decimals the mask is "#####,##0.0000". With 0 the decimal point is left out as
  // well, since it is added together with the zeros.
  const int decimais = RegistroDmEst::Instancia().CustoDec();
  return QStringLiteral("#####,##0") +
         (decimais > 0 ? QStringLiteral(".") + QString(decimais, QLatin1Char('0')) : QString());
}
}  // namespace

// Finds the unit cost of the current item as of the document's date, prints its extended value in
// tcus01 and returns the unit cost. It also adds the extended cost to the note accumulator, so a
// second call for the same item would count its cost twice.
double TfrmFuncoesImpressao::CustoItem() {
  db::DataSet& item = ItemAtual ? *ItemAtual : *ConsultaItens();
  // The parameter picks which date of the note limits the search. A value other than 0, 1 or 3
  // uses DTMOV.
  const char* campoData = "DTMOV";
  switch (dm_.ParamInteiro(QStringLiteral("DTPATUCUST"))) {
    case 0: campoData = "DTNEG"; break;
    case 1: campoData = "DTENTSAI"; break;
    case 3: campoData = "DTFATUR"; break;
    default: break;
  }
  // Location 0 and a batch of one space are the keys used when costs are not kept by location or
  // by batch. Both must match the cost row exactly, because the query below compares with "=" and
  // has no fallback to a more general row.
  const qint64 local = dm_.ParamLogico(QStringLiteral("CUSTOPORLOC")) == QLatin1String("S")
                           ? notaItensInteiro(item, "CODLOCALORIG")
                           : 0;
  QString controle = notaItensTexto(item, "CONTROLE");
  if (dm_.ParamLogico(QStringLiteral("CUSTOPORCONT")) != QLatin1String("S") || controle.trimmed().isEmpty())
    controle = QStringLiteral(" ");
  double unitario = 0;
  const db::Field* fData = TGFCAB->FindField(QLatin1String(campoData));
  // A note without the chosen date skips the query and its cost is 0, which tcus01 then prints.
  if (fData && !fData->IsNull()) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CUSGER FROM TGFCUS"), QStringLiteral("WHERE CODPROD = :CODPROD"),
                        QStringLiteral("AND CODEMP = :CODEMP"), QStringLiteral("AND CODLOCAL = :CODLOCAL"),
                        QStringLiteral("AND CONTROLE = :CONTROLE"), QStringLiteral("AND DTATUAL <= :DATA"),
                        QStringLiteral("ORDER BY DTATUAL DESC")};
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(notaItensInteiro(item, "CODPROD"));
    q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(EmpresaCusto());
    q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(local);
    q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    q.ParamByName(QStringLiteral("DATA")).SetAsDateTime(fData->AsDateTime());
    q.Open();
    unitario = notaItensNumero(q, "CUSGER");
  }
  const double qtd = notaItensNumero(item, "QTDNEG");
  SetaVariavel(QStringLiteral("tcus01"), FormataNumeroLargura(notaItensMascaraCusto(), unitario * qtd));
  notaItensSoma(Acumulados.CustoTotal, num::Decimal::De(unitario) * num::Decimal::De(qtd));
  return unitario;
}

// Works out the sale price, cost, suggested price and margins of a purchase item and prints them.
// For documents that are neither "C" nor "O" the values stay 0 but the variables are still
// written, and CustoItem is not called from here, so such documents add nothing to the cost
// accumulator. TGFPRO must hold the item's own product, as the margin and the group come from it.
void TfrmFuncoesImpressao::CarregaPrecosItem() {
  // CarregaItem points ItemAtual at the row set it is printing. Called outside it, the method
  // falls back to the item query of the document.
  db::DataSet& item = ItemAtual ? *ItemAtual : *ConsultaItens();
  const QString tipMov = notaItensTexto(*TGFCAB, "TIPMOV").trimmed();
  const bool compra = tipMov == QLatin1String("C") || tipMov == QLatin1String("O");
  double venda = 0, custo = 0, icmsInterno = 0, sugerido = 0, margemReal = 0, taxaFinanceira = 0;
  if (compra) {
    TDmEst& est = RegistroDmEst::Instancia();
    const qint64 codProd = notaItensInteiro(item, "CODPROD");
    const TDateTime hoje = dm_.DataServidor();
    // The sale price in the default price table in force today.
    if (const std::optional<int> nuTab = est.VersaoTabelaPreco(0, hoje))
      venda = est.ObtemPreco(*nuTab, static_cast<int>(codProd), notaItensTexto(item, "CONTROLE"), hoje,
                             static_cast<int>(notaItensInteiro(item, "CODLOCALORIG")));
    custo = CustoItem();
    // The internal ICMS of the product in the company's state and city.
    const qint64 codEmp = notaItensInteiro(*TGFCAB, "CODEMP");
    db::Query cid(nullptr, &dm_.dba);
    cid.SQL = QStringList{QStringLiteral("SELECT EMP.CODCID, CID.UF FROM TSIEMP EMP"),
                          QStringLiteral("LEFT JOIN TSICID CID ON CID.CODCID = EMP.CODCID"),
                          QStringLiteral("WHERE EMP.CODEMP = :CODEMP")};
    cid.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    cid.Open();
    // A company that isn't found leaves the internal rate at 0. A company without a city still
    // gives a row because of the left join, with an empty state and city 0.
    if (!cid.IsEmpty()) {
      const QList<TDmEst::TAliquotaInterna> aliquotas =
          est.AbreAliquotaInterna(notaItensTexto(cid, "UF"), static_cast<int>(codProd),
                                  static_cast<int>(notaItensInteiro(cid, "CODCID")),
                                  static_cast<int>(notaItensInteiro(*TGFPRO, "CODGRUPOPROD")));
      // The reduced base is folded into the rate: a rate of 18 with a base reduction of 20 gives
      // 0.8 * 18 = 14.4. Of the rates returned, the first one counts.
      if (!aliquotas.isEmpty()) icmsInterno = (1 - aliquotas.first().RedBase / 100) * aliquotas.first().Aliq;
    }
    const double margem = notaItensNumero(*TGFPRO, "MARGLUCRO");
    const double percCustoFixo = dm_.ParamDecimal(QStringLiteral("PERCCUSFIXO"));
    // A percentage turned into a multiplier: 2 gives 1.02. It raises the suggested price and,
    // further down, is taken out of the sale price before the margin is measured.
    const double fatorFinanceiro = dm_.ParamDecimal(QStringLiteral("TAXAFINCPA")) / 100 + 1;
    // Margin, fixed cost and ICMS are percentages of the sale price, so the cost is divided by
    // what is left of it. With a margin of 30, fixed cost 5 and ICMS 15, the divisor is 0.50: a
    // cost of 50 gives 100, or 102.00 after a financial factor of 1.02. An item with a
    // substitution value leaves ICMS out: 50 / 0.65 * 1.02 = 78.46.
    const double divisor = notaItensNumero(item, "VLRSUBST") > 0
                               ? 1 - (margem + percCustoFixo) / 100
                               : 1 - (margem + percCustoFixo + icmsInterno) / 100;
    // The three percentages can add up to exactly 100, which leaves nothing to divide by; the
    // suggested price is then 0.
    sugerido = divisor != 0 ? Arredonda(custo / divisor * fatorFinanceiro, 2) : 0.0;
    // The same reckoning backwards, from the price in force. A sale price of 102 with factor 1.02
    // is 100; a cost of 50 leaves 50 percent, and taking off ICMS 15 and fixed cost 5 gives a
    // margin of 30. Without a sale price the result is 0.
    margemReal =
        venda != 0 ? Arredonda((1 - custo / (venda / fatorFinanceiro)) * 100 - (icmsInterno + percCustoFixo), 2) : 0.0;
    // The rate is taken per 30 units of the average term: a term of 45 with TAXAJURO at 2 gives 3.
    taxaFinanceira = RegistroDmEst::Instancia().PrazoMedio(notaItensInteiro(*TGFCAB, "NUNOTA")) * dm_.ParamDecimal(QStringLiteral("TAXAJURO")) / 30;
  }
  SetaVariavel(QStringLiteral("vtab01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), venda));
  SetaVariavel(QStringLiteral("vsug01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), sugerido));
  SetaVariavel(QStringLiteral("vlur01"), FormataNumeroLargura(QStringLiteral("###0.00"), margemReal));
  SetaVariavel(QStringLiteral("vcus01"), FormataNumeroLargura(notaItensMascaraCusto(), custo));
  SetaVariavel(QStringLiteral("taxfin"), FormataNumeroLargura(QStringLiteral("##0.00"), taxaFinanceira));
  SetaVariavel(QStringLiteral("icmsai"), FormataNumeroLargura(QStringLiteral("##0.00"), icmsInterno));
  // How far the price in force lies below the suggested one: 90 against 100 gives 10.00, and a
  // price above it gives a negative figure. Without a positive suggested price six blanks fill the
  // width of the mask.
  SetaVariavel(QStringLiteral("vtas01"), sugerido > 0
                                             ? FormataNumeroLargura(QStringLiteral("##0.00"), (1 - venda / sugerido) * 100)
                                             : notaItensBrancos(6));
}

namespace {
// The item's ICMS rate: AliqICMS, else the value over the base as a
// percentage with two decimals, 0 without a base.
double notaItensAliquota(db::DataSet& item) {
  const double aliq = notaItensNumero(item, "ALIQICMS");
  if (aliq != 0) return aliq;
  const double base = notaItensNumero(item, "BASEICMS");
  if (base == 0) return 0;
  // 21.60 over a base of 120 gives 18.00. The rounding also matters later: CarregaItem compares
  // rates for equality when it groups items, and unrounded quotients would split one rate over
  // several slots.
  return Arredonda(notaItensNumero(item, "VLRICMS") / base * 100, 2);
}
}  // namespace

// A plain search in the upper-cased template text, so the name has to be given in upper case and
// is also found inside a longer word. CarregaItem uses it to avoid queries whose result the
// template doesn't print; a variable loaded behind such a test stays unset when the name isn't
// found.
bool TfrmFuncoesImpressao::ModeloUsa(const char* nome) const {
  return ModeloNotaMaiusculo.contains(QLatin1String(nome));
}

// Loads the variables of one printed item and adds the item to the note accumulators and ICMS
// slots. It relies on TGFCAB holding the note. Because of the accumulators it must run once per
// printed item: a repeated call would print the same values but count weight, quantity and amounts
// twice. itemExcluido marks a cancelled item, whose value counts as 0.
void TfrmFuncoesImpressao::CarregaItem(db::DataSet& itens, bool itemExcluido) {
  // Sets ItemAtual back to null when CarregaItem ends, also when a query throws halfway. Without
  // it CustoItem and CarregaPrecosItem could later read through a pointer to a row set that no
  // longer exists.
  struct ItemAtualGuarda {
    db::DataSet*& p;
    ~ItemAtualGuarda() { p = nullptr; }
  } guarda{ItemAtual};
  ItemAtual = &itens;
  // The row moved: product, IPI class, location and unit of this item.
  TGFITEAfterScroll(itens);

  const qint64 nuNota = notaItensInteiro(itens, "NUNOTA");
  const qint64 sequencia = notaItensInteiro(itens, "SEQUENCIA");
  const QString tipMov = notaItensTexto(*TGFCAB, "TIPMOV").trimmed();

  // Executor data: the item's seller and executor.
  if (ModeloUsa("EXECUT")) {
    CarregaVendedor(static_cast<int>(notaItensInteiro(itens, "CODVEND")));
    CarregaExecutante(static_cast<int>(notaItensInteiro(itens, "CODEXEC")));
  }

  const double qtdNeg = notaItensNumero(itens, "QTDNEG");
  const double vlrUnit = notaItensNumero(itens, "VLRUNIT");
  const double vlrTot = notaItensNumero(itens, "VLRTOT");
  // From here on valorItem is the amount that counts, in the share, the discounts and the
  // accumulators. vlrTot keeps the original amount, which vtot01 still prints for a cancelled
  // item.
  const double valorItem = itemExcluido ? 0.0 : vlrTot;
  const double baseIpi = notaItensNumero(itens, "BASEIPI");
  const double vlrIpi = notaItensNumero(itens, "VLRIPI");
  // The IPI percentage is derived from the amounts: 10 over a base of 200 gives 5.00. An item
  // without an IPI base shows 0.
  const double percIpi = baseIpi != 0 ? Arredonda(vlrIpi / baseIpi * 100, 2) : 0.0;
  const double vlrDesc = notaItensNumero(itens, "VLRDESC");
  const double vlrSubst = notaItensNumero(itens, "VLRSUBST");
  // Decided by the substitution base, not by the value charged. The flag controls the notice in
  // obssub, the asterisk before the name and the ICMS slot the item goes to.
  const bool substituicao = notaItensNumero(itens, "BASESUBSTIT") != 0;
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  // The weights are read before another product may be opened for the names, so they belong to the
  // item's own product.
  const double pesoLiq = notaItensNumero(*TGFPRO, "PESOLIQ");
  const double pesoBruto = notaItensNumero(*TGFPRO, "PESOBRUTO");

  if (substituicao) SetaVariavel(QStringLiteral("obssub"), QStringLiteral("* Produtos com SUBSTITUIÇÃO TRIBUTÁRIA"));

  // Share of the item in the note.
  const double totalNota = notaItensNumero(*TGFCAB, "VLRNOTA") + notaItensNumero(*TGFCAB, "VLRDESCTOT");
  SetaVariavel(QStringLiteral("vpno01"),
               totalNota != 0 ? FormataNumeroLargura(QStringLiteral("##.##"),
                                                     Arredonda((valorItem + vlrIpi + vlrSubst - vlrDesc) / totalNota * 100,
                                                               2)) +
                                    QLatin1Char('%')
                              : QStringLiteral("     %"));

  // Discount against the paid cost of the item.
  if (ModeloUsa("VPDG01")) {
    const QVariant indice =
        dm_.dba.SelectValue(QStringLiteral("SELECT INDITENS FROM VGFCAB WHERE NUNOTA = :NUNOTA"),
                            {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}});
    // VLRCUS is compared with what one unit of the item comes to, net of discount and scaled by
    // INDITENS. With a cost of 10, a net amount of 18, an index of 1 and a quantity of 2, the unit
    // comes to 9 and the result is 10 percent. A missing index, cost or quantity keeps the default
    // text.
    const double vlrCus = notaItensNumero(itens, "VLRCUS");
    QString texto = QStringLiteral(" 0.00 ");
    if (vlrCus != 0 && qtdNeg != 0 && indice.isValid() && !indice.isNull()) {
      const double perc = Arredonda(
          (vlrCus - (valorItem + vlrIpi + vlrSubst - vlrDesc) * indice.toDouble() / qtdNeg) / vlrCus * 100, 2);
      texto = FormataNumeroLargura(QStringLiteral("#0.00"), perc) +
              (perc == 0 ? QLatin1Char(' ') : QLatin1Char('%'));
    }
    SetaVariavel(QStringLiteral("vpdg01"), texto);
  }

  // A tinted paint prints with the names and data of its base or varnish.
  bool produtoTrocado = false;
  // Looks for another item of the same note that is linked to this one as its origin and whose
  // description starts with BASE or VERNIZ; the ordering puts the lowest sequence first. Its
  // product then takes the place of the item's own in TGFPRO until the names are printed.
  if (SuvinilNota) {
    const QVariant base = dm_.dba.SelectValue(
        QStringLiteral("SELECT ITE.CODPROD FROM TGFVAR VAR, TGFITE ITE, TGFPRO PRO "
                       "WHERE VAR.NUNOTA = :NUNOTA AND VAR.NUNOTAORIG = :NUNOTA "
                       "AND VAR.SEQUENCIAORIG = :SEQUENCIA AND VAR.SEQUENCIA <> VAR.SEQUENCIAORIG "
                       "AND ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA "
                       "AND PRO.CODPROD = ITE.CODPROD "
                       "AND (PRO.DESCRPROD LIKE 'BASE%' OR PRO.DESCRPROD LIKE 'VERNIZ%') "
                       "ORDER BY VAR.SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
    if (base.isValid() && !base.isNull()) {
      notaItensAbreProduto(*this, base.toLongLong());
      produtoTrocado = true;
    }
  }
  if (itemExcluido) {
    // A cancelled item keeps its product in the cancelled-items table.
    const QVariant prod = dm_.dba.SelectValue(
        QStringLiteral("SELECT CODPROD FROM TGFITE_EXC WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
    if (prod.isValid() && !prod.isNull()) notaItensAbreProduto(*this, prod.toLongLong());
  }
  // This refers to the query, not to a row: after each reopening of TGFPRO, pro reads the new
  // product. The names below may thus come from a swapped product, while the same reference reads
  // the item's own one further down.
  db::DataSet& pro = *TGFPRO;

  // Names.
  const QString descr = notaItensTexto(pro, "DESCRPROD");
  // The mark that ties the item to the substitution notice in obssub. It goes before the
  // description in the name variables.
  const QString estrela = substituicao ? QStringLiteral("*") : QString();
  SetaVariavel(QStringLiteral("vnol01"),
               notaItensEsq(estrela + descr + QLatin1Char(' ') + notaItensTexto(pro, "LOCALIZACAO"), 50));
  // A negative quantity is printed as a return, with the prefix between the asterisk and the
  // description. The finished name is used again below, where the alternative unit is appended to
  // it.
  QString nome = estrela + (qtdNeg < 0 ? QStringLiteral("DEVOLUÇÃO ") : QString()) + descr;
  if (itemExcluido) nome += QStringLiteral(" *** CANCELADO *** ");
  SetaVariavel(QStringLiteral("vnom01"), notaItensEsq(nome, 36));
  SetaVariavel(QStringLiteral("vnoc01"), notaItensEsq(nome, 30));

  // Product data.
  SetaVariavel(QStringLiteral("vgru01"), notaItensEsq(notaItensTexto(*TGFGRU, "DESCRGRUPOPROD"), 30));
  SetaVariavel(QStringLiteral("vmar01"), notaItensEsq(notaItensTexto(pro, "MARCA"), 10));
  SetaVariavel(QStringLiteral("vcpl01"), notaItensEsq(notaItensTexto(pro, "COMPLDESC"), 40));
  SetaVariavel(QStringLiteral("vref01"), notaItensEsq(notaItensTexto(pro, "REFERENCIA"), 15));
  SetaVariavel(QStringLiteral("vloc01"), notaItensEsq(notaItensTexto(pro, "LOCALIZACAO"), 15));
  // Ends the swap. The code below reads the decimals, default unit, tax origin, margin and
  // packaging from TGFPRO, and these must be those of the product sold, not of the base or varnish
  // that lent its name.
  if (produtoTrocado) notaItensAbreProduto(*this, codProd);

  // Stock row: bar code and validity.
  if (ModeloUsa("VBAR01") || ModeloUsa("VDVL01") || ModeloUsa("TGFEST.")) {
    TGFEST->Close();
    TGFEST->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(notaItensInteiro(itens, "CODEMP"));
    TGFEST->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    TGFEST->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(notaItensInteiro(itens, "CODLOCALORIG"));
    const QString controle = notaItensTexto(itens, "CONTROLE");
    // The stock query compares the batch with "=" alone, so an item without a batch must ask for
    // the single space; an empty text is not the same key.
    TGFEST->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle.isEmpty() ? QStringLiteral(" ") : controle);
    TGFEST->Open();
    SetaVariavel(QStringLiteral("vbar01"), notaItensEsq(notaItensTexto(*TGFEST, "CODBARRA"), 25));
    const db::Field* dtVal = TGFEST->IsEmpty() ? nullptr : TGFEST->FindField(QStringLiteral("DTVAL"));
    SetaVariavel(QStringLiteral("vdvl01"), dtVal && !dtVal->IsNull()
                                               ? os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), dtVal->AsDateTime())
                                               : QString());
  }

  // Serial numbers of products controlled by serial.
  QString series;
  if (notaItensTexto(pro, "TIPCONTEST") == QLatin1String("E")) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT SERIE FROM TGFSER WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        QStringLiteral("ORDER BY SERIE")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    q.Open();
    // Each number is followed by a comma and the last comma is cut off afterwards: A1 and A2 give
    // " SERIE:A1,A2". A list over 160 characters is cut to 157 plus three points, which makes 160
    // again.
    for (; !q.Eof(); q.Next()) series += notaItensTexto(q, "SERIE").trimmed() + QLatin1Char(',');
    if (!series.isEmpty()) {
      series = QStringLiteral(" SERIE:") + series.left(series.size() - 1);
      if (series.size() > 160) series = series.left(157) + QStringLiteral("...");
    }
  }
  SetaVariavel(QStringLiteral("vser01"), notaItensEsq(series, 84));

  // Codes and locations.
  const QString cod = QString::number(codProd);
  SetaVariavel(QStringLiteral("vcod01"), notaItensFormaCodigo(codProd));
  SetaVariavel(QStringLiteral("vcpr01"), FormataNumeroLargura(QStringLiteral("#####"), codProd));
  SetaVariavel(QStringLiteral("vcd001"), notaItensDir(cod, 5));
  SetaVariavel(QStringLiteral("vcd501"), notaItensDir(cod, 5));
  SetaVariavel(QStringLiteral("vcd601"), notaItensDir(cod, 6));
  SetaVariavel(QStringLiteral("vcd701"), notaItensDir(cod, 7));
  SetaVariavel(QStringLiteral("vcon01"), notaItensEsq(notaItensTexto(itens, "CONTROLE"), 11));
  const qint64 local = notaItensInteiro(itens, "CODLOCALORIG");
  SetaVariavel(QStringLiteral("varc01"), notaItensDir(QString::number(local), 3));
  SetaVariavel(QStringLiteral("vard01"),
               local == 0 ? notaItensBrancos(36) : notaItensEsq(notaItensTexto(*TGFLOC, "DESCRLOCAL"), 36));
  // Values for documents that are not transfers, and for a transfer whose item isn't found. They
  // have the widths of the real ones, so the columns stay in place.
  SetaVariavel(QStringLiteral("vldc01"), QStringLiteral("000"));
  SetaVariavel(QStringLiteral("vldd01"), notaItensBrancos(36));
  SetaVariavel(QStringLiteral("vcde01"), notaItensBrancos(11));
  if (tipMov == QLatin1String("T")) {
    // The transfer's destination line: the same item read again.
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT I.CODLOCALORIG, I.CONTROLE, L.DESCRLOCAL FROM TGFITE I"),
                        QStringLiteral("LEFT JOIN TGFLOC L ON L.CODLOCAL = I.CODLOCALORIG"),
                        QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA = :SEQUENCIA")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    q.Open();
    if (!q.IsEmpty()) {
      const qint64 destino = notaItensInteiro(q, "CODLOCALORIG");
      SetaVariavel(QStringLiteral("vldc01"), notaItensDir(QString::number(destino), 3));
      SetaVariavel(QStringLiteral("vldd01"), destino == 0 ? notaItensBrancos(36)
                                                          : notaItensEsq(notaItensTexto(q, "DESCRLOCAL"), 36));
      SetaVariavel(QStringLiteral("vcde01"), notaItensEsq(notaItensTexto(q, "CONTROLE"), 11));
    }
  }

  // Units.
  const bool temUnidadeAlt = TGFVOA->Active() && !TGFVOA->IsEmpty();
  QString nomeUnidade = nome;
  if (temUnidadeAlt) {
    const QString qtdAlt = os::FormatFloat(QStringLiteral("0.######"), notaItensNumero(*TGFVOA, "QUANTIDADE"));
    // Shows the relation between the units behind the name: a factor of 12 gives " X 12" with the
    // code "M" and " / 12" with another code. Up to six decimals are printed, and trailing zeros
    // are dropped.
    nomeUnidade += (notaItensTexto(*TGFVOA, "DIVIDEMULTIPLICA") != QLatin1String("M") ? QStringLiteral(" / ")
                                                                                        : QStringLiteral(" X ")) +
                   qtdAlt;
  }
  SetaVariavel(QStringLiteral("vnov01"), notaItensEsq(nomeUnidade, 45));
  const QString codVol = notaItensTexto(itens, "CODVOL");
  TGFVOL->Close();
  TGFVOL->ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
  TGFVOL->Open();
  SetaVariavel(QStringLiteral("vvod01"), notaItensEsq(notaItensTexto(*TGFVOL, "DESCRVOL"), 15));
  SetaVariavel(QStringLiteral("vvol01"), notaItensEsq(codVol, 2));
  SetaVariavel(QStringLiteral("vvoa01"), notaItensEsq(notaItensTexto(pro, "CODVOL"), 2));

  // The conversion works on copies. qtdNeg and vlrUnit keep the figures in the item's own unit,
  // which vqtd01, vvlr01 and the amounts below still need; variables such as vqta01 and vvla01
  // show the converted ones.
  double qtdConv = qtdNeg, vlrConv = vlrUnit;
  ConverteUnidade(qtdConv, vlrConv);
  auto qtd = [this](double v, int largura) {
    return notaItensDir(FormataValorLargura(Param.MascaraQtd, largura, QLatin1Char('S'), v), largura);
  };
  SetaVariavel(QStringLiteral("vqta01"), qtd(qtdConv, 10));
  SetaVariavel(QStringLiteral("vqt601"), notaItensDir(FormataNumeroLargura(QStringLiteral("###,##0.000000"), qtdConv), 14));
  SetaVariavel(QStringLiteral("vvla01"), FormataNumeroLargura(QStringLiteral("###,##0.00"), vlrConv));
  const int decVlr = static_cast<int>(notaItensInteiro(pro, "DECVLR"));
  // The decimals follow the product, and the mask is cut from the left to ten characters so that
  // the column doesn't grow: 3 decimals give "##,##0.000", two places fewer before the point than
  // the uncut mask.
  const QString mascaraVlx = decVlr < 1 ? QStringLiteral("###,##0.00")
                                        : (QStringLiteral("####,##0.") + QString(decVlr, QLatin1Char('0'))).right(10);
  SetaVariavel(QStringLiteral("vvlx01"), FormataNumeroLargura(mascaraVlx, vlrConv));
  const double qtdVol = notaItensNumero(*TGFCAB, "QTDVOL");
  // The quantity per volume of the note: 100 in 4 volumes gives 25. A note without volumes prints
  // the whole quantity instead of dividing by zero.
  SetaVariavel(QStringLiteral("vqtdd01"), qtd(qtdVol != 0 ? qtdNeg / qtdVol : qtdNeg, 10));
  SetaVariavel(QStringLiteral("vqtd01"), qtd(qtdNeg, 10));
  // Written out in words from the converted quantity with two decimals. The sign is dropped, as a
  // return has a negative quantity.
  SetaVariavel(QStringLiteral("vqtEx01"),
               NumeroPorExtenso(os::FormatFloat(QStringLiteral("#######0.00"), std::fabs(qtdConv))));
  SetaVariavel(QStringLiteral("vqtm01"), qtd(qtdNeg, 6));

  // Discounts and prices.
  const bool comDesconto = vlrDesc != 0 && valorItem != 0;
  const double percDesc = comDesconto ? Arredonda(vlrDesc / valorItem * 100, 2) : 0.0;
  SetaVariavel(QStringLiteral("vdes01"),
               FormataNumeroLargura(QStringLiteral("#0.00"), comDesconto ? percDesc : 0.0));
  SetaVariavel(QStringLiteral("vpde01"), comDesconto
                                             ? FormataNumeroLargura(QStringLiteral("##.##"), percDesc) + QLatin1Char('%')
                                             : QStringLiteral("     %"));
  SetaVariavel(QStringLiteral("vvlr01"),
               notaItensDir(FormataValorLargura(Param.MascaraValor, 14, QLatin1Char('S'), vlrUnit), 14));
  // Net price in the item's own unit, worked back from the amounts: a value of 100 less a discount
  // of 10 over 4 units gives 22.50. The three variables differ in decimals alone.
  const double liquidoUnit = qtdNeg != 0 ? (valorItem - vlrDesc) / qtdNeg : 0.0;
  SetaVariavel(QStringLiteral("vvld01"), FormataNumeroLargura(QStringLiteral("###,###,##0.00"), liquidoUnit));
  SetaVariavel(QStringLiteral("vvl301"), FormataNumeroLargura(QStringLiteral("###,###,##0.000"), liquidoUnit));
  SetaVariavel(QStringLiteral("vvl401"), FormataNumeroLargura(QStringLiteral("###,###,##0.0000"), liquidoUnit));
  // Net price in the alternative unit: a converted price of 5.00 with a discount of 12 over 24
  // units gives 4.50. The quantity is tested after conversion because rounding to the product's
  // decimals can bring a small one down to 0.
  const double liquidoConv = vlrConv - (vlrDesc != 0 && qtdConv != 0 ? vlrDesc / qtdConv : 0.0);
  SetaVariavel(QStringLiteral("vvlda01"), FormataNumeroLargura(QStringLiteral("###,###,##0.00"), liquidoConv));
  SetaVariavel(QStringLiteral("vvl3a01"), FormataNumeroLargura(QStringLiteral("###,###,##0.000"), liquidoConv));
  SetaVariavel(QStringLiteral("vvl4a01"), FormataNumeroLargura(QStringLiteral("###,###,##0.0000"), liquidoConv));
  SetaVariavel(QStringLiteral("vtot01"),
               notaItensDir(FormataValorLargura(Param.MascaraValor, 16, QLatin1Char('S'), vlrTot), 16));
  // For a cancelled item this prints 0, although vtot01 just above keeps the original total.
  SetaVariavel(QStringLiteral("vtod01"), notaItensDir(FormataValorLargura(Param.MascaraValor, 16, QLatin1Char('S'),
                                                                          itemExcluido ? 0.0 : vlrTot - vlrDesc),
                                                      16));
  SetaVariavel(QStringLiteral("vvde01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), vlrDesc));

  // IPI.
  SetaVariavel(QStringLiteral("vpip01"), FormataNumeroLargura(QStringLiteral("#0.00"), percIpi));
  // The percentage without decimals for narrow columns. Three blanks replace a zero rate and take
  // the room of two digits and the sign.
  SetaVariavel(QStringLiteral("vpii01"), percIpi != 0 ? FormataNumeroLargura(QStringLiteral("##"), percIpi) +
                                                             QLatin1Char('%')
                                                       : notaItensBrancos(3));
  SetaVariavel(QStringLiteral("vcip01"), notaItensDir(notaItensTexto(*TGFIPI, "CODIPI"), 3));
  const QString codFisIpi = notaItensTexto(*TGFIPI, "CODFISIPI");
  SetaVariavel(QStringLiteral("vcfi01"), FormataTextoMascara(QStringLiteral("   aa\\.aa\\.aa\\.aaa;0;"), codFisIpi));
  SetaVariavel(QStringLiteral("vcf201"), codFisIpi);
  SetaVariavel(QStringLiteral("vpif01"),
               PreencheEsquerda(QString::number(notaItensInteiro(*TGFIPI, "PERCENTUAL")), 2, QLatin1Char('0')) +
                   QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vipi01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), vlrIpi));
  // The tax code is filled to two digits and placed behind the product's origin: origin 0 with
  // code 20 gives "0.20" in vcti01 and "020" in vct201, and code 0 becomes "00".
  const qint64 codTribNum = notaItensInteiro(itens, "CODTRIB");
  const QString codTrib = PreencheEsquerda(QString::number(codTribNum), 2, QLatin1Char('0'));
  const QString origem = notaItensTexto(pro, "ORIGPROD");
  SetaVariavel(QStringLiteral("vcti01"), origem + QLatin1Char('.') + codTrib);
  SetaVariavel(QStringLiteral("vct201"), origem + codTrib);

  // ICMS rate, printed with its decimals.
  const double aliquota = notaItensAliquota(itens);
  // The three variables show one rate in different masks. The unformatted value is used again
  // below to choose the ICMS slot.
  SetaVariavel(QStringLiteral("vicm01"), FormataNumeroLargura(QStringLiteral("#0.00"), aliquota) + QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vicm11"), FormataNumeroLargura(QStringLiteral("#0.0"), aliquota) + QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vicm21"), FormataNumeroLargura(QStringLiteral("#0.00"), aliquota) + QLatin1Char('%'));
  SetaVariavel(QStringLiteral("vqte01"),
               FormataNumeroLargura(QStringLiteral("#####0.000"), notaItensNumero(itens, "QTDENTREGUE")));
  if (ModeloUsa("VQTC01")) {
    // The quantity conferred of this item in every conference.
    const QVariant conferida = dm_.dba.SelectValue(
        QStringLiteral("SELECT SUM(QTD) FROM TGFCOI WHERE NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA"),
        {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
    SetaVariavel(QStringLiteral("vqtc01"),
                 FormataNumeroLargura(QStringLiteral("#####0.000"),
                                      conferida.isValid() && !conferida.isNull() ? conferida.toDouble() : 0.0));
  }
  // The fixed-cost percentage of purchase documents.
  SetaVariavel(QStringLiteral("cusfix"),
               FormataNumeroLargura(QStringLiteral("##0.00"),
                                    tipMov == QLatin1String("C") || tipMov == QLatin1String("O")
                                        ? dm_.ParamDecimal(QStringLiteral("PERCCUSFIXO"))
                                        : 0.0));
  SetaVariavel(QStringLiteral("vluc01"), FormataNumeroLargura(QStringLiteral("##0.00"), notaItensNumero(pro, "MARGLUCRO")));

  // Note accumulators.
  Acumulados.PesoLiquido += pesoLiq * qtdNeg;
  Acumulados.PesoBruto += pesoBruto * qtdNeg;
  Acumulados.QtdConvertida += qtdConv;
  ++Acumulados.QtdItens;
  // Each amount is brought to two decimals before it is added, so the note totals are sums of
  // whole cents and carry no hidden fractions from one item to the next.
  const num::Decimal totalItem = num::Decimal::De(valorItem).Arredonda(2);
  const num::Decimal liquidoItem = (num::Decimal::De(valorItem) - num::Decimal::De(vlrDesc)).Arredonda(2);
  // Services and goods are kept in separate totals, each gross and net of discount. An item
  // belongs to one pair or the other, so the two together cover the whole note.
  if (notaItensTexto(itens, "USOPROD") == QLatin1String("S")) {
    notaItensSoma(Acumulados.TotalServicos, totalItem);
    notaItensSoma(Acumulados.LiquidoServicos, liquidoItem);
  } else {
    notaItensSoma(Acumulados.TotalProdutos, totalItem);
    notaItensSoma(Acumulados.LiquidoProdutos, liquidoItem);
  }
  // The net unit price is rounded first and then multiplied, which can differ from the item's net
  // amount: 10.00 less a discount of 1 over 3 units is 9.67, and times 3 gives 29.01, not 29.00.
  // Items without a quantity are left out, as the discount can't be spread over them.
  if (qtdNeg != 0)
    notaItensSoma(Acumulados.TotalItensSemSubst,
                  num::Decimal::De(Arredonda(vlrUnit - vlrDesc / qtdNeg - vlrSubst / qtdNeg, 2) * qtdNeg).Arredonda(2));
  // What the item-kind observations of the totals look for.
  if (codTribNum == 20 || codTribNum == 70 || codTribNum == 2 || codTribNum == 7) Acumulados.TemReducaoBase = true;
  // The flag is tested first: once an item has raised it, the service isn't asked again for the
  // rest of the note.
  if (!Acumulados.TemSubstituicaoC &&
      ImpostosProdutoEmpresa().TipoSubstProduto(static_cast<int>(notaItensInteiro(*TGFCAB, "CODEMP")),
                                                static_cast<int>(codProd)) == QLatin1String("C"))
    Acumulados.TemSubstituicaoC = true;
  // The count includes the current item, so at each line qtdite holds the number of that item and
  // at the last one the number of items printed.
  SetaVariavel(QStringLiteral("qtdite"), FormataNumeroLargura(QStringLiteral("###"), Acumulados.QtdItens));

  // ICMS rate slots: the item joins the slot of its rate and flag, else the
  // first free slot (rate 0), else a new one, so every distinct rate has one.
  const bool calculaIcms = !(TGFTOP && TGFTOP->Active() && notaItensTexto(*TGFTOP, "CALCICMS") == QLatin1String("A"));
  if (calculaIcms) {
    const double base = notaItensNumero(itens, "BASEICMS");
    const double valor = notaItensNumero(itens, "VLRICMS");
    TFaixaICMS* faixa = nullptr;
    // Rate and substitution flag must both match, so 18 percent with substitution and 18 percent
    // without it are kept apart. The rates are compared exactly, which works because a derived
    // rate has been rounded to two decimals.
    for (TFaixaICMS& f : FaixasICMS)
      if (f.Aliquota == aliquota && f.Substituicao == substituicao) {
        faixa = &f;
        break;
      }
    if (faixa) {
      notaItensSoma(faixa->Base, num::Decimal::De(base));
      notaItensSoma(faixa->Valor, num::Decimal::De(valor));
    } else {
      for (TFaixaICMS& f : FaixasICMS)
        if (f.Aliquota == 0) {
          faixa = &f;
          break;
        }
      if (!faixa) {
        // The pointer is taken after the append, because growing the list can move its elements
        // and leave an earlier pointer dangling.
        FaixasICMS.append(TFaixaICMS());
        faixa = &FaixasICMS.last();
      }
      faixa->Aliquota = aliquota;
      faixa->Substituicao = substituicao;
      faixa->Base = base;
      faixa->Valor = valor;
    }
  }

  // CFOP, weights and packaging.
  SetaVariavel(QStringLiteral("vcfo01"), notaItensFormaCFOP(notaItensInteiro(itens, "CODCFO")));
  // The first three are weights of the whole line, unit weight times quantity; vpl501 and vpb501
  // are the weights of one unit.
  SetaVariavel(QStringLiteral("vpes01"), FormataNumeroLargura(QStringLiteral("###,##0.00"), pesoLiq * qtdNeg));
  SetaVariavel(QStringLiteral("vpl401"), FormataNumeroLargura(QStringLiteral("#####0.0000"), pesoLiq * qtdNeg));
  SetaVariavel(QStringLiteral("vpb401"), FormataNumeroLargura(QStringLiteral("#####0.0000"), pesoBruto * qtdNeg));
  SetaVariavel(QStringLiteral("vpl501"), FormataNumeroLargura(QStringLiteral("###0.0"), pesoLiq));
  SetaVariavel(QStringLiteral("vpb501"), FormataNumeroLargura(QStringLiteral("###0.0"), pesoBruto));
  SetaVariavel(QStringLiteral("vemb01"), notaItensDir(notaItensTexto(pro, "QTDEMB"), 3));

  // Observation lines: cut to the observation width, and as they are for
  // HTML templates; grouped items print none.
  for (int i = 1; i <= 12; ++i) SetaVariavel(QStringLiteral("obshtm%1").arg(i), QStringLiteral(" "));
  const bool agrupado = Agrupamento != TAgrupamentoItens::Nenhum;
  const db::Field* fObs = itens.FindField(QStringLiteral("OBSERVACAO"));
  // A row set without the column gives a null pointer, hence the test before the value is read.
  // Grouped items skip the block and keep the lines blank.
  if (!agrupado && fObs && !fObs->IsNull()) {
    // The two-character break comes first in the pattern, so that it is taken as one break and
    // doesn't leave an empty line between two lines of text.
    const QStringList linhas = fObs->AsString().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QuebraObservacao(linhas, QStringLiteral("obs"));
    // Here the numbers start at 0: an observation of three lines fills obshtm0 to obshtm2. Lines
    // after the thirteenth are left out.
    for (int i = 0; i < linhas.size() && i <= 12; ++i) SetaVariavel(QStringLiteral("obshtm%1").arg(i), linhas[i]);
  }

  // Prices and costs of purchase documents.
  CarregaPrecosItem();

  // The order the item came from.
  if (ModeloUsa("VPED01") && (tipMov == QLatin1String("V") || tipMov == QLatin1String("C"))) {
    // Links inside the same note are excluded, as they tie items to each other and not to an
    // order, and services are left out. If several origins exist, the lowest NUNOTAORIG comes
    // first. Number 1234 prints as "001234", and an item without an order gets six blanks.
    const QVariant pedido = dm_.dba.SelectValue(
        QStringLiteral("SELECT CAB.NUMNOTA FROM TGFVAR VAR, TGFCAB CAB, TGFITE ITE "
                       "WHERE VAR.NUNOTA = :NUNOTA AND VAR.SEQUENCIA = :SEQUENCIA "
                       "AND VAR.NUNOTAORIG <> VAR.NUNOTA "
                       "AND ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA AND ITE.USOPROD <> 'S' "
                       "AND CAB.NUNOTA = VAR.NUNOTAORIG "
                       "ORDER BY VAR.NUNOTAORIG"),
        {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
         {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
    SetaVariavel(QStringLiteral("vped01"),
                 pedido.isValid() && !pedido.isNull()
                     ? PreencheEsquerda(QString::number(pedido.toLongLong()), 6, QLatin1Char('0'))
                     : notaItensBrancos(6));
  }

  // Bonus discount.
  const double bonif = notaItensNumero(itens, "VLRDESCBONIF");
  SetaVariavel(QStringLiteral("vvbo01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), bonif));
  SetaVariavel(QStringLiteral("vdbo01"), FormataNumeroLargura(QStringLiteral("#####,##0.00"), bonif + vlrDesc));

  // The quantity of a conference sheet's line.
  SetaVariavel(QStringLiteral("vqtdconf01"),
               notaItensTemCampo(itens, "QTD__CONF") ? qtd(notaItensNumero(itens, "QTD__CONF"), 10)
                                                     : notaItensBrancos(10));

  // Lens data of an optical order's item.
  if (tipMov == QLatin1String("P")) CarregaLenteItem(static_cast<int>(codProd), notaItensTexto(itens, "CONTROLE"));

  // The partner's own code and description of the product.
  {
    // Searched by the note's partner and the item's product. Without a row both variables keep
    // what the reset gave them, so the reset must have run before this item.
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CODPROPARC, DESCRPROPARC FROM TGFPAP"),
                        QStringLiteral("WHERE CODPARC = :CODPARC AND CODPROD = :CODPROD")};
    q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(notaItensInteiro(*TGFCAB, "CODPARC"));
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    q.Open();
    if (!q.IsEmpty()) {
      SetaVariavel(QStringLiteral("codproparc"), notaItensEsq(notaItensTexto(q, "CODPROPARC"), 40));
      SetaVariavel(QStringLiteral("descrpropar"), notaItensEsq(notaItensTexto(q, "DESCRPROPARC"), 80));
    }
  }

  // Composition, group references and service codes.
  SetaVariavel(QStringLiteral("vncp01"), notaItensEsq(TextoComposicao(static_cast<int>(codProd)), 50));
  SetaVariavel(QStringLiteral("vnsb01"), notaItensEsq(ReferenciasGrupo(static_cast<int>(codProd)), 15));
  SetaVariavel(QStringLiteral("codtribmuniss01"), notaItensTexto(pro, "CODTRIBMUNISS"));
  SetaVariavel(QStringLiteral("codlst"), notaItensTexto(pro, "CODLST"));

  // Fixed assets moved by the item.
  const QString atualBem = TGFTOP && TGFTOP->Active() ? notaItensTexto(*TGFTOP, "ATUALBEM").trimmed() : QString();
  // The text is tested for being empty before its first character is read, since at(0) requires
  // one. The operation type decides by that first letter alone, and the item must itself be of use
  // "I".
  if (notaItensTexto(itens, "USOPROD") == QLatin1String("I") && !atualBem.isEmpty() &&
      QStringLiteral("BCDEFT").contains(atualBem.at(0))) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CODBEM FROM TCIIBE"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
                        QStringLiteral("ORDER BY CODBEM")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    q.Open();
    QStringList bens;
    for (; !q.Eof(); q.Next()) bens << notaItensTexto(q, "CODBEM");
    // The codes are joined into one text, 12 and 15 giving "12/ 15". An item without assets writes
    // an empty text.
    SetaVariavel(QStringLiteral("bensitem01"), bens.join(QStringLiteral("/ ")));
  }
}

// Loads the smaller set of variables of a quotation item. Names, codes, location and unit follow
// the note item's layout, but no accumulator or ICMS slot is touched, so calling it again has no
// effect on totals. The lookups must be moved first, as the product, location and unit conversion
// read from them.
void TfrmFuncoesImpressao::CarregaItemCotacao(db::DataSet& itens) {
  TGFITCAfterScroll(itens);
  const qint64 codProd = notaItensInteiro(itens, "CODPROD");
  db::DataSet& pro = *TGFPRO;
  SetaVariavel(QStringLiteral("vnom01"), notaItensEsq(notaItensTexto(pro, "DESCRPROD"), 36));
  const QString codVol = notaItensTexto(itens, "CODVOL");
  TGFVOL->Close();
  TGFVOL->ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
  TGFVOL->Open();
  SetaVariavel(QStringLiteral("vvol01"), notaItensEsq(codVol, 2));
  SetaVariavel(QStringLiteral("vvod01"), notaItensEsq(notaItensTexto(*TGFVOL, "DESCRVOL"), 15));
  const double cotada = notaItensNumero(itens, "QTDCOTADA");
  SetaVariavel(QStringLiteral("qtdcot"), notaItensDir(notaItensTexto(itens, "QTDCOTADA"), 5));
  SetaVariavel(QStringLiteral("vcod01"), notaItensFormaCodigo(codProd));
  SetaVariavel(QStringLiteral("vcpr01"), FormataNumeroLargura(QStringLiteral("#####"), codProd));
  SetaVariavel(QStringLiteral("vref01"), notaItensEsq(notaItensTexto(pro, "REFERENCIA"), 15));
  SetaVariavel(QStringLiteral("vcon01"), notaItensEsq(notaItensTexto(itens, "CONTROLE"), 11));
  const qint64 local = notaItensInteiro(itens, "CODLOCAL");
  SetaVariavel(QStringLiteral("varc01"), notaItensDir(QString::number(local), 3));
  SetaVariavel(QStringLiteral("vard01"),
               local == 0 ? notaItensBrancos(36) : notaItensEsq(notaItensTexto(*TGFLOC, "DESCRLOCAL"), 36));
  SetaVariavel(QStringLiteral("obs01"), notaItensEsq(notaItensTexto(itens, "OBS"), LarguraObservacao));
  SetaVariavel(QStringLiteral("vvoa01"), notaItensEsq(notaItensTexto(pro, "CODVOL"), 2));
  // The conversion needs a price argument, but none is printed here; 0 stays 0 through the
  // conversion, and just the quantity is used.
  double qtdConv = cotada, vlrConv = 0;
  ConverteUnidade(qtdConv, vlrConv);
  SetaVariavel(QStringLiteral("vqta01"),
               notaItensDir(FormataValorLargura(Param.MascaraQtd, 10, QLatin1Char('S'), qtdConv), 10));
  SetaVariavel(QStringLiteral("vqt601"), notaItensDir(FormataNumeroLargura(QStringLiteral("###,##0.000000"), qtdConv), 14));
}

// Lists the IPI classes of the note's products in two layouts: four entries on each 60-column
// line, and, when TAMCLAS is above 13, lines filled up to that width. Both are built from the same
// entries, and both sets of variables are blanked first so that unused lines print empty.
void TfrmFuncoesImpressao::CarregaClassificacao() {
  for (int n = 1; n <= 4; ++n) SetaVariavel(QStringLiteral("vclas%1").arg(n), notaItensBrancos(60));
  const int tamClas = static_cast<int>(dm_.ParamInteiro(QStringLiteral("TAMCLAS")));
  const bool empacota = tamClas > 13;
  // The width is part of the variable's name: with a width of 80 the first line is vclas801. A
  // template therefore has to use names that agree with the configured width.
  auto nomeEmpacotado = [tamClas](int n) { return QStringLiteral("vclas%1%2").arg(tamClas).arg(n); };
  if (empacota)
    for (int n = 1; n <= 9; ++n) SetaVariavel(nomeEmpacotado(n), notaItensBrancos(tamClas));

  db::Query q(nullptr, &dm_.dba);
  // DISTINCT gives one entry per class however many items share it. Items with a sequence of 0 or
  // less and products without a class are left out.
  q.SQL = QStringList{QStringLiteral("SELECT DISTINCT IPI.CODIPI, IPI.CODFISIPI"),
                      QStringLiteral("FROM TGFITE ITE, TGFPRO PRO, TGFIPI IPI"),
                      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND ITE.SEQUENCIA > 0"),
                      QStringLiteral("AND PRO.CODPROD = ITE.CODPROD"), QStringLiteral("AND PRO.CODIPI > 0"),
                      QStringLiteral("AND IPI.CODIPI = PRO.CODIPI"),
                      QStringLiteral("ORDER BY IPI.CODIPI, IPI.CODFISIPI")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(notaItensInteiro(*TGFCAB, "NUNOTA"));
  q.Open();
  QStringList entradas;
  // The blank at the end of an entry separates it from the next one, which is why the lines below
  // are joined without a separator.
  for (; !q.Eof(); q.Next())
    entradas << notaItensTexto(q, "CODIPI").trimmed() + QLatin1Char('-') +
                    MascaraTexto(notaItensTexto(q, "CODFISIPI"), QStringLiteral("!!!!.!!.!!")) + QLatin1Char(' ');

  // Four entries a line.
  for (int i = 0, n = 1; i < entradas.size(); i += 4, ++n)
    SetaVariavel(QStringLiteral("vclas%1").arg(n), notaItensEsq(entradas.mid(i, 4).join(QString()), 60));
  if (!empacota) return;
  // As many entries as fit in the configured width.
  QString linha;
  int n = 0;
  for (const QString& e : std::as_const(entradas)) {
    // A line is written out when the next entry would pass the width: with entries of 14 and a
    // width of 30, two make 28 and the third starts a new line. The test for an empty line lets an
    // entry longer than the width stand by itself without writing a blank line before it.
    if (!linha.isEmpty() && linha.size() + e.size() > tamClas) {
      SetaVariavel(nomeEmpacotado(++n), notaItensEsq(linha, tamClas));
      linha.clear();
    }
    linha += e;
  }
  // The last line is still pending when the loop ends, because a line is written out there just
  // when another entry doesn't fit.
  if (!linha.isEmpty()) SetaVariavel(nomeEmpacotado(++n), notaItensEsq(linha, tamClas));
}

// Builds one text from the product's components in their stored order: 60 of A and 40 of B give
// "60%A 40%B". A component without a positive percentage shows its abbreviation alone, and a
// product without components gives an empty text, which CarregaItem fills with blanks.
QString TfrmFuncoesImpressao::TextoComposicao(int codProd) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CPD.SIGLACOMPOSICAO, PCO.PERCCOMPOSICAO"),
                      QStringLiteral("FROM TGFPCO PCO, TGFCPD CPD"), QStringLiteral("WHERE PCO.CODPROD = :CODPROD"),
                      QStringLiteral("AND PCO.CODCOMPOSICAO = CPD.CODCOMPOSICAO"),
                      QStringLiteral("ORDER BY PCO.SEQUENCIA")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  QString texto;
  for (; !q.Eof(); q.Next()) {
    const double perc = notaItensNumero(q, "PERCCOMPOSICAO");
    if (perc > 0) texto += os::FormatFloat(QStringLiteral("#0"), perc) + QLatin1Char('%');
    texto += notaItensTexto(q, "SIGLACOMPOSICAO") + QLatin1Char(' ');
  }
  return texto.trimmed();
}

// Joins the references of the image groups the product belongs to, in order of group code: R1 and
// R2 give "R1/R2". A group with an empty reference still takes its place between the slashes, and
// a product in no group gives an empty text.
QString TfrmFuncoesImpressao::ReferenciasGrupo(int codProd) {
  db::Query q(nullptr, &dm_.dba);
  q.SQL = QStringList{QStringLiteral("SELECT IMG.CODGRUPOIMAGEM, IMG.REFERENCIAGRUPO"),
                      QStringLiteral("FROM TGFPIM PIM, TGFIMG IMG"), QStringLiteral("WHERE PIM.CODPROD = :CODPROD"),
                      QStringLiteral("AND IMG.CODGRUPOIMAGEM = PIM.CODGRUPOIMAGEM"),
                      QStringLiteral("ORDER BY IMG.CODGRUPOIMAGEM")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.Open();
  QStringList refs;
  for (; !q.Eof(); q.Next()) refs << notaItensTexto(q, "REFERENCIAGRUPO");
  return refs.join(QLatin1Char('/')).trimmed();
}
