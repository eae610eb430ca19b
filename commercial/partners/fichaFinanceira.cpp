/*
 * Builds the SQL of a partner's financial sheet and does the arithmetic on its figures. The
 * statements on titles are assembled from one TOpcoes, text and parameters in step: joins, the
 * WHERE opened by Base, then filters, partner, type, state and dates, which start with AND.
 * Vincula loads the result into a query. The sums, estimates, colours and date intervals work on
 * plain values, touch no database and take today's date as an argument where they need it. The
 * rules for pending titles and for the type of a title stand both in SQL and in C++ and must
 * agree.
 */
#include "commercial/partners/fichaFinanceira.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/forms/tovr1DB.h"
#include "commercial/partners/agendaFinPref.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace fichaFinanceira {

using fichaFin::TOpcoes;
using fichaFin::TParametros;

db::BoundValue Data(const QDate& d) { return {QVariant(d), db::FieldType::Date}; }
db::BoundValue DataHora(const QDateTime& d) { return {QVariant(d), db::FieldType::DateTime}; }

// The partner (or head-office, or contract) condition, bound.
void CondicaoParceiro(const TOpcoes& o, QStringList& l, TParametros& p) {
  // The head-office mode filters on TGFPAR and the other two on FIN, so a statement using this
  // must join TGFPAR.
  switch (o.modo) {
    case TOpcoes::Modo::Parceiro:
      l << QStringLiteral(" AND FIN.CODPARC = :CODPARCFICHA");
      p << qMakePair(QStringLiteral("CODPARCFICHA"), conv::Int(o.Codigo));
      break;
    case TOpcoes::Modo::Matriz:
      l << QStringLiteral(" AND TGFPAR.CODPARCMATRIZ = :CODMATRIZFICHA");
      p << qMakePair(QStringLiteral("CODMATRIZFICHA"), conv::Int(o.Codigo));
      break;
    case TOpcoes::Modo::Contrato:
      l << QStringLiteral(" AND FIN.NUMCONTRATO = :NUMCONTRATOFICHA");
      p << qMakePair(QStringLiteral("NUMCONTRATOFICHA"), conv::Int(o.Codigo));
      break;
  }
}

// The user's filter conditions, inside one bracket.
void Filtros(const TOpcoes& o, QStringList& l, TParametros& p) {
  if (o.Filtros.isEmpty()) return;
  // The bracket keeps an OR written by the user from escaping the other conditions. Later lines
  // are added as they are, so they must bring their own connective: "A = 1" and "OR B = 2" become
  // " AND (A = 1 OR B = 2 )".
  l << QStringLiteral(" AND (") + o.Filtros.first();
  for (int i = 1; i < o.Filtros.size(); ++i) l << QLatin1Char(' ') + o.Filtros.at(i);
  l << QStringLiteral(" )");
  p += o.ParamsFiltros;
}

// With future settlements on, a title settled after :DATAHOJE still counts as pending, unless it
// is a provision. SomaTotais repeats this rule in C++, so both must change together.
QString Pendente(bool futura) {
  return futura ? QStringLiteral("(FIN.DHBAIXA IS NULL OR (FIN.DHBAIXA > :DATAHOJE AND FIN.PROVISAO = 'N'))")
                : QStringLiteral("(FIN.DHBAIXA IS NULL)");
}
// Not the exact opposite of Pendente: a provision with a future settlement date meets neither
// condition, so it drops out even when both states are shown.
QString Baixado(bool futura) {
  return futura ? QStringLiteral("(FIN.DHBAIXA IS NOT NULL AND FIN.DHBAIXA <= :DATAHOJE)")
                : QStringLiteral("(FIN.DHBAIXA IS NOT NULL)");
}

// Provision, state (pending or settled, the pending alone when both are
// shown and `pendentesComAmbos`) and due-date conditions.
void Condicoes(const TOpcoes& o, QStringList& l, TParametros& p, bool pendentesComAmbos) {
  // Two equal flags add no condition, so asking for neither provisions nor real titles lists both,
  // just as asking for both does.
  if (o.Provisao != o.Real)
    l << (o.Provisao ? QStringLiteral(" AND FIN.PROVISAO = 'S'") : QStringLiteral(" AND FIN.PROVISAO = 'N'"));
  if (o.Pendentes && !o.Baixados)
    l << QStringLiteral(" AND ") + Pendente(o.BaixaFutura);
  else if (o.Baixados && !o.Pendentes)
    l << QStringLiteral(" AND ") + Baixado(o.BaixaFutura);
  else if (o.BaixaFutura)
    l << (pendentesComAmbos ? QStringLiteral(" AND ") + Pendente(true)
                            : QStringLiteral(" AND ( ") + Pendente(true) + QStringLiteral(" OR ") + Baixado(true) +
                                  QStringLiteral(" )"));
  else if (pendentesComAmbos)
    l << QStringLiteral(" AND ") + Pendente(false);
  if (o.DtFim.isValid()) {
    l << QStringLiteral(" AND FIN.DTVENC <= :DTFIM");
    p << qMakePair(QStringLiteral("DTFIM"), Data(o.DtFim));
  }
  if (o.DtInicio.isValid()) {
    l << QStringLiteral(" AND FIN.DTVENC >= :DTINICIO");
    p << qMakePair(QStringLiteral("DTINICIO"), Data(o.DtInicio));
  }
}

// The base conditions every list of titles carries, and the user's partner.
void Base(const TOpcoes& o, QStringList& l, TParametros& p) {
  // This opens the WHERE, so it must come right after the joins and before the pieces that start
  // with AND. CODPARCUSU appears twice in the text but is listed once, and the value 0 lifts the
  // restriction on titles of origin P.
  l << QStringLiteral("WHERE NOT (FIN.PROVISAO = 'S' AND FIN.DHBAIXA IS NOT NULL AND FIN.ORIGEM = 'E')")
    << QStringLiteral("AND (COALESCE(FIN.ORIGEM, ' ') <> 'P' OR FIN.CODPARC = :CODPARCUSU OR :CODPARCUSU = 0)")
    << QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */") << QStringLiteral("/* FIM CERTIFICACAO */");
  p << qMakePair(QStringLiteral("CODPARCUSU"), conv::Int(o.CodParcUsu));
}

// The joins of a summary: the same tables as the titles list, so that any
// filter condition the user wrote for the list holds here too.
void JuncoesResumo(const TOpcoes& o, QStringList& l) {
  l << QStringLiteral("FROM TGFFIN FIN")
    << QStringLiteral("LEFT JOIN TGFCTT CTT ON CTT.CODPARC = FIN.CODPARC AND CTT.CODCONTATO = FIN.CODCONTATO")
    << QStringLiteral("INNER JOIN TGFPAR ON FIN.CODPARC = TGFPAR.CODPARC")
    << QStringLiteral("LEFT JOIN TGFTIT ON FIN.CODTIPTIT = TGFTIT.CODTIPTIT")
    << QStringLiteral("LEFT JOIN TGFNAT ON FIN.CODNAT = TGFNAT.CODNAT")
    << QStringLiteral("LEFT JOIN TSICUS ON FIN.CODCENCUS = TSICUS.CODCENCUS");
  if (o.TemProjetos) l << QStringLiteral("LEFT JOIN TCSPRJ ON COALESCE(FIN.CODPROJ, 0) = TCSPRJ.CODPROJ");
}

bool PrecisaHoje(const QStringList& l) {
  for (const QString& s : l)
    if (s.contains(QLatin1String(":DATAHOJE"))) return true;
  return false;
}

void Hoje(const TOpcoes& o, fichaFin::TSql& s) {
  // Must run after the last line is written, as it searches the finished text for :DATAHOJE. The
  // value is the end of the day, so a settlement at any hour of today counts as made.
  if (PrecisaHoje(s.Linhas)) s.Params << qMakePair(QStringLiteral("DATAHOJE"), DataHora(o.FimDoDia));
}

// The columns of the titles list and their expressions (sorting by them is
// what the list accepts).
const QList<QPair<QString, QString>>& Colunas() {
  // The order here is the order of the select list. The table is built once, on first use, and
  // shared by SqlTitulos, OrdemValida and ExpressaoOrdem.
  static const QList<QPair<QString, QString>> c = [] {
    QList<QPair<QString, QString>> r{{QStringLiteral("NOMEPARC"), QStringLiteral("TGFPAR.NOMEPARC")}};
    for (const char* n :
         {"CODPARC", "CODEMP", "NUMNOTA", "DESDOBRAMENTO", "DTNEG", "VLRDESDOB", "DTVENC", "DTVENCINIC", "HISTORICO",
          "CODNAT"})
      r << qMakePair(QLatin1String(n), QStringLiteral("FIN.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("DESCRNAT"), QStringLiteral("TGFNAT.DESCRNAT"))
      << qMakePair(QStringLiteral("CODTIPTIT"), QStringLiteral("FIN.CODTIPTIT"))
      << qMakePair(QStringLiteral("DESCRTIPTIT"), QStringLiteral("TGFTIT.DESCRTIPTIT"))
      << qMakePair(QStringLiteral("CODCENCUS"), QStringLiteral("FIN.CODCENCUS"))
      << qMakePair(QStringLiteral("DESCRCENCUS"), QStringLiteral("TSICUS.DESCRCENCUS"));
    for (const char* n : {"VLRBAIXA", "VLRJURO", "VLRMULTA", "VLRDESC", "PROVISAO", "DHBAIXA", "RECDESP"})
      r << qMakePair(QLatin1String(n), QStringLiteral("FIN.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("LIMCRED"), QStringLiteral("TGFPAR.LIMCRED"))
      << qMakePair(QStringLiteral("NUFIN"), QStringLiteral("FIN.NUFIN"))
      << qMakePair(QStringLiteral("CODPROJ"), QStringLiteral("FIN.CODPROJ"))
      << qMakePair(QStringLiteral("IDENTIFICACAO"), QStringLiteral("TCSPRJ.IDENTIFICACAO"));
    for (const char* n : {"NUMCONTRATO", "ORDEMCARGA", "NURENEG", "NUNOTA", "CODUSUBAIXA", "NOSSONUM", "NUMDUPL"})
      r << qMakePair(QLatin1String(n), QStringLiteral("FIN.") + QLatin1String(n));
    // An empty expression means that the list cannot be sorted by the column; SqlTitulos must then
    // have its own case for it, or it would write " AS " with no expression before it.
    r << qMakePair(QStringLiteral("DESCALINEACHEQDEV"), QString());
    for (const char* n : {"CODMOEDA", "VLRMOEDA", "VLRMOEDABAIXA", "VLRVARCAMBIAL", "VLRJUROEMBUT", "VLRMULTAEMBUT",
                          "NUCOMPENS", "VLRMULTANEGOC", "VLRJURONEGOC", "VLRMULTALIB", "VLRJUROLIB"})
      r << qMakePair(QLatin1String(n), QStringLiteral("FIN.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("DHBAIXA2"), QStringLiteral("FIN.DHBAIXA"))
      << qMakePair(QStringLiteral("DTNEG2"), QStringLiteral("FIN.DTNEG"))
      << qMakePair(QStringLiteral("DTVENC2"), QStringLiteral("FIN.DTVENC"))
      << qMakePair(QStringLiteral("CODCONTATO"), QStringLiteral("FIN.CODCONTATO"))
      << qMakePair(QStringLiteral("NOMECONTATO"), QStringLiteral("CTT.NOMECONTATO"))
      << qMakePair(QStringLiteral("APELIDOCONTATO"), QStringLiteral("CTT.APELIDO"));
    for (const char* n : {"TIPMULTA", "TIPJURO", "DESPCART", "VLRVENDOR", "IRFRETIDO", "VLRIRF", "ISSRETIDO", "VLRISS",
                          "INSSRETIDO", "VLRINSS", "CARTAODESC", "CODBCO"})
      r << qMakePair(QLatin1String(n), QStringLiteral("FIN.") + QLatin1String(n));
    // The title's taxes, read with the title (the net value adds them).
    r << qMakePair(QStringLiteral("VLRIMPOSTOSFIN"), QString());
    return r;
  }();
  return c;
}

// (1 + taxa/100)^dias - 1, the compound growth over the days (a power, as
// the estimate has always been computed).
num::Decimal Composto(num::Decimal taxa, int dias) {
  // At 1 percent over 10 days this is 1.01 to the 10th power less 1, about 0.1046, which the
  // caller multiplies by the amount. Zero days gives zero.
  const double f = std::pow(1.0 + taxa.Valor() / 100.0, dias) - 1.0;
  return num::Decimal::De(f);
}

}  // namespace fichaFinanceira

namespace fichaFin {

// The text is replaced before the parameters are set, since they are looked up by name in the new
// statement. CertificaQuery receives the query with its parameters filled, and is skipped when
// there is no data module or no logged user.
void Vincula(db::Query& q, const TSql& s) {
  q.Close();
  q.SQL = s.Linhas;
  for (const auto& p : s.Params) {
    db::Param& par = q.ParamByName(p.first);
    par.SetValue(p.second.value);
    par.DataType = p.second.type;
  }
  if (TDmTSI* dm = basesForm::Modulo(); dm && dm->CodUsuLogado != 0) dm->CertificaQuery(q, dm->CodUsuLogado);
}

// Null counts as zero, so sums need no test of their own; rounding to four places removes the
// residue of the floating-point reading.
Decimal ValorCampo(const db::Field& f) { return f.IsNull() ? Decimal() : Decimal::De(f.AsFloat()).ArredondaLonge(4); }


using namespace fichaFinanceira;

// A title with RECDESP 0 is placed by the sign of NURENEG: above zero it goes with the
// receivables, below zero with the payables. CoresLinha reads it the same way. With neither type
// chosen the condition holds for no row, so the list opens empty.
QString CondicaoTipo(bool receitas, bool despesas, bool mostReneg) {
  if (receitas && despesas)
    return mostReneg ? QStringLiteral(" AND (FIN.RECDESP <> 0 OR (FIN.RECDESP = 0 AND FIN.NURENEG <> 0))")
                     : QStringLiteral(" AND FIN.RECDESP <> 0");
  if (receitas)
    return mostReneg ? QStringLiteral(" AND (FIN.RECDESP = 1 OR (FIN.RECDESP = 0 AND FIN.NURENEG > 0))")
                     : QStringLiteral(" AND FIN.RECDESP = 1");
  if (despesas)
    return mostReneg ? QStringLiteral(" AND (FIN.RECDESP = -1 OR (FIN.RECDESP = 0 AND FIN.NURENEG < 0))")
                     : QStringLiteral(" AND FIN.RECDESP = -1");
  return QStringLiteral(" AND FIN.NUFIN <> FIN.NUFIN ");
}

TSql SqlTitulos(const TOpcoes& o) {
  TSql s;
  QStringList sel;
  for (const auto& c : Colunas()) {
    if (c.first == QLatin1String("VLRIMPOSTOSFIN")) {
      // A subselect, not a join, so that a title with several taxes still gives one row.
      sel << QStringLiteral("(SELECT COALESCE(SUM(IMF.VALOR * IMF.TIPIMP), 0) FROM TGFIMF IMF WHERE IMF.NUFIN = FIN.NUFIN) "
                            "AS VLRIMPOSTOSFIN");
      continue;
    }
    if (c.first == QLatin1String("DESCALINEACHEQDEV")) {
      sel << (o.MostrarAlinea ? QStringLiteral("(SELECT MAX(ADC.DESCALINEACHEQDEV) FROM TGFMDC MDC, TGFADC ADC WHERE "
                                               "MDC.NUDEV = FIN.NUDEV AND MDC.NUFINORIG = FIN.NUFIN AND "
                                               "MDC.ALINEACHEQDEV = ADC.ALINEACHEQDEV) AS DESCALINEACHEQDEV")
                              : QStringLiteral("' ' AS DESCALINEACHEQDEV"));
      continue;
    }
    if (!o.TemProjetos && c.second.startsWith(QLatin1String("TCSPRJ."))) continue;
    // An alias is written only where the names differ: FIN.DTNEG stays as it is, while DTNEG2
    // becomes FIN.DTNEG AS DTNEG2.
    const QString coluna = c.second.mid(c.second.indexOf(QLatin1Char('.')) + 1);
    sel << (coluna == c.first ? c.second : c.second + QStringLiteral(" AS ") + c.first);
  }
  sel += o.Extras;
  s.Linhas << QStringLiteral("SELECT ") + sel.join(QStringLiteral(", "));
  s.Linhas << QStringLiteral("FROM TGFFIN FIN")
           << QStringLiteral("LEFT JOIN TGFCTT CTT ON CTT.CODPARC = FIN.CODPARC AND CTT.CODCONTATO = FIN.CODCONTATO")
           << QStringLiteral("INNER JOIN TGFPAR ON FIN.CODPARC = TGFPAR.CODPARC")
           << QStringLiteral("LEFT JOIN TGFTIT ON FIN.CODTIPTIT = TGFTIT.CODTIPTIT")
           << QStringLiteral("LEFT JOIN TGFNAT ON FIN.CODNAT = TGFNAT.CODNAT")
           << QStringLiteral("LEFT JOIN TSICUS ON FIN.CODCENCUS = TSICUS.CODCENCUS");
  if (o.TemProjetos) s.Linhas << QStringLiteral("LEFT JOIN TCSPRJ ON COALESCE(FIN.CODPROJ, 0) = TCSPRJ.CODPROJ");
  Base(o, s.Linhas, s.Params);
  Filtros(o, s.Linhas, s.Params);
  CondicaoParceiro(o, s.Linhas, s.Params);
  s.Linhas << CondicaoTipo(o.Receitas, o.Despesas, o.MostReneg);
  Condicoes(o, s.Linhas, s.Params, false);
  // OrdemValida reduces the request to a known name and ExpressaoOrdem turns that into SQL taken
  // from the column lists, so the requested text itself does not enter the statement.
  QString ordem = ExpressaoOrdem(OrdemValida(o.Ordem, o.Extras), o.Extras);
  if (!o.TemProjetos && ordem.startsWith(QLatin1String("TCSPRJ."))) ordem = QStringLiteral("FIN.DTNEG");
  // The title number breaks ties, which keeps the order the same between openings; it is left out
  // when it is already the sort column.
  s.Linhas << QStringLiteral("ORDER BY ") + ordem + (o.Ascendente ? QString() : QStringLiteral(" DESC")) +
                  (ordem == QLatin1String("FIN.NUFIN") ? QString() : QStringLiteral(", FIN.NUFIN"));
  Hoje(o, s);
  return s;
}

TSql SqlResumo(const TOpcoes& o, int recDesp) {
  TSql s;
  // Titles sharing the dates and the settled amount are summed into one row; these columns stay in
  // the grouping because SomaResumo needs them to count days per amount.
  s.Linhas << QStringLiteral("SELECT FIN.DTNEG, FIN.DTVENC, FIN.DHBAIXA, COALESCE(FIN.VLRBAIXA, 0) AS VLRBAIXA,")
           << QStringLiteral("  SUM(FIN.VLRDESDOB) AS VALOR,")
           << QStringLiteral("  SUM(CASE WHEN ") + Pendente(o.BaixaFutura) +
                  QStringLiteral(" THEN FIN.VLRDESDOB ELSE 0 END) AS PENDENTE");
  JuncoesResumo(o, s.Linhas);
  Base(o, s.Linhas, s.Params);
  Filtros(o, s.Linhas, s.Params);
  CondicaoParceiro(o, s.Linhas, s.Params);
  s.Linhas << QStringLiteral(" AND FIN.RECDESP = %1").arg(recDesp) << QStringLiteral(" AND FIN.VLRDESDOB <> 0");
  Condicoes(o, s.Linhas, s.Params, false);
  s.Linhas << QStringLiteral("GROUP BY FIN.DTNEG, FIN.DTVENC, FIN.DHBAIXA, COALESCE(FIN.VLRBAIXA, 0)");
  Hoje(o, s);
  return s;
}

TSql SqlValorBaixado(const TOpcoes& o, int recDesp) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT COALESCE(SUM(FIN.VLRBAIXA), 0) AS VALOR, COUNT(1) AS QUANTIDADE");
  JuncoesResumo(o, s.Linhas);
  Base(o, s.Linhas, s.Params);
  Filtros(o, s.Linhas, s.Params);
  CondicaoParceiro(o, s.Linhas, s.Params);
  s.Linhas << QStringLiteral(" AND FIN.RECDESP = %1").arg(recDesp) << QStringLiteral(" AND FIN.VLRBAIXA > 0");
  // The state conditions are written here instead of through Condicoes: a settlement dated after
  // today is excluded, not counted as pending. With future settlements on and pending titles
  // alone, the two conditions exclude each other and the sum is 0.
  if (o.BaixaFutura) s.Linhas << QStringLiteral(" AND FIN.DHBAIXA <= :DATAHOJE");
  if (o.Provisao != o.Real)
    s.Linhas << (o.Provisao ? QStringLiteral(" AND FIN.PROVISAO = 'S'") : QStringLiteral(" AND FIN.PROVISAO = 'N'"));
  if (o.Pendentes && !o.Baixados) s.Linhas << QStringLiteral(" AND FIN.DHBAIXA IS NULL");
  if (o.Baixados && !o.Pendentes) s.Linhas << QStringLiteral(" AND FIN.DHBAIXA IS NOT NULL");
  if (o.DtFim.isValid()) {
    s.Linhas << QStringLiteral(" AND FIN.DTVENC <= :DTFIM");
    s.Params << qMakePair(QStringLiteral("DTFIM"), Data(o.DtFim));
  }
  if (o.DtInicio.isValid()) {
    s.Linhas << QStringLiteral(" AND FIN.DTVENC >= :DTINICIO");
    s.Params << qMakePair(QStringLiteral("DTINICIO"), Data(o.DtInicio));
  }
  Hoje(o, s);
  return s;
}

TSql SqlContagem(const TOpcoes& o, int recDesp) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT COUNT(1) AS QUANTIDADE");
  JuncoesResumo(o, s.Linhas);
  Base(o, s.Linhas, s.Params);
  Filtros(o, s.Linhas, s.Params);
  CondicaoParceiro(o, s.Linhas, s.Params);
  s.Linhas << QStringLiteral(" AND FIN.RECDESP = %1").arg(recDesp);
  // The last argument makes this a count of pending titles when both states are shown, unlike the
  // lists and sums, which pass false.
  Condicoes(o, s.Linhas, s.Params, true);
  Hoje(o, s);
  return s;
}

TSql SqlTotais(const TOpcoes& o) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT FIN.DTVENC, FIN.DHBAIXA, FIN.RECDESP, FIN.PROVISAO,")
           << QStringLiteral("  COALESCE(TGFPAR.TOLERINADIMP, 0) AS TOLERANCIA,")
           << QStringLiteral("  SUM(FIN.VLRDESDOB) AS VALOR, SUM(COALESCE(FIN.VLRBAIXA, 0)) AS VLRBAIXA,")
           << QStringLiteral("  SUM(CASE WHEN COALESCE(FIN.VLRBAIXA, 0) = 0 THEN FIN.VLRDESDOB ELSE 0 END) AS SEMBAIXA");
  JuncoesResumo(o, s.Linhas);
  Base(o, s.Linhas, s.Params);
  Filtros(o, s.Linhas, s.Params);
  CondicaoParceiro(o, s.Linhas, s.Params);
  s.Linhas << QStringLiteral(" AND FIN.RECDESP <> 0");
  // RECDESP 0 is already excluded above, so CondicaoTipo is called without the renegotiation
  // titles, and only when a type has to be left out.
  if (!(o.Receitas && o.Despesas)) s.Linhas << CondicaoTipo(o.Receitas, o.Despesas, false);
  Condicoes(o, s.Linhas, s.Params, false);
  s.Linhas << QStringLiteral(
      "GROUP BY FIN.DTVENC, FIN.DHBAIXA, FIN.RECDESP, FIN.PROVISAO, COALESCE(TGFPAR.TOLERINADIMP, 0)");
  Hoje(o, s);
  return s;
}

TSql SqlVendas(bool porMatriz, qint64 codigo) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT COALESCE(SUM(CAB.VLRNOTA), 0) AS TOTALVENDAS FROM TGFCAB CAB");
  // The partner table is joined only to reach CODPARCMATRIZ; in both cases the code is bound under
  // the one name CODPARC.
  if (porMatriz) s.Linhas << QStringLiteral("INNER JOIN TGFPAR ON CAB.CODPARC = TGFPAR.CODPARC");
  s.Linhas << QStringLiteral("WHERE CAB.TIPMOV = 'V'") << QStringLiteral("AND CAB.STATUSNOTA = 'L'")
           << (porMatriz ? QStringLiteral("AND TGFPAR.CODPARCMATRIZ = :CODPARC")
                         : QStringLiteral("AND CAB.CODPARC = :CODPARC"))
           << QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */") << QStringLiteral("/* FIM CERTIFICACAO */");
  s.Params << qMakePair(QStringLiteral("CODPARC"), conv::Int(codigo));
  return s;
}

// ---- summaries ----------------------------------------------------------------------------

TResumo SomaResumo(const QList<TLinhaResumo>& linhas, const QDate& hoje) {
  TResumo r;
  Decimal prazo, atraso;
  for (const TLinhaResumo& l : linhas) {
    r.TotalGeral += l.Valor;
    r.Total += l.Pendente;
    // The averages are weighted by amount: 100 over 30 days and 300 over 10 days give 6000 / 400 =
    // 15. A line missing a date adds no days, yet its amount still counts in the divisor.
    if (l.DtNeg.isValid() && l.DtVenc.isValid()) prazo += l.Valor * Decimal::Inteiro(l.DtNeg.daysTo(l.DtVenc));
    // An open title is measured up to today and a settled one up to its settlement; one settled
    // with zero counts as open. Early settlement adds nothing, so it does not offset the delay of
    // others.
    const QDate ref = l.VlrBaixa.Zero() || !l.DhBaixa.isValid() ? hoje : l.DhBaixa.date();
    if (l.DtVenc.isValid() && ref > l.DtVenc) atraso += l.Valor * Decimal::Inteiro(l.DtVenc.daysTo(ref));
  }
  if (!r.TotalGeral.Zero()) {
    r.PrazoMedio = (prazo / r.TotalGeral).Arredonda(2);
    r.AtrasoMedio = (atraso / r.TotalGeral).Arredonda(2);
  }
  return r;
}

QList<TTotalDia> SomaTotais(const QList<TLinhaTotais>& linhas, bool baixaFutura, const QDateTime& fimDoDia) {
  // The map gathers the lines of one due date, which can differ in settlement, type or tolerance,
  // and keeps the days sorted; the reverse walk at the end returns the latest day first.
  std::map<QDate, TTotalDia> dias;
  for (const TLinhaTotais& l : linhas) {
    TTotalDia& d = dias[l.DtVenc];
    d.DtVenc = l.DtVenc;
    const Decimal sinal = Decimal::Inteiro(l.RecDesp);
    d.TotalDia += l.Valor * sinal;
    if (baixaFutura) {
      const bool pendente = !l.DhBaixa.isValid() || (l.DhBaixa > fimDoDia && !l.Provisao);
      if (pendente) d.TotalPendente += l.Valor * sinal;
      if (l.DhBaixa.isValid() && l.DhBaixa <= fimDoDia) d.TotalPago += l.VlrBaixa;
    } else {
      d.TotalPendente += l.ValorSemBaixa * sinal;
      d.TotalPago += l.VlrBaixa;
    }
    if (l.DhBaixa.isValid()) {
      const QDate baixa = l.DhBaixa.date();
      if (baixa < l.DtVenc) d.TotalPagoAnt += l.VlrBaixa * sinal;
      // A settlement after the due date but within the tolerance is neither early nor late: due on
      // the 10th with 3 days, the 13th adds nothing and the 14th counts as late.
      if (baixa > l.DtVenc.addDays(l.Tolerancia)) d.TotalPagoAtraso += l.VlrBaixa * sinal;
    }
  }
  QList<TTotalDia> r;
  for (auto it = dias.rbegin(); it != dias.rend(); ++it) r << it->second;
  return r;
}

// ---- per-title estimate ----------------------------------------------------------------

TCalculo Calcula(const TTitulo& t, const QDate& hoje, const TParametrosEstimativa& p, const TTaxasTipo* taxas,
                 Decimal fator) {
  TCalculo c;
  if (t.DtNeg.isValid() && t.DtVenc.isValid()) c.Prazo = static_cast<int>(t.DtNeg.daysTo(t.DtVenc));
  if (t.DtNeg.isValid() && t.DtVencInic.isValid()) c.PrazoInic = static_cast<int>(t.DtNeg.daysTo(t.DtVencInic));
  const QDate ref = !t.VlrBaixa.Zero() && t.DhBaixa.isValid() ? t.DhBaixa.date() : hoje;
  auto atraso = [&ref](const QDate& venc) { return venc.isValid() && venc < ref ? static_cast<int>(venc.daysTo(ref)) : 0; };
  c.Atraso = atraso(t.DtVenc);
  if (t.DtVencInic.isValid()) c.AtrasoInic = atraso(t.DtVencInic);

  Decimal primeira;
  // Charges are estimated just for an overdue receivable without a settled amount; any other title
  // keeps the interest and fine stored with it.
  if (t.RecDesp == 1 && c.Atraso != 0 && t.VlrBaixa.Zero()) {
    if (p.UsaTaxasTipoTitulo) {
      const TTaxasTipo semTaxas;
      const TTaxasTipo& tx = taxas ? *taxas : semTaxas;
      // The correction factor applies only to a title type with a currency; otherwise it is 1 and
      // the correction is zero.
      const Decimal f = tx.CodMoeda != 0 ? fator : Decimal::Inteiro(1);
      // For 1000 with factor 1.02, 3 percent a month and 10 days of simple interest: the
      // correction is 20, the daily rate 0.1, the interest 1020 x 0.1% x 10 = 10.20, a fine of 2
      // percent on 1030.20 is 20.60, and the charges come to 50.80.
      const Decimal va = (t.VlrDesdob * (f - Decimal::Inteiro(1))).ArredondaPar(4);
      const Decimal base = t.VlrDesdob + va;
      const Decimal diaria = tx.PercJuros / Decimal::Inteiro(30);
      const Decimal juro = (p.JuroSimples ? base.Percentual(diaria) * Decimal::Inteiro(c.Atraso)
                                          : base * Composto(diaria, c.Atraso))
                               .ArredondaPar(2);
      const Decimal multa = (t.VlrDesdob + va + juro).Percentual(tx.PercMulta).Arredonda(2);
      primeira = va + juro + multa;
    } else {
      // Here the fine is taken on the face value alone, without the interest: 1000 at 2 percent,
      // and 0.1 percent a day for 10 days, gives 20 + 10 = 30.
      const Decimal multa = t.VlrDesdob.Percentual(p.PercMulta).ArredondaPar(4);
      const Decimal juro = (p.JuroSimples ? t.VlrDesdob.Percentual(p.TaxaDiaAtraso) * Decimal::Inteiro(c.Atraso)
                                          : t.VlrDesdob * Composto(p.TaxaDiaAtraso, c.Atraso))
                               .ArredondaPar(2);
      primeira = juro + multa;
    }
  } else {
    primeira = t.VlrJuro + t.VlrMulta;
  }
  c.JuroMulta = primeira + t.VlrMultaNegoc + t.VlrJuroNegoc - t.VlrMultaLib - t.VlrJuroLib;
  // A settled title is worth what was paid. For an open one the stored fine and interest are taken
  // out of ValorLiquido before the new charges go in, or they would count twice: 1030 holding 30
  // of them, with charges of 50.80, gives 1050.80.
  c.VlrLiquido = t.DhBaixa.isValid() ? t.VlrBaixa : t.ValorLiquido - (t.VlrMulta + t.VlrJuro) + c.JuroMulta;
  if (!t.VlrDesdob.Zero()) c.PercDesc = (t.VlrDesc / t.VlrDesdob * Decimal::Inteiro(100)).Arredonda(2);
  return c;
}

Decimal FatorCorrecaoMoeda(const QList<TCotacao>& cotacoes, const QDate& vencimento) {
  Decimal f = Decimal::Inteiro(1);
  const QDate mesVenc(vencimento.year(), vencimento.month(), 1);
  // The quotations must come newest month first, as the loop ends at the first one before the due
  // month, which is itself included. Rates of 1 and 2 percent give 1.01 x 1.02 = 1.0302; with no
  // quotation the factor stays 1.
  for (const TCotacao& c : cotacoes) {
    const QDate mes(c.DtMov.year(), c.DtMov.month(), 1);
    if (mes < mesVenc) break;
    f = f * (Decimal::Inteiro(1) + c.Cotacao / Decimal::Inteiro(100));
  }
  return f.ArredondaPar(8);
}

// ---- footer sums -------------------------------------------------------------------------

const char* const kColunasRodape[11] = {"VLRMULTAEMBUT", "VLRMULTANEGOC", "VLRMULTALIB", "VLRJUROEMBUT",
                                        "VLRJURONEGOC",  "VLRJUROLIB",    "VLRLIQUIDO",  "VLRBAIXA",
                                        "JUROMULTA",     "VLRDESDOB",     "VLRDESC"};

void TSomasRodape::Adiciona(const Decimal (&valores)[11], int recDesp, bool ambosTipos) {
  // The values must arrive in the order of kColunasRodape, where Valor looks them up by name. The
  // sign is applied only when both types are listed, so a list of payables alone is summed without
  // changing its sign.
  const Decimal sinal = Decimal::Inteiro(ambosTipos ? recDesp : 1);
  for (int i = 0; i < 11; ++i) Soma[i] += valores[i] * sinal;
}

Decimal TSomasRodape::Valor(const QString& coluna) const {
  for (int i = 0; i < 11; ++i)
    if (coluna == QLatin1String(kColunasRodape[i])) return Soma[i];
  return {};
}

// ---- row colours ---------------------------------------------------------------------------

TCoresLinha CoresLinha(const TAgendaFinPref& pref, int recDesp, qint64 nuReneg, bool provisao,
                       const QDateTime& dhBaixa, const QDate& dtVenc, const QDate& hoje) {
  const bool receita = recDesp == 1 || (recDesp == 0 && nuReneg > 0);
  const bool baixado = dhBaixa.isValid();
  TCoresLinha c;
  if (receita) {
    c.Fundo = baixado ? pref.RecebidosFundo : pref.AReceberFundo;
    c.Fonte = baixado ? pref.RecebidosFonte : pref.AReceberFonte;
  } else {
    c.Fundo = baixado ? pref.PagosFundo : pref.APagarFundo;
    c.Fonte = baixado ? pref.PagosFonte : pref.APagarFonte;
  }
  if (provisao) c.Fundo = ui::cores::clBtnFace;
  if (baixado) {
    const QDate baixa = dhBaixa.date();
    // The later test wins: due on the 5th and settled on the 15th, with today the 10th, a title is
    // first marked late and then takes the future-settlement font. Settlement on the due date
    // itself keeps the font of its type.
    if (baixa > dtVenc) c.Fonte = pref.AtrasadasFonte;
    else if (baixa < dtVenc) c.Fonte = pref.AntecipadasFonte;
    if (baixa > hoje) c.Fonte = pref.BaixaFuturaFonte;
  }
  return c;
}

// ---- due-date interval -------------------------------------------------------------------

QPair<QDate, QDate> IntervaloVencimento(int tipo, const QDate& hoje, int ultimos, int proximos) {
  switch (tipo) {
    case 0: return {hoje, hoje};
    case 1: {
      // Qt counts Monday as 1 and Sunday as 7.
      const QDate domingo = hoje.addDays(-(hoje.dayOfWeek() % 7));
      return {domingo, domingo.addDays(6)};
    }
    case 2: return {QDate(hoje.year(), hoje.month(), 1), QDate(hoje.year(), hoje.month(), hoje.daysInMonth())};
    case 4: return {hoje.addDays(-ultimos), hoje.addDays(proximos)};
    // Invalid dates mean no limit; Condicoes adds no due-date condition for them.
    default: return {QDate(), QDate()};
  }
}

// ---- sorting -----------------------------------------------------------------------------

namespace fichaFinanceiraOrdem {
// The expression of an extra column's select item ("FIN.AD_X AS FINAD_X")
// named by its field name; empty when none is.
QString ExpressaoExtra(const QString& coluna, const QStringList& extras) {
  for (const QString& e : extras) {
    // The last " AS " marks the alias, since the expression may hold one of its own: "CAST(X AS
    // INT) AS Y" is split before Y. The 4 skips the length of " AS ".
    const qsizetype p = e.lastIndexOf(QLatin1String(" AS "), -1, Qt::CaseInsensitive);
    if (p > 0 && e.mid(p + 4).trimmed().compare(coluna, Qt::CaseInsensitive) == 0) return e.left(p).trimmed();
  }
  return QString();
}
}  // namespace fichaFinanceiraOrdem

QString OrdemValida(const QString& coluna, const QStringList& extras) {
  // Names are compared in upper case, the list's own columns before the extras. An unknown, empty
  // or unsortable column falls back to DTNEG, so the list still opens.
  const QString c = coluna.trimmed().toUpper();
  for (const auto& p : Colunas())
    if (p.first == c && !p.second.isEmpty()) return c;
  if (!c.isEmpty() && !fichaFinanceiraOrdem::ExpressaoExtra(c, extras).isEmpty()) return c;
  return QStringLiteral("DTNEG");
}

QString ExpressaoOrdem(const QString& coluna, const QStringList& extras) {
  // Expects a name already passed through OrdemValida, since this comparison with the list's
  // columns is case-sensitive.
  for (const auto& p : Colunas())
    if (p.first == coluna && !p.second.isEmpty()) return p.second;
  const QString e = fichaFinanceiraOrdem::ExpressaoExtra(coluna, extras);
  return e.isEmpty() ? QStringLiteral("FIN.DTNEG") : e;
}

QString ExpressaoExtra(const QString& coluna, const QStringList& extras) {
  return fichaFinanceiraOrdem::ExpressaoExtra(coluna, extras);
}

}  // namespace fichaFin
