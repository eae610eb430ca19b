// Payment terms, price tables and prices, currency quotes, costs and the ICMS
// rate rows of the shared commercial module.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/datas.h"
#include "base/montaWhere.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmMargem.h"
#include "pricing/paramComerciais.h"
#include "pricing/rotinasPreco.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"

// Has to run before the price, quote-table, cost and rate methods, since they dereference these
// query pointers without a null test. Nothing is opened here; each method binds its own values and
// opens the query it needs.
void TDmEstComercial::CriaConsultasPrecos() {
  TDmTSI& dm = dm_;
  auto nova = [this, &dm](const char* nome, const QStringList& sql) { return NovaConsultaComercial(this, dm, nome, sql); };
  // Its text is the rule's configuration (set before each opening).
  queObtemNutab = nova("queObtemNutab", {});
  // The inner MAX finds the latest start date not after :DATA. With versions starting on 1 January
  // and 1 March, 15 February gives the January one. If two versions share that date, the
  // descending order puts the higher NUTAB first, and NuTabVigente reads only the first row.
  queNuTab = nova("queNuTab", {QStringLiteral("SELECT T1.NUTAB FROM TGFTAB T1"),
                               QStringLiteral("WHERE T1.CODTAB = :CODTAB"),
                               QStringLiteral("AND T1.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2"
                                              " WHERE T2.CODTAB = :CODTAB AND T2.DTVIGOR <= :DATA)"),
                               QStringLiteral("ORDER BY T1.NUTAB DESC")});
  // The version is sought per product, location and control, not once for the whole table. A
  // product missing from the newest version of table 0 therefore still gets its price from the
  // highest earlier NUTAB in force that lists it. PORLOCAL and PORCONTROLE bound as 'N' switch off
  // their filters, so several rows can come back; the order by location and control decides which
  // one is read first.
  quePrecoTab0 = nova(
      "quePrecoTab0",
      {QStringLiteral("SELECT EXC.VLRVENDA, EXC.NUTAB, PRO.ARREDPRECO"),
       QStringLiteral("FROM TGFEXC EXC"),
       QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = EXC.CODPROD"),
       QStringLiteral("WHERE EXC.CODPROD = :CODPROD"),
       QStringLiteral("AND (:PORLOCAL = 'N' OR EXC.CODLOCAL = :CODLOCAL)"),
       QStringLiteral("AND (:PORCONTROLE = 'N' OR EXC.CONTROLE = :CONTROLE)"),
       QStringLiteral("AND EXC.NUTAB = (SELECT MAX(TAB.NUTAB) FROM TGFTAB TAB"),
       QStringLiteral("  INNER JOIN TGFEXC EX2 ON EX2.NUTAB = TAB.NUTAB"),
       QStringLiteral("  WHERE TAB.CODTAB = 0 AND TAB.DTVIGOR <= :DATA AND EX2.CODPROD = EXC.CODPROD"),
       QStringLiteral("  AND EX2.CODLOCAL = EXC.CODLOCAL AND EX2.CONTROLE = EXC.CONTROLE)"),
       QStringLiteral("ORDER BY EXC.CODLOCAL, EXC.CONTROLE")});
  // A rate row carries two restrictions and both must match, each by its own type letter against
  // the code bound for that letter; 'S' matches without comparing a code. The inner join on the
  // pair of types supplies the priority, so a row whose pair is not in TGFPRI is left out.
  queAliq = nova(
      "queAliq",
      {QStringLiteral("SELECT ICM.CODTRIB, ICM.ALIQUOTA AS ALIQ, ICM.REDBASE, ICM.ALIQFRETE, ICM.REDBASEFRETE,"),
       QStringLiteral("  ICM.MARGLUCRO, ICM.ALIQSUBTRIB, PRI.PRIORIDADE, ICM.CODOBSPADRAO AS CODOBS, ICM.REPREDBASE"),
       QStringLiteral("FROM TGFICM ICM"),
       QStringLiteral("INNER JOIN TGFPRI PRI ON PRI.TIPRESTRICAO = ICM.TIPRESTRICAO"
                      " AND PRI.TIPRESTRICAO2 = ICM.TIPRESTRICAO2"),
       QStringLiteral("WHERE ICM.CODUFORIG = :CODUFORIG AND ICM.CODUFDEST = :CODUFDEST"),
       QStringLiteral("AND ((ICM.TIPRESTRICAO = 'P' AND ICM.CODRESTRICAO = :CODPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'G' AND ICM.CODRESTRICAO = :CODGRUPOPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'T' AND ICM.CODRESTRICAO = :CODTIPPARC)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'O' AND ICM.CODRESTRICAO = :CODTIPOPER)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'C' AND ICM.CODRESTRICAO = :CIDORIGEM)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'D' AND ICM.CODRESTRICAO = :CIDDESTINO)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'I' AND ICM.CODRESTRICAO = :GIPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'J' AND ICM.CODRESTRICAO = :GIGRUPOPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO = 'R' AND ICM.CODRESTRICAO = :TARENRO)"),
       QStringLiteral("  OR ICM.TIPRESTRICAO = 'S')"),
       QStringLiteral("AND ((ICM.TIPRESTRICAO2 = 'P' AND ICM.CODRESTRICAO2 = :CODPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'G' AND ICM.CODRESTRICAO2 = :CODGRUPOPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'T' AND ICM.CODRESTRICAO2 = :CODTIPPARC)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'O' AND ICM.CODRESTRICAO2 = :CODTIPOPER)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'C' AND ICM.CODRESTRICAO2 = :CIDORIGEM)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'D' AND ICM.CODRESTRICAO2 = :CIDDESTINO)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'I' AND ICM.CODRESTRICAO2 = :GIPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'J' AND ICM.CODRESTRICAO2 = :GIGRUPOPROD)"),
       QStringLiteral("  OR (ICM.TIPRESTRICAO2 = 'R' AND ICM.CODRESTRICAO2 = :TARENRO)"),
       QStringLiteral("  OR ICM.TIPRESTRICAO2 = 'S')"),
       QStringLiteral("ORDER BY PRI.PRIORIDADE")});
  queGIProd = nova("queGIProd", {QStringLiteral("SELECT GRUPOICMS FROM TGFPRO WHERE CODPROD = :CODPROD")});
  queGIGrupo = nova("queGIGrupo", {QStringLiteral("SELECT GRUPOICMS FROM TGFGRU WHERE CODGRUPOPROD = :CODGRUPOPROD")});
  // The whole row is selected because the cost column is chosen at run time, by letter in
  // CustoProduto and by configuration in CustoMetas. The newest DTATUAL comes first and is the row
  // they read.
  queCusto = nova("queCusto", {QStringLiteral("SELECT CUS.* FROM TGFCUS CUS"),
                               QStringLiteral("WHERE CUS.CODPROD = :CODPROD AND CUS.CODEMP = :CODEMP"),
                               QStringLiteral("AND CUS.CODLOCAL = :CODLOCAL AND CUS.CONTROLE = :CONTROLE"),
                               QStringLiteral("ORDER BY CUS.DTATUAL DESC")});
  // ATIVO is read rather than filtered, so LocalizaVolumeAlternativo can leave an inactive unit's
  // row current and still return nothing.
  queTGFVolAlt = nova("queTGFVolAlt",
                      {QStringLiteral("SELECT QUANTIDADE, ATIVO, DIVIDEMULTIPLICA, MULTIPVLR, M3, CODBARRA, CONTROLE"),
                       QStringLiteral("FROM TGFVOA"),
                       QStringLiteral("WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL AND CONTROLE = :CONTROLE")});
}

// ---- payment terms -------------------------------------------------------------------

TDateTime TDmEstComercial::VencimentoUtil(TDateTime vencimento) {
  // One query object serves the whole walk below and is reopened with a new date for each day
  // tested.
  db::Query feriado(nullptr, &dm_.dba);
  feriado.SQL = QStringList{QStringLiteral("SELECT COUNT(*) FROM TSIFER WHERE DTFERIADO = :DATA")};
  auto ehFeriado = [&feriado](TDateTime d) {
    feriado.Close();
    feriado.ParamByName(QStringLiteral("DATA")).SetAsDate(d);
    feriado.Open();
    return !feriado.Eof() && feriado.Fields(0).AsInteger() > 0;
  };
  // Starts on the eve of the due date and steps back while that day is day 1 of the week or a
  // holiday, testing again after each step; the day after the one it stops on is returned. If the
  // due date is the 10th and only the 9th is a holiday, the walk stops on the 8th and returns the
  // 9th. The result is never later than the due date given.
  TDateTime d = std::trunc(vencimento) - 1;
  for (;;) {
    if (os::DayOfWeek(d) == 1) {
      d -= 2;
      continue;
    }
    if (ehFeriado(d)) {
      d -= 1;
      continue;
    }
    return d + 1;
  }
}

namespace {
namespace dmEstPrecos {

// The terms (days) and values of the note's titles that count for its terms.
struct PrazoTitulo {
  // Title value as stored in VLRDESDOB, used as the weight in PrazoMedio.
  double valor;
  // Whole days from the base date to the adjusted due date; negative when the due date falls
  // before the base.
  int prazo;
};

}  // namespace dmEstPrecos
}  // namespace

// Builds one entry per title of the note, for both PrazoMedio and PrazoMax, so the two agree on
// which titles count and how their days are measured. A note without titles gives an empty list.
static QList<dmEstPrecos::PrazoTitulo> PrazosTitulos(TDmEstComercial& est, qint64 nuNota) {
  CarregarParamComerciais();
  db::Query q(nullptr, &est.Dm().dba);
  // COALESCE turns a null DESDOBDUPL into a blank. Without it, NOT IN would compare with null and
  // the title would silently drop out of the result.
  q.SQL = QStringList{QStringLiteral("SELECT FIN.VLRDESDOB, FIN.DTNEG, FIN.DTVENC, CAB.DTFATUR, CAB.TIPMOV, CAB.DTENTSAI"),
                      QStringLiteral("FROM TGFFIN FIN"),
                      QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA"),
                      QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA"),
                      QStringLiteral("AND COALESCE(FIN.DESDOBDUPL, ' ') NOT IN ('K', 'F')")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  // A null date becomes 0, the same "no date" value that the other methods here test for.
  auto data = [&q](const char* nome) {
    const db::Field& f = q.FieldByName(QLatin1String(nome));
    return f.IsNull() ? TDateTime(0) : f.AsDateTime();
  };
  QList<dmEstPrecos::PrazoTitulo> prazos;
  for (q.First(); !q.Eof(); q.Next()) {
    const TDateTime base = DataBaseVencimento(data("DTENTSAI"), q.FieldByName(QStringLiteral("TIPMOV")).AsString(),
                                              data("DTFATUR"), data("DTNEG"));
    // The due date is first moved by VencimentoUtil, then the base is subtracted. The fraction is
    // cut towards zero, so a difference of 29.4 days counts as 29.
    const int prazo = static_cast<int>(std::trunc(est.VencimentoUtil(data("DTVENC")) - base));
    prazos.append({q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat(), prazo});
  }
  return prazos;
}

// Average of the days weighted by title value. Titles of 100 at 30 days and 300 at 60 days give
// (3000 + 18000) / 400 = 52.5, returned as 52. The sums are kept in decimal at four places so that
// binary rounding does not build up across titles.
int TDmEstComercial::PrazoMedio(qint64 nuNota) {
  num::Decimal soma, somaPonderada;
  for (const dmEstPrecos::PrazoTitulo& t : PrazosTitulos(*this, nuNota)) {
    const num::Decimal valor = num::Dec(t.valor).Arredonda(4);
    soma += valor;
    somaPonderada += num::Dec(t.valor).Vezes(num::Decimal::Inteiro(t.prazo)).Arredonda(4);
  }
  // Guards the division below. It covers a note without titles as well as one whose titles add up
  // to zero or less.
  if (soma <= num::Decimal()) return 0;
  return static_cast<int>(std::trunc(somaPonderada.Dividido(soma).Valor()));
}

int TDmEstComercial::PrazoMax(qint64 nuNota) {
  const QList<dmEstPrecos::PrazoTitulo> prazos = PrazosTitulos(*this, nuNota);
  if (prazos.isEmpty()) return 0;
  // Starts from the first title rather than from zero, so a note whose terms are all negative
  // returns the largest of them and not 0.
  int maior = prazos.first().prazo;
  for (const dmEstPrecos::PrazoTitulo& t : prazos) maior = qMax(maior, t.prazo);
  return maior;
}

// ---- prices --------------------------------------------------------------------------

double TDmEstComercial::ObtemPrecoProduto(int nuTab, int codProd, TDateTime data) {
  // Serves callers that come here directly: a zero date becomes the server's date and time.
  // ObtemPreco fills in its own default before delegating, using the server date.
  if (data == 0) data = dm_.DataHoraServidor();
  db::StoredProc stp(nullptr, &dm_.dba);
  stp.StoredProcName = QStringLiteral("STP_OBTEM_PRECO2");
  stp.Params.CreateParam(QStringLiteral("P_DTVIGOR"), db::FieldType::DateTime).SetAsDateTime(data);
  stp.Params.CreateParam(QStringLiteral("P_NUTAB"), db::FieldType::Integer).SetAsInteger(nuTab);
  stp.Params.CreateParam(QStringLiteral("P_CODPROD"), db::FieldType::Integer).SetAsInteger(codProd);
  stp.Params.CreateParam(QStringLiteral("P_PRECO"), db::FieldType::Float, db::ParamDirection::Output);
  stp.ExecProc();
  return stp.ParamByName(QStringLiteral("P_PRECO")).AsFloat();
}

QHash<qint64, double> TDmEstComercial::ObtemPrecosVersao(int nuTab) { return PrecosVersao(dm_.dba, nuTab); }

int TDmEstComercial::DecimaisComerciais() {
  CarregarParamComerciais();
  // Read only after the load above, because ParamComerciais is shared state filled on demand.
  return ParamComerciais.DecVlrUnidAlt;
}

double TDmEstComercial::ObtemPreco(int nuTab, int codProd, const QString& controle, TDateTime data, int codLocal) {
  if (data == 0) data = dm_.DataServidor();
  CarregarParamComerciais();
  const TParamCusto& p = ParamComerciais.Custo;
  // When prices are kept neither by location nor by control, both arguments are ignored and the
  // simpler procedure answers. Otherwise STP_OBTEM_PRECO3 takes them as extra keys.
  if (!p.PrecoPorLoc && !p.PrecoPorCont) return ObtemPrecoProduto(nuTab, codProd, data);
  db::StoredProc stp(nullptr, &dm_.dba);
  stp.StoredProcName = QStringLiteral("STP_OBTEM_PRECO3");
  stp.Params.CreateParam(QStringLiteral("P_DTVIGOR"), db::FieldType::DateTime).SetAsDateTime(data);
  stp.Params.CreateParam(QStringLiteral("P_NUTAB"), db::FieldType::Integer).SetAsInteger(nuTab);
  stp.Params.CreateParam(QStringLiteral("P_CODPROD"), db::FieldType::Integer).SetAsInteger(codProd);
  stp.Params.CreateParam(QStringLiteral("P_CODLOCAL"), db::FieldType::Integer).SetAsInteger(LocalPreco(codLocal));
  // An empty control and one made only of spaces are reduced to the same empty text before
  // ControlePreco sees them. A control with content is passed as it came, outer spaces included.
  stp.Params.CreateParam(QStringLiteral("P_CONTROLE"), db::FieldType::String)
      .SetAsString(ControlePreco(controle.trimmed().isEmpty() ? QString() : controle));
  stp.Params.CreateParam(QStringLiteral("P_PRECO"), db::FieldType::Float, db::ParamDirection::Output);
  stp.ExecProc();
  return stp.ParamByName(QStringLiteral("P_PRECO")).AsFloat();
}

double TDmEstComercial::PrecoTabelaPadrao(int codProd, int codLocal, const QString& campo, const QString& controle,
                                          TDateTime data) {
  // The earlier subsystems read the sale price only; they pass no version
  // field.
  Q_UNUSED(campo);
  // The cast selects the overload that takes a field; the null pointer tells it there is nowhere
  // to write the table version.
  return PrecoTabelaPadrao(codProd, codLocal, static_cast<db::Field*>(nullptr), controle, data);
}

// Returns the sale price from table 0, or 0 when there is none, and keeps the version field in
// step with it: NUTAB of the row used, or cleared when no row was found. Unlike ObtemPreco, it
// does not replace a zero date, so the caller must supply the real one.
double TDmEstComercial::PrecoTabelaPadrao(int codProd, int codLocal, db::Field* campoNuTab, const QString& controle,
                                          TDateTime data) {
  CarregarParamComerciais();
  const TParamCusto& p = ParamComerciais.Custo;
  // The key holds the location and control after their conversion, so two calls that differ only
  // in values the conversion makes equal share one opening of the query.
  const ChavePrecoTab0 chave{codProd, LocalPreco(codLocal),
                             ControlePreco(controle.trimmed().isEmpty() ? QString() : controle), data};
  if (!quePrecoTab0->Active() || !(chave == chavePrecoTab0_)) {
    quePrecoTab0->Close();
    quePrecoTab0->ParamByName(QStringLiteral("PORCONTROLE")).SetAsString(p.PrecoPorCont ? QStringLiteral("S")
                                                                                          : QStringLiteral("N"));
    quePrecoTab0->ParamByName(QStringLiteral("PORLOCAL")).SetAsString(p.PrecoPorLoc ? QStringLiteral("S")
                                                                                      : QStringLiteral("N"));
    quePrecoTab0->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(chave.codProd);
    quePrecoTab0->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(chave.codLocal);
    quePrecoTab0->ParamByName(QStringLiteral("CONTROLE")).SetAsString(chave.controle);
    quePrecoTab0->ParamByName(QStringLiteral("DATA")).SetAsDate(data);
    quePrecoTab0->Open();
    // Stored only once the opening has succeeded. If Open throws, the key does not claim values
    // that were never read.
    chavePrecoTab0_ = chave;
  }
  // The query may still be open from an earlier call with the same key, so the cursor is put back
  // on the first row.
  quePrecoTab0->First();
  if (quePrecoTab0->Eof()) {
    if (campoNuTab) campoNuTab->Clear();
    return 0;
  }
  if (campoNuTab) campoNuTab->SetAsInteger(quePrecoTab0->FieldByName(QStringLiteral("NUTAB")).AsInteger());
  const double preco = conv::NumeroOpcional(*quePrecoTab0, "VLRVENDA");
  const double passo = conv::NumeroOpcional(*quePrecoTab0, "ARREDPRECO");
  // A product without a rounding step keeps its price as stored; this also avoids dividing by zero
  // below.
  if (preco == 0 || passo == 0) return preco;
  // Rounded to the product's step; an exact half goes down.
  const double k = std::floor(preco / passo);
  // The remainder is cleaned to four places before it is compared with half a step, so
  // floating-point noise cannot tip the choice. With a step of 0.25, a price of 10.37 leaves 0.12,
  // below 0.125, and becomes 10.25; 10.38 leaves 0.13 and becomes 10.50.
  const double resto = Arredonda(preco - k * passo, 4);
  return Arredonda(resto > passo / 2 ? preco - resto + passo : preco - resto, 4);
}

// Works in two stages: the configured rule turns the sale's codes into a price table code, then
// NuTabVigente turns that code and the date into a version. Rule 0 skips the first stage and uses
// table 0.
std::optional<int> TDmEstComercial::ObtemNuTab(int codEmp, int codParc, TDateTime data, int codLocal, int codTipVenda,
                                               int codVend) {
  const int regra = dm_.ChavesDV.RegraTabela;
  int codTab = 0;
  if (regra != 0) {
    QList<qint64> valores;
    // The order inside each list matters, because the values are bound by position and not by
    // name. For rule 8 the query's first parameter receives codParc, the second codTipVenda and
    // the third codVend.
    switch (regra) {
      case 1: valores = {codVend}; break;
      case 2: case 3: case 4: valores = {codParc}; break;
      case 5: valores = {codTipVenda}; break;
      case 6: valores = {codLocal}; break;
      case 7: valores = {codTipVenda, codVend}; break;
      case 8: valores = {codParc, codTipVenda, codVend}; break;
      case 9: valores = {codParc, codEmp}; break;
      default: valores = {0}; break;
    }
    // The rule's query is configuration text: it runs only as one read-only
    // SELECT, its values bound as parameters in the rule's order.
    const QString sql = dm_.ChavesDV.RegraTabelaSql;
    // Checked before the open query is touched, so a rejected text leaves the previous result and
    // its remembered values as they were.
    if (!ComandoSomenteLeitura(sql))
      throw Exception(QStringLiteral("A consulta da regra de tabela de preço deve ser um único SELECT."));
    // The last result is reused while the text and the values stay the same. Rule 8 is the
    // exception when the result was empty: it is queried again on each call, so a row added in the
    // meantime is found.
    const bool reabrir = !queObtemNutab->Active() || sql != sqlRegra_ || valores != paramsRegra_ ||
                         (regra == 8 && queObtemNutab->IsEmpty());
    if (reabrir) {
      queObtemNutab->Close();
      queObtemNutab->SQL = sql.split(QLatin1Char('\n'));
      db::Params& params = queObtemNutab->Params();
      // Stops at the shorter of the two lists: surplus values are ignored, and surplus parameters
      // in the text get no value here.
      for (int i = 0; i < params.Count() && i < valores.size(); ++i) params[i].SetAsInteger(valores[i]);
      queObtemNutab->Open();
      sqlRegra_ = sql;
      paramsRegra_ = valores;
    }
    queObtemNutab->First();
    // No row, or a result without columns, falls back to table 0. For rules 7 and 8 NuTabVigente
    // overrides this fallback by looking at the same query.
    codTab = queObtemNutab->Eof() || queObtemNutab->FieldCount() == 0
                 ? 0
                 : static_cast<int>(queObtemNutab->Fields(0).AsInteger());
  }
  return NuTabVigente(codTab, data);
}

std::optional<int> TDmEstComercial::VersaoTabelaPreco(int codTab, TDateTime data) { return NuTabVigente(codTab, data); }

// Shared by ObtemNuTab and VersaoTabelaPreco, which also share the single remembered table and
// date; alternating between two tables reopens the query each time. An empty result means no
// version had started by the date.
std::optional<int> TDmEstComercial::NuTabVigente(int codTab, TDateTime data) {
  if (!queNuTab->Active() || codTab != codTabNuTab_ || data != dataNuTab_) {
    queNuTab->Close();
    queNuTab->ParamByName(QStringLiteral("CODTAB")).SetAsInteger(codTab);
    queNuTab->ParamByName(QStringLiteral("DATA")).SetAsDate(data);
    queNuTab->Open();
    codTabNuTab_ = codTab;
    dataNuTab_ = data;
  }
  const int regra = dm_.ChavesDV.RegraTabela;
  // Under rules 7 and 8 an empty rule query means that no table applies. The test must come before
  // the row is read, because ObtemNuTab has by then passed table 0, whose version would otherwise
  // be returned.
  if ((regra == 7 || regra == 8) && queObtemNutab->Active() && queObtemNutab->IsEmpty()) return std::nullopt;
  queNuTab->First();
  if (queNuTab->Eof()) return std::nullopt;
  return static_cast<int>(queNuTab->Fields(0).AsInteger());
}

bool TDmEstComercial::PedidoComPrecoParceiro(const QString& tipMov, int codTipOper) {
  // The numbering service is consulted last, only when the movement is 'P' and rule 9 is in force.
  return tipMov == QLatin1String("P") && dm_.ChavesDV.RegraTabela == 9 &&
         RegistroDmNumeracao::Instancia().TOPListadaSPDSemFat(codTipOper);
}

// ---- currency ------------------------------------------------------------------------

double TDmEstComercial::Cotacao(int codMoeda, TDateTime data, bool reaproveita) {
  CarregarParamComerciais();
  const int procMoe = ParamComerciais.ProcMoe;
  // From ProcMoe 2 upwards the caller's date is ignored in favour of the server's. With a server
  // date of 15 May, ProcMoe 3 looks for the quote of 1 May and ProcMoe 4 for that of 31 May.
  if (procMoe >= 2 || data == 0) data = dm_.DataServidor();
  if (procMoe == 3) data = PrimeiroDiaMes(data);
  if (procMoe == 4) data = UltimoDiaMes(data);
  // Dropping the time lets calls made at different hours of one day share the kept readings.
  data = std::trunc(data);
  // The three quote readings (the day's, the latest earlier, the earliest
  // later) are kept for the currency and date; ConverteMoeda reuses them,
  // CotacaoMoeda reads them again.
  if (!reaproveita || !cotacaoGuardada_ || moedaCotacao_ != codMoeda || dataCotacao_ != data) {
    // All three slots go together: they belong to one currency and date, and a leftover one would
    // mix quotes of different days.
    for (auto& l : leituras_) l.reset();
    cotacaoGuardada_ = true;
    moedaCotacao_ = codMoeda;
    dataCotacao_ = data;
  }
  // The position here is the same index used for leituras_: 0 for the day itself, 1 for the
  // nearest earlier day, 2 for the nearest later one.
  static const QString condicoes[3] = {
      QStringLiteral(":DATA"),
      QStringLiteral("(SELECT MAX(C2.DTMOV) FROM TSICOT C2 WHERE C2.CODMOEDA = :CODMOEDA AND C2.DTMOV < :DATA)"),
      QStringLiteral("(SELECT MIN(C2.DTMOV) FROM TSICOT C2 WHERE C2.CODMOEDA = :CODMOEDA AND C2.DTMOV > :DATA)")};
  // Each slot has two levels of "empty": an outer one for not yet read, and an inner one for read
  // without finding a row. An absent quote is thus remembered and not queried again, and each
  // query runs only if the branch below asks for it.
  auto le = [this, codMoeda, data](int tipo) -> std::optional<double> {
    if (!leituras_[tipo]) {
      db::Query q(nullptr, &dm_.dba);
      q.SQL = QStringList{QStringLiteral("SELECT COTACAO FROM TSICOT"),
                          QStringLiteral("WHERE CODMOEDA = :CODMOEDA AND DTMOV = ") + condicoes[tipo]};
      q.ParamByName(QStringLiteral("CODMOEDA")).SetAsInteger(codMoeda);
      q.ParamByName(QStringLiteral("DATA")).SetAsDate(data);
      q.Open();
      // A row with a null quote counts as found with value 0, which differs from having no row at
      // all.
      leituras_[tipo] = q.Eof() ? std::optional<double>() : (q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat());
    }
    return *leituras_[tipo];
  };

  // Any row for the exact day ends the search, even one whose quote is 0; the rules below apply
  // only when the day has no row.
  if (const auto exata = le(0)) return *exata;
  switch (ParamComerciais.ProcMoeInex) {
    case 0: return le(1).value_or(0);
    case 1: return le(2).value_or(0);
    case 2: {
      const double a = le(1).value_or(0), b = le(2).value_or(0);
      // The mean is taken only when both neighbours have a quote: 5.00 and 5.20 give 5.10. If one
      // is missing or zero, the other is used alone, since averaging with zero would halve it.
      return a != 0 && b != 0 ? (a + b) / 2 : a != 0 ? a : b;
    }
    default: return 0;
  }
}

// Hands back the quote through cotacao, rounded to four places, and multiplies by that rounded
// figure, so the caller can reproduce the result: 100 at 5.1234 gives 512.34. A quote of 0 returns
// the value untouched, and cotacao tells the caller that no conversion took place.
double TDmEstComercial::ConverteMoeda(int codMoeda, double& cotacao, double valor, TDateTime data) {
  cotacao = Arredonda(Cotacao(codMoeda, data, true), 4);
  if (cotacao == 0) return valor;
  return Arredonda(valor * cotacao, 4);
}

double TDmEstComercial::CotacaoMoeda(int codMoeda, TDateTime data) { return Cotacao(codMoeda, data, false); }

// Carries a value from one date's quote to another's: 100 with quotes of 5.00 at the origin and
// 5.50 at the target gives 110. Currency 0 needs no quote and returns at once. The result is not
// rounded here, unlike that of ConverteMoeda.
double TDmEstComercial::AtualizaValorMoeda(int codMoeda, TDateTime dataAlvo, TDateTime dataOrigem, double valor) {
  if (codMoeda == 0) return valor;
  const double origem = Arredonda(CotacaoMoeda(codMoeda, dataOrigem), 4);
  // The origin quote is the divisor, so its absence is an error and not a silent zero. It is
  // tested before the target is read.
  if (origem == 0)
    throw Exception(QStringLiteral("Valor para conversão de moeda na data \"%1\" não foi encontrado.")
                        .arg(os::DateToStr(dataOrigem)));
  const double alvo = Arredonda(CotacaoMoeda(codMoeda, dataAlvo), 4);
  return valor / origem * alvo;
}

// ---- costs ---------------------------------------------------------------------------

int TDmEstComercial::EmpresaCusto(int codEmp) {
  CarregarParamComerciais();
  // When costs are not kept per company, they are all looked up under company 1.
  return ParamComerciais.Custo.CustoPorEmp ? codEmp : 1;
}

// Leaves queCusto on the newest matching cost row for the caller to read, and returns false when
// there is none. It reopens the query on each call, so costs are not reused between calls.
bool TDmEstComercial::AbreCusto(int codEmp, int codLocal, const QString& controle, int codProd) {
  CarregarParamComerciais();
  queCusto->Close();
  queCusto->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queCusto->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(EmpresaCusto(codEmp));
  queCusto->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(LocalCusto(codLocal));
  queCusto->ParamByName(QStringLiteral("CONTROLE")).SetAsString(ControleCusto(controle));
  queCusto->Open();
  queCusto->First();
  return !queCusto->Eof();
}

double TDmEstComercial::CustoProduto(const QString& letra, const QString& controle, int codProd, int codLocal,
                                     int codEmp) {
  if (!AbreCusto(codEmp, codLocal, controle, codProd)) return 0;
  // Letters are matched exactly, capitals only. A letter outside this table gives a cost of 0, the
  // same answer as a product without a cost row.
  static const QHash<QString, const char*> colunas = {
      {QStringLiteral("R"), "CUSREP"},       {QStringLiteral("E"), "ENTRADACOMICMS"}, {QStringLiteral("G"), "CUSMED"},
      {QStringLiteral("M"), "CUSMEDICM"},    {QStringLiteral("L"), "CUSGER"},         {QStringLiteral("Z"), "CUSSEMICM"},
      {QStringLiteral("S"), "ENTRADASEMICMS"}, {QStringLiteral("V"), "CUSVARIAVEL"}};
  const auto it = colunas.constFind(letra);
  if (it == colunas.constEnd()) return 0;
  return Arredonda(conv::NumeroOpcional(*queCusto, it.value()), 4);
}

QString TDmEstComercial::CampoCustoMetas() {
  // A separate flag records that the setting was read, because an empty column name is a possible
  // result and must not cause another read each time.
  if (!campoCustoMetasLido_) {
    const QString coluna = CampoTipoCusto(static_cast<int>(dm_.ParamInteiro(QStringLiteral("KEP-TIPOCUSTO"))));
    // Only the part after the first dot is kept, since queCusto exposes bare column names:
    // "CUS.CUSREP" has its dot at 3 and yields "CUSREP". Without a dot the position is -1, and the
    // text is taken from its start.
    const int ponto = coluna.indexOf(QLatin1Char('.'));
    campoCustoMetas_ = coluna.mid(ponto + 1).left(20).trimmed();
    campoCustoMetasLido_ = true;
  }
  return campoCustoMetas_;
}

double TDmEstComercial::CustoMetas(int codEmp, int codLocal, const QString& controle, int codProd) {
  const QString coluna = CampoCustoMetas();
  // The cost row is opened before the column name is tested, so queCusto moves to this product
  // even when no column is configured. The value is returned unrounded, whereas CustoProduto
  // rounds to four places.
  if (!AbreCusto(codEmp, codLocal, controle, codProd) || coluna.isEmpty()) return 0;
  return conv::NumeroOpcional(*queCusto, coluna.toLatin1().constData());
}

// ---- ICMS rates ----------------------------------------------------------------------

QList<TDmEst::TAliquotaInterna> TDmEstComercial::AbreAliquotaInterna(const QString& uf, int codProd, int codCid,
                                                                      int codGrupoProd) {
  // Uses the value still bound to the open query as its own cache key and reopens only when the
  // code changes. A missing row and a null group both give 0.
  auto grupoIcms = [](db::Query& q, const QString& chave, int valor) {
    if (!q.Active() || q.ParamByName(chave).AsInteger() != valor) {
      q.Close();
      q.ParamByName(chave).SetAsInteger(valor);
      q.Open();
    }
    q.First();
    return q.Eof() || q.Fields(0).IsNull() ? 0 : static_cast<int>(q.Fields(0).AsInteger());
  };
  const int giProd = grupoIcms(*queGIProd, QStringLiteral("CODPROD"), codProd);
  const int giGrupo = grupoIcms(*queGIGrupo, QStringLiteral("CODGRUPOPROD"), codGrupoProd);

  // The state comes as its code or as its letters (TSIUFS.UF).
  bool numerico = false;
  // Text that parses entirely as a number is taken as the state code; anything else, blank text
  // included, goes through the lookup by letters.
  qint64 codUf = uf.trimmed().toLongLong(&numerico);
  if (!numerico) {
    db::Query q(nullptr, &dm_.dba);
    q.SQL = QStringList{QStringLiteral("SELECT CODUF FROM TSIUFS WHERE UF = :UF")};
    q.ParamByName(QStringLiteral("UF")).SetAsString(uf.trimmed());
    q.Open();
    // Unknown letters become -1, and the rate query is still run with it.
    codUf = q.Eof() ? -1 : q.Fields(0).AsInteger();
  }

  queAliq->Close();
  auto par = [this](const char* nome) -> db::Param& { return queAliq->ParamByName(QLatin1String(nome)); };
  // Origin and destination receive the same state, which is what makes these the internal rates;
  // the city is likewise bound to both ends further down.
  par("CODUFORIG").SetAsInteger(codUf);
  par("CODUFDEST").SetAsInteger(codUf);
  par("CODPROD").SetAsInteger(codProd);
  par("CODGRUPOPROD").SetAsInteger(codGrupoProd);
  par("GIPROD").SetAsInteger(giProd);
  par("GIGRUPOPROD").SetAsInteger(giGrupo);
  // No partner type, operation or TARENRO is known in this call. With 0 bound, restrictions of
  // those types match only rows whose code is 0.
  par("CODTIPPARC").SetAsInteger(0);
  par("CODTIPOPER").SetAsInteger(0);
  par("TARENRO").SetAsInteger(0);
  par("CIDORIGEM").SetAsInteger(codCid);
  par("CIDDESTINO").SetAsInteger(codCid);
  queAliq->Open();

  QList<TAliquotaInterna> linhas;
  // Rows are copied in priority order, so the first entry of the list has the lowest PRIORIDADE
  // number.
  for (queAliq->First(); !queAliq->Eof(); queAliq->Next()) {
    TAliquotaInterna a;
    a.CodTrib = static_cast<int>(conv::NumeroOpcional(*queAliq, "CODTRIB"));
    a.Aliq = conv::NumeroOpcional(*queAliq, "ALIQ");
    a.RedBase = conv::NumeroOpcional(*queAliq, "REDBASE");
    a.AliqFrete = conv::NumeroOpcional(*queAliq, "ALIQFRETE");
    a.RedBaseFrete = conv::NumeroOpcional(*queAliq, "REDBASEFRETE");
    a.MargLucro = conv::NumeroOpcional(*queAliq, "MARGLUCRO");
    a.AliqSubTrib = conv::NumeroOpcional(*queAliq, "ALIQSUBTRIB");
    a.Prioridade = static_cast<int>(conv::NumeroOpcional(*queAliq, "PRIORIDADE"));
    a.CodObs = static_cast<int>(conv::NumeroOpcional(*queAliq, "CODOBS"));
    a.RepRedBase = queAliq->FieldByName(QStringLiteral("REPREDBASE")).AsString();
    linhas.append(a);
  }
  // The loop leaves the cursor past the end; rewinding makes the first row current again for code
  // that reads queAliq directly.
  queAliq->First();
  return linhas;
}

// ---- products and units --------------------------------------------------------------

int TDmEstComercial::ProdutoPorReferencia(const QString& referencia) {
  // Repeating the last reference is answered from the query already open. The comparison is exact,
  // so a difference in case or spacing reopens it.
  if (!queReferencia->Active() || referencia != referenciaAnterior_) {
    queReferencia->Close();
    queReferencia->ParamByName(QStringLiteral("REFERENCIA")).SetAsString(referencia);
    queReferencia->Open();
    referenciaAnterior_ = referencia;
  }
  queReferencia->First();
  // 0 stands for a reference that no product has.
  return queReferencia->Eof() ? 0 : static_cast<int>(queReferencia->FieldByName(QStringLiteral("CODPROD")).AsInteger());
}

std::optional<TUnidadeAlternativa> TDmEstComercial::LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                                              const QString& controle) {
  // Opens the unit query for one control value, unless it is already open for the same product,
  // unit and control. The three remembered values change only after a successful opening.
  auto abre = [this, codProd, &codVol](const QString& lote) {
    if (queTGFVolAlt->Active() && volAltProd_ == codProd && volAltVol_ == codVol && volAltControle_ == lote) return;
    queTGFVolAlt->Close();
    queTGFVolAlt->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    queTGFVolAlt->ParamByName(QStringLiteral("CODVOL")).SetAsString(codVol);
    queTGFVolAlt->ParamByName(QStringLiteral("CONTROLE")).SetAsString(lote);
    queTGFVolAlt->Open();
    volAltProd_ = codProd;
    volAltVol_ = codVol;
    volAltControle_ = lote;
  };
  // A unit that applies to no particular control is stored under a single space, so a blank
  // argument is turned into that form before the lookup.
  const QString lote = controle.trimmed().isEmpty() ? QStringLiteral(" ") : controle;
  abre(lote);
  // A control without a row of its own falls back to the product's general unit. The remembered
  // control is then the space, so asking again for the same control tries its own row first once
  // more.
  if (queTGFVolAlt->IsEmpty() && lote != QLatin1String(" ")) abre(QStringLiteral(" "));
  queTGFVolAlt->First();
  // Cleared before the test below, so a failed search cannot leave the previous product's unit in
  // this shared member.
  UnidadeAlternativaAtual.reset();
  // The row stays current for the caller even when inactive; the earlier
  // subsystems take only an active unit.
  if (queTGFVolAlt->Eof() || queTGFVolAlt->FieldByName(QStringLiteral("ATIVO")).AsString() == QLatin1String("N"))
    return std::nullopt;
  TUnidadeAlternativa u;
  u.Quantidade = conv::NumeroOpcional(*queTGFVolAlt, "QUANTIDADE");
  u.DivideMultiplica = queTGFVolAlt->FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString();
  // A null price multiplier becomes 1, leaving prices unchanged; reading it as 0 would wipe them
  // out.
  u.MultipVlr = queTGFVolAlt->FieldByName(QStringLiteral("MULTIPVLR")).IsNull() ? 1 : conv::NumeroOpcional(*queTGFVolAlt, "MULTIPVLR");
  u.M3 = conv::NumeroOpcional(*queTGFVolAlt, "M3");
  u.CodBarra = queTGFVolAlt->FieldByName(QStringLiteral("CODBARRA")).AsString();
  u.Controle = queTGFVolAlt->FieldByName(QStringLiteral("CONTROLE")).AsString();
  UnidadeAlternativaAtual = u;
  return u;
}

QString TDmEstComercial::UnidadeProduto(int codProd) {
  queUnidCad->Close();
  queUnidCad->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queUnidCad->Open();
  // An empty text means that the product was not found.
  return queUnidCad->Eof() ? QString() : queUnidCad->Fields(0).AsString();
}

// Takes whichever row the query delivers first and returns nothing for a product without
// alternative units. It does not touch UnidadeAlternativaAtual, which only
// LocalizaVolumeAlternativo sets in the methods here.
std::optional<TVolumeAlternativo> TDmEstComercial::PrimeiroVolumeAlternativo(int codProd) {
  queTGFVOA->Close();
  queTGFVOA->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  queTGFVOA->Open();
  queTGFVOA->First();
  if (queTGFVOA->Eof()) return std::nullopt;
  TVolumeAlternativo v;
  v.CodVol = queTGFVOA->FieldByName(QStringLiteral("CODVOL")).AsString();
  v.Quantidade = conv::NumeroOpcional(*queTGFVOA, "QUANTIDADE");
  v.DivideMultiplica = queTGFVOA->FieldByName(QStringLiteral("DIVIDEMULTIPLICA")).AsString();
  return v;
}
