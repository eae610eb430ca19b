/*
 * Loads the commercial settings into one global structure and answers questions that depend on
 * them, such as cost and price keys, captions, due-date base and SQL conditions.
 * CarregarParamComerciais fills a local copy, publishes it at the end and sets a flag, so later
 * calls return at once unless forced. Two smaller loaders refresh just the cost and price switches
 * or the captions. The functions after the loaders read the global without testing the flag, so
 * the settings must be loaded before they are used.
 */
#include "pricing/paramComerciais.h"

#include <cmath>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

// A plain global with no lock: loading it in one thread while another reads it would be a data
// race.
TParamComerciais ParamComerciais;
bool ParamComerciaisCarregados = false;

namespace {
namespace paramComerciais {

// A logical key read as "= S": true only for "S" (missing: false).
bool LogicoIgualS(TDmTSI& dm, const char* chave) { return dm.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); }
// A logical key read as "<> N": true unless "N" (missing: true).
bool LogicoDiferenteN(TDmTSI& dm, const char* chave) {
  return dm.ParamLogico(QString::fromLatin1(chave)) != QLatin1String("N");
}
int InteiroPar(TDmTSI& dm, const char* chave) { return static_cast<int>(dm.ParamInteiro(QString::fromLatin1(chave))); }
QString TextoPar(TDmTSI& dm, const char* chave) { return dm.ParamTexto(QString::fromLatin1(chave)); }

// Writes into the structure it is given: the local copy during a full load, or the live global
// when called by CarregarParamCustoComerciais.
void LeParamCusto(TDmTSI& dm, TParamCusto& c) {
  c.CustoPorEmp = LogicoIgualS(dm, "CUSTOPOREMP");
  c.CustoPorLoc = LogicoIgualS(dm, "CUSTOPORLOC");
  c.CustoPorCont = LogicoIgualS(dm, "CUSTOPORCONT");
  c.PrecoPorLoc = LogicoIgualS(dm, "PRECOPORLOC");
  c.PrecoPorCont = LogicoIgualS(dm, "PRECOPORCONT");
  c.UsaImobilizado = LogicoIgualS(dm, "USAIMOBILIZADO");
}

void LeDescrCampos(TDmTSI& dm, TParamComerciais& p) {
  // A caption that is empty or only spaces falls back to the default; any other text is kept as
  // typed, outer spaces included.
  auto legenda = [&](const char* chave, const char* padrao) {
    const QString v = TextoPar(dm, chave);
    return v.trimmed().isEmpty() ? QString::fromUtf8(padrao) : v;
  };
  p.DescrLocal = legenda("DESCRLOCAL", "Local");
  p.DescrMarca = legenda("DESCRMARCA", "Marca");
  p.DescrRef = legenda("DESCRREF", "Referência");
  p.DescrCompl = legenda("DESCRCOMPL", "Complemento");
  p.DescrSite = legenda("DESCRSITE", "Site");
  p.NomeCompProd = legenda("NOMECOMPPROD", "Site");
  p.DescrCav = legenda("DESCRCAV", "Cavalete");
}

// CUSTODEC through a query of its own: 2 without a row, 0 for a row whose
// value is empty.
int LeCustoDec(TDmTSI& dm) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT INTEIRO FROM TSIPAR"),
                      QStringLiteral("WHERE CHAVE = 'CUSTODEC' AND CODUSU = 0")};
  q.Open();
  // Must be tested before the field is read, because without a row there is no value to look at.
  if (q.Eof()) return 2;
  return q.Fields(0).IsNull() ? 0 : static_cast<int>(q.Fields(0).AsInteger());
}

bool ContaMaiorQueZero(TDmTSI& dm, const char* sql) {
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QString::fromLatin1(sql)};
  q.Open();
  return !q.Eof() && q.Fields(0).AsInteger() > 0;
}

// Only a wholly empty text gets the default; a mask made of spaces is kept.
QString MascaraOuPadrao(const QString& v) { return v.isEmpty() ? QStringLiteral("###,###,##0.00") : v; }

// Replaces the condition by a blank in every line, repeating in a line until
// it is gone.
void TiraCondicao(QStringList& sql, const QString& condicao) {
  // The match is exact and within one line, so a condition with other spacing or letter case, or
  // split over two lines, stays in the SQL. Each pass shortens the line, which ends the loop. The
  // condition must not be empty, since every string contains the empty one.
  for (QString& linha : sql)
    while (linha.contains(condicao)) linha.replace(condicao, QStringLiteral(" "));
}

}  // namespace paramComerciais
}  // namespace

// Updates the live global without touching the loaded flag, so a first full load still takes place
// later.
void CarregarParamCustoComerciais() { paramComerciais::LeParamCusto(DmTSI(), ParamComerciais.Custo); }

void CarregarDescrCampos() { paramComerciais::LeDescrCampos(DmTSI(), ParamComerciais); }

void CarregarParamComerciais(bool forcar) {
  if (ParamComerciaisCarregados && !forcar) return;
  // Cleared before reading: if a query below raises, the next call tries again, and
  // ParamComerciais keeps its former values meanwhile.
  ParamComerciaisCarregados = false;
  TDmTSI& dm = DmTSI();
  TParamComerciais p;
  p.CustoDec = paramComerciais::LeCustoDec(dm);
  // These four flags each run a count over TGFPRO, so every forced reload repeats that work.
  p.ExisteIPICompra = paramComerciais::ContaMaiorQueZero(dm, "SELECT COUNT(1) FROM TGFPRO WHERE TEMIPICOMPRA = 'S'");
  p.ExisteIPIVenda = paramComerciais::ContaMaiorQueZero(dm, "SELECT COUNT(1) FROM TGFPRO WHERE TEMIPIVENDA = 'S'");
  p.ExisteSubstTribPAC = paramComerciais::ContaMaiorQueZero(dm, "SELECT COUNT(1) FROM TGFPRO WHERE TIPSUBST IN ('P','A','C')");
  // The types tested here are a subset of those above, so when this flag is true
  // ExisteSubstTribPAC is true as well.
  p.ExisteSubstTribPA = paramComerciais::ContaMaiorQueZero(dm, "SELECT COUNT(1) FROM TGFPRO WHERE TIPSUBST IN ('P','A')");
  paramComerciais::LeDescrCampos(dm, p);
  paramComerciais::LeParamCusto(dm, p.Custo);
  p.MascaraQtd = paramComerciais::MascaraOuPadrao(paramComerciais::TextoPar(dm, "_MQTD"));
  p.MascaraVen = paramComerciais::MascaraOuPadrao(paramComerciais::TextoPar(dm, "_MVEN"));
  p.TamLinhaObs = paramComerciais::InteiroPar(dm, "TAMLINHAOBS");
  // Zero means the default of 78 columns. A negative setting passes this test, which is why the
  // next line clamps the length before building the blank line.
  if (p.TamLinhaObs == 0) p.TamLinhaObs = 78;
  p.LinhaObsBranca = QString(qMax(0, p.TamLinhaObs), QLatin1Char(' '));
  p.NroDiasNota = paramComerciais::InteiroPar(dm, "NRODIASNOTA");
  const TDateTime hoje = dm.DataServidor();
  // Counts back from the server's date and stops at zero. With today as 45000, a setting of 30
  // gives 44970, while 50000 would fall below zero and gives 0.
  p.DataMinimaNota = hoje - p.NroDiasNota < 0 ? 0 : hoje - p.NroDiasNota;
  p.DiasCar = paramComerciais::InteiroPar(dm, "DIASCAR");
  // Caps the number of days so that today minus DiasCar cannot be negative: with today as 45000.6,
  // a setting of 50000 becomes 45000.
  if (hoje - p.DiasCar < 0) p.DiasCar = static_cast<int>(std::trunc(hoje));
  p.ValLimCred = paramComerciais::InteiroPar(dm, "VALLIMCRED");
  p.DtpAtuCust = paramComerciais::InteiroPar(dm, "DTPATUCUST");
  p.ProcMoe = paramComerciais::InteiroPar(dm, "PROCMOE");
  p.ProcMoeInex = paramComerciais::InteiroPar(dm, "PROCMOEINEX");
  p.EmailPed = paramComerciais::InteiroPar(dm, "EMAILPED");
  p.EmailPedCop = paramComerciais::InteiroPar(dm, "EMAILPEDCOP");
  p.EmailCot = paramComerciais::InteiroPar(dm, "EMAILCOT");
  p.EmailCotCop = paramComerciais::InteiroPar(dm, "EMAILCOTCOP");
  p.TopTabaco = paramComerciais::InteiroPar(dm, "TOPTABACO");
  p.NatPadDev = paramComerciais::InteiroPar(dm, "NATPADDEV");
  p.AtrasMatriz = paramComerciais::LogicoIgualS(dm, "ATRASMATRIZ");
  p.UtilizaControle = paramComerciais::LogicoIgualS(dm, "UTILIZACONTROLE");
  p.UtilizaLocal = paramComerciais::LogicoIgualS(dm, "UTILIZALOCAL");
  p.StEmBut = paramComerciais::LogicoIgualS(dm, "STEMBUT");
  p.SegIncICMS = paramComerciais::LogicoDiferenteN(dm, "SEGINCICMS");
  p.DescPro = paramComerciais::LogicoDiferenteN(dm, "DESCPRO");
  p.TransfVenc = paramComerciais::LogicoDiferenteN(dm, "TRANSFVENC");
  p.AgrupaProd = paramComerciais::LogicoIgualS(dm, "AGRUPAPROD");
  p.TemServVenda = paramComerciais::LogicoIgualS(dm, "TEMSERVVENDA");
  p.TemServCompra = paramComerciais::LogicoIgualS(dm, "TEMSERVCOMPRA");
  p.ImpMarcaCF = paramComerciais::LogicoIgualS(dm, "IMPMARCACF");
  p.ImpComplCF = paramComerciais::LogicoIgualS(dm, "IMPCOMPLCF");
  p.FatRetro = paramComerciais::LogicoIgualS(dm, "FATRETRO");
  p.UsaEstoqReEnt = paramComerciais::LogicoIgualS(dm, "USAESTOQREENT");
  p.HabFLV = paramComerciais::LogicoIgualS(dm, "HABFLV");
  // The text is read only while HabFLV is on; otherwise both fields keep the defaults of the
  // structure. Text made only of spaces counts as none.
  if (p.HabFLV) {
    p.TopSPedFatFLV = paramComerciais::TextoPar(dm, "TOPSPEDFATFLV");
    p.TemTOPSPedFatFLV = !p.TopSPedFatFLV.trimmed().isEmpty();
  }
  p.TopImpFiscal = paramComerciais::InteiroPar(dm, "TOPIMPFISCAL");
  p.DtCalcVenc = paramComerciais::InteiroPar(dm, "DTCALCVENC");
  p.VlrCalIRRF = Arredonda(dm.ParamDecimal(QStringLiteral("VLRCALIRRF")), 4);
  p.VlrCalcINSS = Arredonda(dm.ParamDecimal(QStringLiteral("VLRCALCINSS")), 4);
  p.LimCredMatriz = paramComerciais::LogicoIgualS(dm, "LIMCREDMATRIZ");
  p.VlrLiqCupom = paramComerciais::LogicoIgualS(dm, "VLRLIQCUPOM");
  p.UsaTabSTParc = paramComerciais::LogicoIgualS(dm, "USATABSTPARC");
  p.DescIndeniz = paramComerciais::LogicoIgualS(dm, "DESCINDENIZ");
  p.CodObsGarantido = paramComerciais::InteiroPar(dm, "CODOBSGARANTIDO");
  // Without a CodObsGarantido this is false whatever RECALCCFOGAR says, and that key is not even
  // read, so the line above must come first.
  p.RecalcCFOGar = p.CodObsGarantido != 0 && paramComerciais::LogicoIgualS(dm, "RECALCCFOGAR");
  p.CodImpGarantido = paramComerciais::InteiroPar(dm, "CODIMPGARANTIDO");
  p.DiasTolCreAtr = paramComerciais::InteiroPar(dm, "DIASTOLCREATR");
  p.ExigeConfEnt = paramComerciais::LogicoIgualS(dm, "EXIGECONFENT");
  p.ExigeConfCpa = paramComerciais::LogicoIgualS(dm, "EXIGECONFCPA");
  p.ExigeConfTransf = paramComerciais::LogicoIgualS(dm, "EXIGECONFTRANSF");
  p.UsaCanalVenda = paramComerciais::LogicoIgualS(dm, "USACANALVENDA");
  p.ImpBolImpDanfe = paramComerciais::LogicoIgualS(dm, "IMPBOLIMPDANFE");
  p.UsaDescGrdCar = paramComerciais::LogicoIgualS(dm, "USADESCGRDCAR");
  p.TopSpdSemPFat = paramComerciais::TextoPar(dm, "TOPSPDSEMPFAT");
  p.TemTOPSPdSemPFat = !p.TopSpdSemPFat.trimmed().isEmpty();
  p.ValDescMax = paramComerciais::InteiroPar(dm, "VALDESCMAX");
  p.ImpItensNFe = paramComerciais::InteiroPar(dm, "IMPITENSNFE");
  // Only 0, 1 and 2 are accepted; a stored 3 or -1 becomes 0.
  if (p.ImpItensNFe < 0 || p.ImpItensNFe > 2) p.ImpItensNFe = 0;
  p.EmpPDesMCus = paramComerciais::InteiroPar(dm, "EMPPDESMCUS");
  p.CFOPAquServDen = paramComerciais::InteiroPar(dm, "CFOPAQUSERVDEN");
  p.CFOPAquServFor = paramComerciais::InteiroPar(dm, "CFOPAQUSERVFOR");
  p.CFOPPreServDen = paramComerciais::InteiroPar(dm, "CFOPPRESERVDEN");
  p.CFOPPreServFor = paramComerciais::InteiroPar(dm, "CFOPPRESERVFOR");
  p.CriticaIEF2 = paramComerciais::InteiroPar(dm, "CRITICAIEF2");
  p.DecVlrUnidAlt = paramComerciais::InteiroPar(dm, "DV_DECVLRUNALT");
  // Copied only after all the reads have succeeded, so a failure halfway cannot leave a mix of old
  // and new settings. The flag follows the copy for the same reason.
  ParamComerciais = p;
  ParamComerciaisCarregados = true;
}

void AplicarDescrCampos(db::DataSet& ds) {
  auto aplica = [&](const char* campo, const QString& legenda) {
    // Fields absent from the data set are skipped, so it can be applied to sets that hold only
    // some of the three. An empty caption, as before any load, leaves the existing title alone.
    if (db::Field* f = ds.FindField(QString::fromLatin1(campo)); f && !legenda.isEmpty()) f->DisplayLabel = legenda;
  };
  aplica("COMPLDESC", ParamComerciais.DescrCompl);
  aplica("MARCA", ParamComerciais.DescrMarca);
  aplica("Referencia", ParamComerciais.DescrRef);
}

// Takes a set that is at its beginning and its end at once as empty, without moving the cursor.
// Null and closed sets give false.
bool TemRegistros(const db::DataSet* ds) { return ds && ds->Active() && !(ds->Bof() && ds->Eof()); }

// The setting wins only when positive: with 4 set and a product using 2 the answer is 4, and with
// 0 set it is 2.
int DecimaisValorUnidade(int decVlrProduto) {
  return ParamComerciais.DecVlrUnidAlt > 0 ? ParamComerciais.DecVlrUnidAlt : decVlrProduto;
}

// When costs are not split by location, all locations share the key 0, so location 5 becomes 0.
int LocalCusto(int codLocal) { return ParamComerciais.Custo.CustoPorLoc ? codLocal : 0; }

// A single space, not an empty text, is the key for no control. It is returned both when costs are
// not split by control and when the control passed is empty.
QString ControleCusto(const QString& controle) {
  return ParamComerciais.Custo.CustoPorCont && !controle.isEmpty() ? controle : QStringLiteral(" ");
}

// Follows the price switch, which is independent of the cost one: with only prices split by
// location, 5 stays 5 here and becomes 0 in LocalCusto.
int LocalPreco(int codLocal) { return ParamComerciais.Custo.PrecoPorLoc ? codLocal : 0; }

// Uses the same single-space key as ControleCusto, but under the price switch.
QString ControlePreco(const QString& controle) {
  return ParamComerciais.Custo.PrecoPorCont && !controle.isEmpty() ? controle : QStringLiteral(" ");
}

// The first matching case wins, so their order matters. Rule 2 takes dtEntSai if present; then
// types "C" and "O" take dtFatur under any rule; then any nonzero rule takes dtFatur. Otherwise
// dtNeg stands. Under rule 0 with dtFatur filled, type "V" gets dtNeg and type "C" gets dtFatur.
// Rule 2 without dtEntSai falls through to dtFatur.
TDateTime DataBaseVencimento(TDateTime dtEntSai, const QString& tipMov, TDateTime dtFatur, TDateTime dtNeg) {
  const int regra = ParamComerciais.DtCalcVenc;
  TDateTime base = dtNeg;
  if (dtEntSai != 0 && regra == 2)
    base = dtEntSai;
  else if ((tipMov == QLatin1String("C") || tipMov == QLatin1String("O")) && dtFatur != 0)
    base = dtFatur;
  else if (regra != 0 && dtFatur != 0)
    base = dtFatur;
  // Drops the time of day, so 45000.75 becomes 45000.
  return std::trunc(base);
}

// Reads the four values from the current row. A missing or null date becomes zero, which the other
// overload treats as not filled, and a missing TIPMOV becomes an empty type.
TDateTime DataBaseVencimento(const db::DataSet& cabecalho) {
  auto data = [&](const char* campo) {
    const db::Field* f = cabecalho.FindField(QString::fromLatin1(campo));
    return f && !f->IsNull() ? f->AsDateTime() : TDateTime(0);
  };
  const db::Field* tipMov = cabecalho.FindField(QStringLiteral("TIPMOV"));
  return DataBaseVencimento(data("DTENTSAI"), tipMov ? tipMov->AsString() : QString(), data("DTFATUR"),
                            data("DTNEG"));
}

// A DtpAtuCust of 2, or any number without a case of its own, gives DTMOV.
QString CampoDataCusto() {
  switch (ParamComerciais.DtpAtuCust) {
    case 0: return QStringLiteral("DTNEG");
    case 1: return QStringLiteral("DTENTSAI");
    case 3: return QStringLiteral("DTFATUR");
    default: return QStringLiteral("DTMOV");
  }
}

// Edits the caller's SQL in place, removing the match on each key by which costs are not split.
// Each key has two spellings, one for the alias CUS and one for CN, and the text must use these
// aliases and ITE exactly. With CustoPorEmp off, "AND ITE.CODEMP = CUS.CODEMP AND X = 1" keeps
// only "AND X = 1" after some blanks.
void AjustarSqlCusto(QStringList& sql) {
  const TParamCusto& c = ParamComerciais.Custo;
  if (!c.CustoPorEmp) {
    paramComerciais::TiraCondicao(sql, QStringLiteral("AND ITE.CODEMP = CUS.CODEMP"));
    paramComerciais::TiraCondicao(sql, QStringLiteral("AND CN.CODEMP = ITE.CODEMP"));
  }
  if (!c.CustoPorCont) {
    paramComerciais::TiraCondicao(sql, QStringLiteral("AND ITE.CONTROLE = CUS.CONTROLE"));
    paramComerciais::TiraCondicao(sql, QStringLiteral("AND CN.CONTROLE = ITE.CONTROLE"));
  }
  if (!c.CustoPorLoc) {
    paramComerciais::TiraCondicao(sql, QStringLiteral("AND ITE.CODLOCALORIG = CUS.CODLOCAL"));
    paramComerciais::TiraCondicao(sql, QStringLiteral("AND CN.CODLOCAL = ITE.CODLOCALORIG"));
  }
}
