/*
 * Turns each goal's configuration row into SQL passes over notes and titles, and posts the grouped
 * sums to the goal rows of TGMMET. A request object carries the configuration, dimensions and
 * filters to the query builder. The module runs the resulting texts with one shared set of binds
 * and adds every returned row to the goal row having the same key. The last part works on TGMTRA:
 * it writes a note's commitments item by item, rebuilds them until one is approved, and checks the
 * approved ones against the note's current values. Both halves share the dimension list, the
 * period start rule and the item value expression.
 */
#include "services/goals/metas.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/hierarquia.h"
#include "base/periodos.h"
#include "base/security/metasSQL.h"
#include "base/servicos/IFilAcum.h"
#include "pricing/dmMargem.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"

namespace metasReal {

namespace metas_impl {

// The dimension switches of TGMCFG with their column in a commercial goal
// and in a financial goal (empty: not used there).
struct Chave {
  // The value in this TGMCFG column does two jobs: above zero it switches the dimension on, and it
  // also gives the dimension's position in the SELECT, the GROUP BY and the goal key.
  // MontaDimensoes skips zero and negative values.
  const char* campo;
  const char* comercial;
  const char* financeira;
};
// MontaDimensoes walks this table in order and files each dimension under its configured position.
// Should two entries carry the same position, the later one here replaces the earlier, so the
// order of the rows matters in that case.
const Chave kChaves[] = {
    {"CENTRORESULTADO", "TGFCAB.CODCENCUS", "FIN.CODCENCUS"},
    {"NATUREZA", "TGFCAB.CODNAT", "FIN.CODNAT"},
    {"PROJETO", "TGFCAB.CODPROJ", "FIN.CODPROJ"},
    {"VENDEDOR", "TGFCAB.CODVEND", "FIN.CODVEND"},
    {"CODPARC", "TGFCAB.CODPARC", "FIN.CODPARC"},
    {"REGIAO", "PAR.CODREG", "PAR.CODREG"},
    {"CIDADE", "PAR.CODCID", "PAR.CODCID"},
    {"UF", "CID.UF", "CID.UF"},
    {"PAIS", "UFS.CODPAIS", "UFS.CODPAIS"},
    {"PERFIL", "PAR.CODTIPPARC", "PAR.CODTIPPARC"},
    {"EMPRESA", "ITE.CODEMP", "FIN.CODEMP"},
    {"CODGER", "TGFVEN.CODGER", "TGFVEN.CODGER"},
    {"CONTROLE", "ITE.CONTROLE", ""},
    {"LOCAL", "ITE.CODLOCALORIG", ""},
    {"PRODUTO", "ITE.CODPROD", ""},
    {"GRUPO", "PRO.CODGRUPOPROD", ""},
    {"MARCA", "PRO.MARCA", ""},
    {"VENDITEM", "ITE.CODVEND", ""},
    {"EXECUTANTE", "ITE.CODEXEC", ""},
};

// The tables a substitution may read, by the alias the queries give them.
const char* const kAliases[][2] = {{"TGFCAB", "TGFCAB"}, {"ITE", "TGFITE"}, {"PAR", "TGFPAR"}, {"CID", "TSICID"},
                                   {"UFS", "TSIUFS"},     {"PRO", "TGFPRO"}, {"TGFVEN", "TGFVEN"}, {"TSIREG", "TSIREG"},
                                   {"FIN", "TGFFIN"}};

// Callers read the result in two ways: nonzero means the dimension is used, and in MontaDimensoes
// the positive number is its position.
int Usa(const QVariantMap& cfg, const char* campo) { return static_cast<int>(conv::Inteiro(cfg, campo)); }
// Only the letter C makes a goal commercial; every other value is handled as a financial goal. The
// commitment code sets this letter in a copy of the configuration to get item columns for any
// goal.
bool Comercial(const QVariantMap& cfg) { return conv::Texto(cfg, "TIPMETA") == QLatin1String("C"); }

// A sign of 1 or -1 set for the TOP in the goal wins. Without one, a reserving item counts as 1,
// and otherwise the stock movement is inverted: an item with ATUALESTOQUE -1 gives 1, one with 1
// gives -1. A result of 0 reaches Posta, which drops the row.
const char* const kSinalItem =
    "CASE WHEN TME.RECDESP = 1 OR TME.RECDESP = -1 THEN TME.RECDESP WHEN ITE.RESERVA = 'S' THEN 1 ELSE "
    "(ITE.ATUALESTOQUE * -1) END";
// A title's own RECDESP is the sign, unless it is 0; then the sign of the NURENEG number decides,
// so a negative NURENEG counts as an expense.
const char* const kSinalTitulo = "CASE WHEN FIN.RECDESP = 0 THEN SIGN(FIN.NURENEG) ELSE FIN.RECDESP END";
// Used for notes that make no titles, where no title can supply a sign. Unless the goal fixes it,
// movement L gives 1, Q gives -1 and the others give 0, which Posta does not post.
const char* const kSinalNota =
    "CASE WHEN TME.RECDESP = 1 OR TME.RECDESP = -1 THEN TME.RECDESP WHEN FIN.TIPMOV = 'L' THEN 1 WHEN FIN.TIPMOV = 'Q' "
    "THEN -1 ELSE 0 END";
// The net item value, for example 100 total, 10 discount, 5 substitution and 3 IPI give 100 - 10 +
// 5 + 3 = 98. The COALESCE calls stop one null column from making the whole sum null, and the
// outer parentheses let callers multiply the expression by an index or a share.
const char* const kValorItem =
    "(COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) - COALESCE(ITE.VLRREPRED, 0) + COALESCE(ITE.VLRSUBST, 0) + "
    "COALESCE(ITE.VLRIPI, 0))";

// The period start of the column for the engine in use.
QString Periodo(int periodo, const QString& coluna, db::Engine e) {
  // The first two characters of the shared expression are cut because callers write their own
  // comma before it in the SELECT and use it bare in the GROUP BY. Period 10 is read as 0,
  // although the callers here test for 10 first and then leave the date out.
  return ExpressaoInicioPeriodo(periodo == 10 ? 0 : periodo, coluna, e).mid(2);
}

}  // namespace metas_impl

// Raises a title's value by the same ratio that withholdings lowered its note. With a note of 900
// and 100 of INSS, the ratio is 900 / 1000 = 0.9, so a title of 450 becomes 500. Taxes recorded on
// the title with TIPIMP -1 are then added. A note worth 0 yields NULL and so a ratio of 1, which
// avoids dividing by zero; a title without a note also uses 1.
QString ValorBrutoTitulo() {
  return QStringLiteral(
      "FIN.VLRDESDOB / (CASE WHEN FIN.NUNOTA > 0 THEN COALESCE((SELECT CASE WHEN C.VLRNOTA = 0 THEN NULL ELSE C.VLRNOTA / "
      "(C.VLRNOTA + COALESCE(C.VLRINSS, 0) + COALESCE(C.VLRIRF, 0) + CASE WHEN C.ISSRETIDO = 'S' THEN COALESCE(C.VLRISS, 0) "
      "ELSE 0 END + COALESCE((SELECT SUM(I.VALOR) FROM TGFIMN I WHERE I.NUNOTA = FIN.NUNOTA AND I.TIPIMP = -1), 0)) END "
      "FROM TGFCAB C WHERE C.NUNOTA = FIN.NUNOTA), 1) ELSE 1 END) + COALESCE((SELECT SUM(I.VALOR) FROM TGFIMF I WHERE "
      "I.NUFIN = FIN.NUFIN AND I.TIPIMP = -1), 0)");
}

namespace metas_impl {

// How a pass reads the apportionment.
enum class Rateio { Nenhum, Criterios, Notas, TitulosDeNotas, Titulos };

}  // namespace metas_impl

using namespace metas_impl;

// Two result columns have another name in TGMMET; the rest pass through unchanged. Posta and
// GeraCompromissos must both name key columns through this function, or their lookups would use
// columns the goal rows do not have.
QString NomeColunaMeta(const QString& resultado) {
  if (resultado == QLatin1String("CODLOCALORIG")) return QStringLiteral("CODLOCAL");
  if (resultado == QLatin1String("UF")) return QStringLiteral("CODUF");
  return resultado;
}

// Collects the dimensions that are switched on, sorted by position, and then applies the
// substitutions to them. Each one leaves with three matching texts: what to select, what to group
// by, and the name under which the result row holds the value. juntaRegiao is an output, reset on
// entry and set only when a substitution reads TSIREG.
QVector<TDimensao> MontaDimensoes(int codMeta, const QVariantMap& cfg, const QList<TSubstituicao>& subs,
                                  const std::function<bool(const QString&, const QString&)>& colunaExiste,
                                  bool& juntaRegiao) {
  juntaRegiao = false;
  const bool comercial = Comercial(cfg);
  const bool item = Usa(cfg, "VENDITEM") != 0, exec = Usa(cfg, "EXECUTANTE") != 0;
  // The map sorts by key, so the list returned at the end follows the configured positions, not
  // the order of kChaves.
  QMap<int, TDimensao> porPosicao;
  for (const Chave& k : kChaves) {
    const int pos = Usa(cfg, k.campo);
    if (pos <= 0) continue;
    QString sel = QString::fromLatin1(comercial ? k.comercial : k.financeira);
    // An empty column means this kind of goal cannot use the dimension, for example PRODUTO in a
    // financial goal, so a switch left on there is ignored without an error.
    if (sel.isEmpty()) continue;
    TDimensao d;
    d.campo = QString::fromLatin1(k.campo);
    // With an executor but no item seller, the executor takes the seller's place and comes back as
    // CODVEND, a column the goal rows have. With both in use, CODEXEC stays a separate column and
    // CalculaRealizadoMeta posts the row a second time for the executor.
    if (comercial && d.campo == QLatin1String("EXECUTANTE") && !item) sel = QStringLiteral("ITE.CODEXEC AS CODVEND");
    // One dimension here selects two columns: the seller's manager, and the executor's manager as
    // GEREXEC, which Posta reads in the executor's posting. VEX is the second TGFVEN that the
    // commercial pass joins when both switches are on.
    if (comercial && d.campo == QLatin1String("CODGER") && item && exec) sel = QStringLiteral("TGFVEN.CODGER, VEX.CODGER AS GEREXEC");
    d.select = sel;
    // The GROUP BY takes the bare columns, since an alias given with AS is not part of a grouping
    // expression. The two special selects above are therefore mapped back by hand.
    d.grupo = sel == QLatin1String("ITE.CODEXEC AS CODVEND")                ? QStringLiteral("ITE.CODEXEC")
              : sel == QLatin1String("TGFVEN.CODGER, VEX.CODGER AS GEREXEC") ? QStringLiteral("TGFVEN.CODGER, VEX.CODGER")
                                                                              : sel;
    // Everything after the first dot is the result name: TGFCAB.CODNAT gives CODNAT. The pair of
    // managers leaves text that still has a dot in it, which is how the next lines recognise it
    // and name it CODGER.
    const QString resto = sel.section(QLatin1Char('.'), 1).trimmed();
    d.resultado = sel == QLatin1String("ITE.CODEXEC AS CODVEND") ? QStringLiteral("CODVEND")
                  : resto.contains(QLatin1Char('.'))             ? QStringLiteral("CODGER")
                                                                  : resto;
    porPosicao.insert(pos, d);
  }
  // A substitution names one column of a table the query reads: pasted
  // into the SQL, anything else could change what it does.
  static const QRegularExpression forma(QStringLiteral("^([A-Z][A-Z0-9_]*)\\.([A-Z][A-Z0-9_]*)$"));
  // Substitutions for a dimension the goal does not use are skipped before their form is checked,
  // so only those that would reach the SQL can raise the exception. If a dimension has two, the
  // later one stands.
  for (const TSubstituicao& s : subs) {
    const QString campo = s.campo.trimmed().toUpper(), subst = s.substituto.trimmed().toUpper();
    if (campo.isEmpty() || subst.isEmpty()) continue;
    auto it = std::find_if(porPosicao.begin(), porPosicao.end(), [&](const TDimensao& d) { return d.campo == campo; });
    if (it == porPosicao.end()) continue;
    const QRegularExpressionMatch m = forma.match(subst);
    QString tabela;
    // The alias is translated to its real table because the catalogue knows tables, not aliases:
    // ITE.CODPROD is looked up as column CODPROD of TGFITE. An alias absent from kAliases, or a
    // text that is not of the form alias, dot, column, leaves the table empty and leads to the
    // exception.
    if (m.hasMatch())
      for (const auto& a : kAliases)
        if (m.captured(1) == QLatin1String(a[0])) tabela = QString::fromLatin1(a[1]);
    if (tabela.isEmpty() || !colunaExiste(tabela, m.captured(2)))
      throw Exception(QStringLiteral("Substituição inválida na meta %1: %2").arg(codMeta).arg(s.substituto.trimmed()));
    it->grupo = subst;
    // The replaced column keeps the old result name: PAR.CODREG put in for the nature is selected
    // as PAR.CODREG AS CODNAT. Posta can then find the value and its goal column without knowing
    // about the substitution.
    it->select = subst + QStringLiteral(" AS ") + it->resultado;
    // TSIREG is not among the default columns, so this flag is what tells Juncoes to add the
    // table; without it the query would name an alias missing from its FROM.
    if (m.captured(1) == QLatin1String("TSIREG")) juntaRegiao = true;
  }
  return porPosicao.values().toVector();
}

// If both engine flags are given, oracle wins and interbase is passed on as false.
QString ExpressaoPeriodo(int periodo, const QString& coluna, bool interbase, bool oracle) {
  return ExpressaoInicioPeriodo(periodo, coluna, oracle, interbase && !oracle);
}

// The counterpart in C++ of the SQL period expression, used to get the DTREF of goal rows and
// commitments. Periods 0 and 10 keep the date as it is: the first works by day, the second uses
// the start of its interval, which the callers put in the row.
QDate InicioDoPeriodo(int periodo, const QDate& d) {
  if (periodo == 0 || periodo == 10) return d;
  return os::ToQDate(InicioPeriodo(periodo, os::FromQDate(d)));
}

// The DIA stored with a row: the day of the month for daily goals, so 17 for 17 March, 1 for
// single-interval goals and 0 for the others.
int DiaDaLinha(int periodo, const QDate& dtRef) { return periodo == 0 ? dtRef.day() : periodo == 10 ? 1 : 0; }

// Adds one realised row to the running totals. An expense lowers the quantity but raises realDesp,
// so amounts of both kinds are kept with their own sign: 3 units worth 50.00 with sign -1 change
// qtdReal by -3 and realDesp by +50.00. Each value is rounded to two places before it is added,
// not the total afterwards. Any sign other than 0 and 1 counts as an expense.
void SomaRealizado(TSomaMeta& s, int recDesp, double qtd, num::Decimal valor) {
  if (recDesp == 0) return;
  if (recDesp == 1) {
    s.qtdReal += qtd;
    s.realRec += valor.Arredonda(2);
  } else {
    s.qtdReal -= qtd;
    s.realDesp += valor.Arredonda(2);
  }
}

// ---- the realised queries --------------------------------------------------------------

namespace metas_impl {

// Builds the text of one pass at a time from the request, without touching the database. Column
// names and operators from the filters are pasted into the text, so ChecaFiltros must have
// accepted them before a pass is built.
struct Construtor {
  // Held by reference: the request has to outlive the builder, as it does in ConsultasRealizado
  // and RealizadoNota, where both live within one call.
  const TPedidoRealizado& p;
  bool comercial;
  int periodo;
  bool rateio;  // the goal is apportioned (nature, centre or project used)
  QVector<TDimensao> dims;

  // The dimension selects and groups of a pass; the apportioned passes read
  // nature, centre and project from the apportionment.
  QPair<QString, QString> Dimensoes(bool daRateio, const QString& prefixo) const {
    // Each piece begins with its own comma, so both texts can be appended directly behind what is
    // already there, and a goal without dimensions simply adds nothing.
    QString sel, grp;
    for (const TDimensao& d : dims) {
      QString s = d.select, g = d.grupo;
      // The prefix is part of the text replaced, so only the note's or title's own columns move to
      // the apportionment: TGFCAB.CODNAT becomes RAT.CODNAT, while a substituted PAR.CODREG AS
      // CODNAT is left alone.
      if (daRateio)
        for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"}) {
          s.replace(prefixo + QLatin1String(c), QStringLiteral("RAT.") + QLatin1String(c));
          g.replace(prefixo + QLatin1String(c), QStringLiteral("RAT.") + QLatin1String(c));
        }
      sel += QStringLiteral(", ") + s;
      grp += QStringLiteral(", ") + g;
    }
    return {sel, grp};
  }
  // Looks in the final select texts, after substitution, and not in the switches. A table is thus
  // joined also when only a substitution brings it in. Callers pass the alias with its dot to
  // avoid matching a mere part of a column name.
  bool Nomeia(const char* alias) const {
    for (const TDimensao& d : dims)
      if (d.select.contains(QLatin1String(alias))) return true;
    return false;
  }
  // Partner, region, city, state and seller joins of the dimensions.
  void Juncoes(QStringList& tabelas, QStringList& conds, const QString& parceiro) const {
    // The tables hang on one another: the state is reached through the city and the city through
    // the partner. A dimension on UFS therefore needs all three joins, and one on CID needs two.
    const bool cid = Nomeia("CID.") || Nomeia("UFS."), ufs = Nomeia("UFS.");
    if (p.juntaRegiao || cid || Nomeia("PAR.")) {
      tabelas << QStringLiteral("TGFPAR PAR");
      conds << QStringLiteral("AND %1 = PAR.CODPARC").arg(parceiro);
    }
    if (p.juntaRegiao) {
      tabelas << QStringLiteral("TSIREG");
      conds << QStringLiteral("AND PAR.CODREG = TSIREG.CODREG");
    }
    if (cid) {
      tabelas << QStringLiteral("TSICID CID");
      conds << QStringLiteral("AND PAR.CODCID = CID.CODCID");
    }
    if (ufs) {
      tabelas << QStringLiteral("TSIUFS UFS");
      conds << QStringLiteral("AND CID.UF = UFS.CODUF");
    }
  }
  // The bind names follow the position in the filter list, :F0, :F1 and so on, and Parametros
  // numbers its values the same way. Both must get the same list in the same order. No filters
  // gives no condition at all, instead of an empty pair of parentheses.
  QStringList Filtros(const QString& alias) const {
    QStringList l;
    for (int i = 0; i < p.filtros.size(); ++i) {
      const TFiltroMeta& f = p.filtros[i];
      const QString col = f.coluna.trimmed().toUpper();
      // The manager is a column of the seller, not of the note or title, so this filter goes to
      // TGFVEN whatever alias is passed. ConsultasRealizado refuses it unless the goal uses
      // CODGER, which is also what makes the passes join that table.
      const QString alvo = col == QLatin1String("CODGER") ? QStringLiteral("TGFVEN.CODGER") : alias + QLatin1Char('.') + col;
      l << QStringLiteral("%1 %2 :F%3").arg(alvo, f.operador).arg(i);
    }
    if (l.isEmpty()) return {};
    return {QStringLiteral("AND (") + l.join(QStringLiteral(" AND ")) + QLatin1Char(')')};
  }
  // Puts the clauses together as given: the first condition must bring its own WHERE and the later
  // ones their AND. The GROUP BY is always written, so the group text may not be empty.
  static QString Texto(const QString& select, const QStringList& tabelas, const QStringList& conds, const QString& grupo) {
    QStringList l{select, QStringLiteral("FROM ") + tabelas.join(QStringLiteral(", "))};
    l << conds;
    l << QStringLiteral("GROUP BY ") + grupo;
    return l.join(QLatin1Char('\n'));
  }

  // A commercial pass.
  QString Comercial(Rateio r) const {
    const db::Engine e = p.engine;
    // Notes are dated by DTMOV when TIPODATA is L and by DTNEG otherwise. The same column serves
    // the selected period, the date range and the grouping; mixing two would post sums to the
    // wrong period.
    const QString dataCol =
        conv::Texto(p.cfg, "TIPODATA") == QLatin1String("L") ? QStringLiteral("TGFCAB.DTMOV") : QStringLiteral("TGFCAB.DTNEG");
    const bool daRateio = r != Rateio::Nenhum;
    // An apportioned pass counts only the share of each TGFRAT row: an item of 200 with PERCRATEIO
    // 25 adds 50 to that row's nature, centre and project. The factor goes inside the SUM, since
    // the share differs from row to row.
    const QString fator = daRateio ? QStringLiteral("RAT.PERCRATEIO / 100.00 * ") : QString();
    const auto [dsel, dgrp] = Dimensoes(daRateio, QStringLiteral("TGFCAB."));
    QString sel = QStringLiteral("SELECT ") + QLatin1String(kSinalItem) + QStringLiteral(" AS RECDESP");
    // A single-interval goal gets no DATA column, here or in the GROUP BY; CalculaRealizadoMeta
    // fills in the interval's start on every row.
    if (periodo != 10) sel += QStringLiteral(", ") + Periodo(periodo, dataCol, e) + QStringLiteral(" AS DATA");
    // Goals by weight multiply the quantity by the product's gross weight, a missing weight
    // counting as 0. Single-interval goals count only what is still to be delivered, with the sign
    // turned for movement E: 10 negotiated and 4 delivered give 6, or -6 for such a note.
    if (conv::Texto(p.cfg, "TIPQTD") == QLatin1String("P"))
      sel += QStringLiteral(", SUM(%1ITE.QTDNEG * COALESCE(PRO.PESOBRUTO, 0)) AS QTD").arg(fator);
    else if (periodo == 10)
      sel += QStringLiteral(", SUM(%1(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) * CASE WHEN TGFCAB.TIPMOV = 'E' THEN -1 "
                            "ELSE 1 END) AS QTD")
                 .arg(fator);
    else
      sel += QStringLiteral(", SUM(%1ITE.QTDNEG) AS QTD").arg(fator);
    // The margin expression is filled by CalculaRealizadoMeta for goals by profit or contribution
    // margin. When present it replaces the value expression and brings in the seller, product,
    // company, cost and negotiation type joins below.
    const bool margem = !p.itemMargem.isEmpty();
    // Goals by gross value multiply the items by the note's gross index.
    const QString indice = conv::Texto(p.cfg, "VALORBRUTO") == QLatin1String("S") ? QStringLiteral("VCA.INDITENSBRUTO")
                                                                                   : QStringLiteral("VCA.INDITENS");
    // For a single-interval goal the value is reduced to the undelivered share: an item worth 500
    // for 10 units with 4 delivered counts 500 / 10 * 6 = 300. The condition QTDNEG <> 0 added
    // further down for the same period is there for this division.
    if (margem)
      sel += p.itemMargem;
    else if (periodo == 10)
      sel += QStringLiteral(", SUM(%1(%2 * %3) / ITE.QTDNEG * (ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0))) AS VALOR")
                 .arg(fator, QLatin1String(kValorItem), indice);
    else
      sel += QStringLiteral(", SUM(%1(%2 * %3)) AS VALOR").arg(fator, QLatin1String(kValorItem), indice);
    sel += dsel;
    QStringList tabelas{QStringLiteral("TGFCAB"), QStringLiteral("VGFCAB VCA"), QStringLiteral("TGMTME TME"),
                        QStringLiteral("TGFITE ITE"), QStringLiteral("TGFTOP")};
    QStringList juncoes;
    // The goal's interval row also limits its scope by company, partner, centre and project, where
    // 0 in the row stands for no limit. Notes of movement O count only through items still
    // pending.
    if (periodo == 10) {
      tabelas << QStringLiteral("TGMCFGI MI");
      juncoes << QStringLiteral("AND MI.CODMETA = TME.CODMETA") << QStringLiteral("AND MI.CODEMP IN (0, TGFCAB.CODEMP)")
              << QStringLiteral("AND MI.CODPARC IN (0, TGFCAB.CODPARC)")
              << QStringLiteral("AND MI.CODCENCUS IN (0, TGFCAB.CODCENCUS)")
              << QStringLiteral("AND MI.CODPROJ IN (0, TGFCAB.CODPROJ)")
              << QStringLiteral("AND (TGFCAB.TIPMOV <> 'O' OR ITE.PENDENTE = 'S')")
              << QStringLiteral("AND ITE.QTDNEG <> 0");
    }
    Juncoes(tabelas, juncoes, QStringLiteral("TGFCAB.CODPARC"));
    const bool item = Usa(p.cfg, "VENDITEM") != 0, exec = Usa(p.cfg, "EXECUTANTE") != 0;
    // TGFVEN is joined once and its key depends on the switches: the item's seller if used,
    // otherwise the item's executor, otherwise the note's seller. With both item switches on, VEX
    // supplies the executor's record as well, because GEREXEC is read from it.
    if (Usa(p.cfg, "CODGER") != 0 || Nomeia("TGFVEN.") || margem) {
      tabelas << QStringLiteral("TGFVEN");
      if (item && exec) {
        tabelas << QStringLiteral("TGFVEN VEX");
        juncoes << QStringLiteral("AND ITE.CODVEND = TGFVEN.CODVEND") << QStringLiteral("AND ITE.CODEXEC = VEX.CODVEND");
      } else if (item) {
        juncoes << QStringLiteral("AND ITE.CODVEND = TGFVEN.CODVEND");
      } else if (exec) {
        juncoes << QStringLiteral("AND ITE.CODEXEC = TGFVEN.CODVEND");
      } else {
        juncoes << QStringLiteral("AND TGFCAB.CODVEND = TGFVEN.CODVEND");
      }
    }
    // The product is joined only if something reads it: group, brand, weight, a substitution or
    // the margin expression.
    if (Usa(p.cfg, "GRUPO") != 0 || Usa(p.cfg, "MARCA") != 0 || conv::Texto(p.cfg, "TIPQTD") == QLatin1String("P") ||
        Nomeia("PRO.") || margem) {
      tabelas << QStringLiteral("TGFPRO PRO");
      juncoes << QStringLiteral("AND ITE.CODPROD = PRO.CODPROD");
    }
    if (margem) {
      // The company, the latest cost row up to the note's date and the
      // negotiation type the margin items read.
      tabelas << QStringLiteral("TGFEMP EMP") << QStringLiteral("TGFCUS CUS") << QStringLiteral("TGFTPV");
      juncoes << QStringLiteral("AND TGFCAB.CODTIPVENDA = TGFTPV.CODTIPVENDA")
              << QStringLiteral("AND TGFCAB.DHTIPVENDA = TGFTPV.DHALTER") << QStringLiteral("AND TGFCAB.CODEMP = EMP.CODEMP")
              << QStringLiteral("AND ITE.USOPROD <> 'D'");
      juncoes << p.condicoesCusto;
    }
    if (daRateio) tabelas << QStringLiteral("TGFRAT RAT");
    if (r == Rateio::Criterios) tabelas << QStringLiteral("TGFCRI CRI");
    // TGFTOP is matched on DHTIPOPER as well as on the code. A code with several change dates
    // would otherwise match several rows and multiply the item sums.
    QStringList conds{QStringLiteral("WHERE %1 BETWEEN :DATINI AND :DATFIM").arg(dataCol),
                      QStringLiteral("AND TGFCAB.CODTIPOPER = TME.CODTIPOPER"), QStringLiteral("AND TME.COMPROMISSO = 'N'"),
                      QStringLiteral("AND TGFCAB.CODTIPOPER = TGFTOP.CODTIPOPER"),
                      QStringLiteral("AND TGFCAB.DHTIPOPER = TGFTOP.DHALTER"), QStringLiteral("AND TME.CODMETA = :CODMETA"),
                      QStringLiteral("AND TGFCAB.NUNOTA = ITE.NUNOTA")};
    if (conv::Texto(p.cfg, "INCCOMP") == QLatin1String("N")) conds << QStringLiteral("AND ITE.USOPROD <> 'D'");
    conds << QStringLiteral("AND TGFCAB.STATUSNOTA = 'L'") << QStringLiteral("AND TGFCAB.NUNOTA = VCA.NUNOTA");
    conds << juncoes;
    conds << Filtros(QStringLiteral("TGFCAB"));
    // These conditions keep the three passes apart so that no note is summed twice: a note with
    // its own apportionment belongs to the note pass, one without it but matching an automatic
    // criterion to the criterion pass, and the rest to the base pass.
    const QString excluiNotas =
        QStringLiteral("AND NOT EXISTS (SELECT R2.NUFIN FROM TGFRAT R2 WHERE R2.ORIGEM = 'E' AND R2.NUFIN = TGFCAB.NUNOTA)");
    const QString criterio = QStringLiteral(
        "AND CRI.AUTOMATICO = 'S' AND CRI.CODNAT = TGFCAB.CODNAT AND CRI.CODCENCUS = TGFCAB.CODCENCUS AND CRI.CODPROJ = "
        "TGFCAB.CODPROJ AND CRI.CODCRITERIO = RAT.NUFIN AND RAT.ORIGEM = 'C'");
    const QString excluiCriterio = QStringLiteral(
        "AND NOT EXISTS (SELECT 1 FROM TGFCRI C1 WHERE C1.AUTOMATICO = 'S' AND C1.CODNAT = TGFCAB.CODNAT AND C1.CODCENCUS = "
        "TGFCAB.CODCENCUS AND C1.CODPROJ = TGFCAB.CODPROJ)");
    // The exclusions apply only to goals using nature, centre or project. For other goals the base
    // pass is the only one, and excluding apportioned notes there would lose them. When no
    // automatic criterion exists, its exclusion is left out because it could match nothing.
    if (r == Rateio::Nenhum && rateio) {
      conds << excluiNotas;
      if (p.criterios) conds << excluiCriterio;
    } else if (r == Rateio::Criterios) {
      conds << excluiNotas << criterio;
    } else if (r == Rateio::Notas) {
      conds << QStringLiteral("AND (RAT.ORIGEM = 'E' AND TGFCAB.NUNOTA = RAT.NUFIN)");
    }
    // Every selected column that is not a sum has to be repeated here: period, sign and
    // dimensions. The sign being part of the group, one key may return both a revenue row and an
    // expense row, and each is posted on its own.
    QString grupo = periodo != 10 ? Periodo(periodo, dataCol, e) + QStringLiteral(", ") : QString();
    grupo += QLatin1String(kSinalItem) + dgrp;
    return Texto(sel, tabelas, conds, grupo);
  }

  // A single-interval commercial goal whose TOPs include one of type 'I':
  // the titles that do not come from notes, over the interval.
  QString TitulosIntervalo(Rateio r) const {
    // Here only N selects the negotiation date; every other TIPODATA goes by DHMOV.
    const QString dataCol =
        conv::Texto(p.cfg, "TIPODATA") == QLatin1String("N") ? QStringLiteral("FIN.DTNEG") : QStringLiteral("FIN.DHMOV");
    const bool daRateio = r != Rateio::Nenhum;
    const QString fator = daRateio ? QStringLiteral("RAT.PERCRATEIO / 100.00 * ") : QString();
    // The note's columns are the title's; the product is the nature's.
    QString dsel, dgrp;
    // The dimensions were built for items, which titles do not have. Product, group and brand are
    // therefore reached through the product registered on the title's nature.
    const bool produto = Usa(p.cfg, "PRODUTO") != 0 || Usa(p.cfg, "GRUPO") != 0 || Usa(p.cfg, "MARCA") != 0;
    for (const TDimensao& d : dims) {
      QString sel = d.select, grp = d.grupo;
      // The order of the replacements matters: the note's prefix first becomes FIN, and only then
      // can nature, centre and project move on from FIN to RAT. In an apportioned pass
      // TGFCAB.CODNAT thus ends as RAT.CODNAT.
      for (QString* t : {&sel, &grp}) {
        t->replace(QStringLiteral("TGFCAB."), QStringLiteral("FIN."));
        t->replace(QStringLiteral("ITE.CODPROD"), QStringLiteral("COALESCE(NAT.CODPROD, 0)"));
        if (daRateio)
          for (const char* c : {"CODNAT", "CODCENCUS", "CODPROJ"})
            t->replace(QStringLiteral("FIN.") + QLatin1String(c), QStringLiteral("RAT.") + QLatin1String(c));
      }
      // The COALESCE expression has no column name of its own, and Posta looks for CODPROD in the
      // row. A substituted product already carries its alias and must not get a second one.
      if (d.campo == QLatin1String("PRODUTO") && !sel.contains(QLatin1String(" AS "))) sel += QStringLiteral(" AS CODPROD");
      dsel += QStringLiteral(", ") + sel;
      dgrp += QStringLiteral(", ") + grp;
    }
    const QString valor = conv::Texto(p.cfg, "VALORBRUTO") == QLatin1String("S")
                              ? QStringLiteral("FIN.VLRDESDOB + COALESCE((SELECT SUM(I.VALOR) FROM TGFIMF I WHERE I.NUFIN = "
                                               "FIN.NUFIN AND I.TIPIMP = -1), 0)")
                              : QStringLiteral("FIN.VLRDESDOB");
    // Titles have no quantity, so a zero keeps the row in the shape of the item passes and leaves
    // the quantity total unchanged.
    const QString sel = QStringLiteral("SELECT ") + QLatin1String(kSinalTitulo) +
                        QStringLiteral(" AS RECDESP, 0.00 AS QTD, SUM(%1(%2)) AS VALOR").arg(fator, valor) + dsel;
    QStringList tabelas{QStringLiteral("TGFFIN FIN"), QStringLiteral("TGMTME TME"), QStringLiteral("TGMCFGI MI")};
    QStringList juncoes;
    if (produto) {
      tabelas << QStringLiteral("TGFNAT NAT") << QStringLiteral("TGFPRO PRO");
      juncoes << QStringLiteral("AND FIN.CODNAT = NAT.CODNAT") << QStringLiteral("AND NAT.CODPROD = PRO.CODPROD");
    }
    Juncoes(tabelas, juncoes, QStringLiteral("FIN.CODPARC"));
    if (Usa(p.cfg, "CODGER") != 0) {
      tabelas << QStringLiteral("TGFVEN");
      juncoes << QStringLiteral("AND FIN.CODVEND = TGFVEN.CODVEND");
    }
    if (daRateio) tabelas << QStringLiteral("TGFRAT RAT");
    if (r == Rateio::Criterios) tabelas << QStringLiteral("TGFCRI CRI");
    // Titles of ORIGEM E are left out, as they would repeat notes already counted by the item
    // passes. A renegotiated title, one with NURENEG filled, counts only if TGFREN lists it with
    // an original renegotiation of 0. The interval row limits the scope as it does for notes.
    QStringList conds{QStringLiteral("WHERE %1 BETWEEN :DATINI AND :DATFIM").arg(dataCol),
                      QStringLiteral("AND ((FIN.NURENEG IS NULL OR FIN.NURENEG = 0) OR EXISTS (SELECT 1 FROM TGFREN REN "
                                     "WHERE REN.NUFIN = FIN.NUFIN AND REN.NURENEGORIG = 0))"),
                      QStringLiteral("AND FIN.ORIGEM <> 'E'"), QStringLiteral("AND FIN.CODTIPOPER = TME.CODTIPOPER"),
                      QStringLiteral("AND TME.CODMETA = :CODMETA"), QStringLiteral("AND MI.CODMETA = TME.CODMETA"),
                      QStringLiteral("AND MI.CODEMP IN (0, FIN.CODEMP)"), QStringLiteral("AND MI.CODPARC IN (0, FIN.CODPARC)"),
                      QStringLiteral("AND MI.CODCENCUS IN (0, FIN.CODCENCUS)"),
                      QStringLiteral("AND MI.CODPROJ IN (0, FIN.CODPROJ)")};
    conds << juncoes << Filtros(QStringLiteral("FIN"));
    const QString excluiProprio =
        QStringLiteral("AND NOT EXISTS (SELECT R1.NUFIN FROM TGFRAT R1 WHERE R1.ORIGEM = 'F' AND R1.NUFIN = FIN.NUFIN)");
    const QString excluiCriterio = QStringLiteral(
        "AND NOT EXISTS (SELECT 1 FROM TGFCRI C1 WHERE C1.AUTOMATICO = 'S' AND C1.CODNAT = FIN.CODNAT AND C1.CODCENCUS = "
        "FIN.CODCENCUS AND C1.CODPROJ = FIN.CODPROJ)");
    // The same division as for notes, with the title's own apportionment, origin F, in place of
    // the note's: titles having one go to the title pass, those without one but with a criterion
    // to the criterion pass, the remaining ones to the plain pass.
    if (r == Rateio::Nenhum && rateio) {
      conds << excluiProprio;
      if (p.criterios) conds << excluiCriterio;
    } else if (r == Rateio::Criterios) {
      conds << excluiProprio
            << QStringLiteral("AND CRI.AUTOMATICO = 'S' AND CRI.CODNAT = FIN.CODNAT AND CRI.CODCENCUS = FIN.CODCENCUS AND "
                              "CRI.CODPROJ = FIN.CODPROJ AND CRI.CODCRITERIO = RAT.NUFIN AND RAT.ORIGEM = 'C'");
    } else if (r == Rateio::Titulos) {
      conds << QStringLiteral("AND (RAT.ORIGEM = 'F' AND FIN.NUFIN = RAT.NUFIN)");
    }
    return Texto(sel, tabelas, conds, QLatin1String(kSinalTitulo) + dgrp);
  }

  // A financial pass over titles (notas false) or over the notes of TOPs
  // that make no titles.
  QString Financeira(Rateio r, bool notas) const {
    const db::Engine e = p.engine;
    const QString tipoData = conv::Texto(p.cfg, "TIPODATA");
    // Both sources are read under the alias FIN, so dimensions, filters and joins need no second
    // version. The date does depend on the source: the note pass always uses DTNEG, while titles
    // follow TIPODATA by due, settlement or movement date, with DTNEG as the default.
    QString dataCol = notas                               ? QStringLiteral("FIN.DTNEG")
                      : tipoData == QLatin1String("V")    ? QStringLiteral("FIN.DTVENC")
                      : tipoData == QLatin1String("B")    ? QStringLiteral("FIN.DHBAIXA")
                      : tipoData == QLatin1String("L")    ? QStringLiteral("FIN.DHMOV")
                                                          : QStringLiteral("FIN.DTNEG");
    const bool daRateio = r != Rateio::Nenhum;
    const QString fator = daRateio ? QStringLiteral("RAT.PERCRATEIO / 100.00 * ") : QString();
    const auto [dsel, dgrp] = Dimensoes(daRateio, QStringLiteral("FIN."));
    const QString sinal = QLatin1String(notas ? kSinalNota : kSinalTitulo);
    QString sel = QStringLiteral("SELECT ") + sinal + QStringLiteral(" AS RECDESP");
    if (periodo != 10) sel += QStringLiteral(", ") + Periodo(periodo, dataCol, e) + QStringLiteral(" AS DATA");
    sel += QStringLiteral(", 0.00 AS QTD");
    // The choice runs from top to bottom: notes give their total, goals by settlement date the
    // amount settled, and only then does the gross option matter. A goal by settlement date
    // therefore ignores VALORBRUTO.
    QString valor = notas                                                ? QStringLiteral("FIN.VLRNOTA")
                    : tipoData == QLatin1String("B")                     ? QStringLiteral("FIN.VLRBAIXA")
                    : conv::Texto(p.cfg, "VALORBRUTO") == QLatin1String("S") ? ValorBrutoTitulo()
                                                                         : QStringLiteral("FIN.VLRDESDOB");
    sel += QStringLiteral(", SUM(%1%2) AS VALOR").arg(fator, valor) + dsel;
    // TGFNAT and TSICUS are inner joins, so a title or note whose nature or centre is not
    // registered does not enter the sum, even when the goal uses neither dimension.
    QStringList tabelas{notas ? QStringLiteral("TGFCAB FIN") : QStringLiteral("TGFFIN FIN"), QStringLiteral("TGFNAT"),
                        QStringLiteral("TSICUS"), QStringLiteral("TGMTME TME")};
    QStringList juncoes;
    Juncoes(tabelas, juncoes, QStringLiteral("FIN.CODPARC"));
    // Profit and margin goals over titles read the titles' values of
    // registered sellers.
    const QString tipVlr = conv::Texto(p.cfg, "TIPVLR");
    if (Usa(p.cfg, "CODGER") != 0 || Nomeia("TGFVEN.") || tipVlr == QLatin1String("L") || tipVlr == QLatin1String("M")) {
      tabelas << QStringLiteral("TGFVEN");
      juncoes << QStringLiteral("AND FIN.CODVEND = TGFVEN.CODVEND");
    }
    if (daRateio) tabelas << QStringLiteral("TGFRAT RAT");
    if (r == Rateio::Criterios) tabelas << QStringLiteral("TGFCRI CRI");
    QStringList conds{QStringLiteral("WHERE %1 BETWEEN :DATINI AND :DATFIM").arg(dataCol),
                      QStringLiteral("AND TGFNAT.CODNAT = FIN.CODNAT"), QStringLiteral("AND TSICUS.CODCENCUS = FIN.CODCENCUS")};
    // Only notes whose TOP has ATUALFIN 0 are read here. Those of other TOPs are represented by
    // their titles, and reading both would count the same money twice.
    if (notas) {
      conds << QStringLiteral("AND EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER = FIN.CODTIPOPER AND T.DHALTER = "
                              "FIN.DHTIPOPER AND T.ATUALFIN = 0)")
            << QStringLiteral("AND FIN.STATUSNOTA = 'L'") << QStringLiteral("AND FIN.CODTIPOPER = TME.CODTIPOPER");
    } else {
      // A provisional title counts only while it is not settled.
      conds << QStringLiteral("AND (FIN.PROVISAO = 'N' OR FIN.DHBAIXA IS NULL)");
      // By negotiation or movement date, renegotiated titles need the TGFREN test. By due or
      // settlement date the test is instead that the title's own RECDESP is not 0.
      if (tipoData == QLatin1String("N") || tipoData == QLatin1String("L"))
        conds << QStringLiteral("AND ((FIN.NURENEG IS NULL OR FIN.NURENEG = 0) OR EXISTS (SELECT 1 FROM TGFREN REN WHERE "
                                "REN.NUFIN = FIN.NUFIN AND REN.NURENEGORIG = 0))");
      else
        conds << QStringLiteral("AND FIN.RECDESP <> 0");
      // A settlement has its own TOP, so goals by settlement date compare CODTIPOPERBAIXA with the
      // goal's TOPs instead of the TOP that created the title.
      conds << (tipoData == QLatin1String("B") ? QStringLiteral("AND FIN.CODTIPOPERBAIXA = TME.CODTIPOPER")
                                               : QStringLiteral("AND FIN.CODTIPOPER = TME.CODTIPOPER"));
    }
    conds << QStringLiteral("AND TME.COMPROMISSO = 'N'") << QStringLiteral("AND TME.CODMETA = :CODMETA");
    conds << juncoes;
    conds << Filtros(QStringLiteral("FIN"));
    // Apportionments of notes and of titles share TGFRAT, and its NUFIN column holds either
    // number. The key must always go together with the origin letter, E for notes and F for
    // titles, or equal numbers would be confused.
    const QString chave = notas ? QStringLiteral("FIN.NUNOTA") : QStringLiteral("FIN.NUFIN");
    const QString origem = notas ? QStringLiteral("E") : QStringLiteral("F");
    const QString excluiProprio =
        QStringLiteral("AND NOT EXISTS (SELECT R1.NUFIN FROM TGFRAT R1 WHERE R1.ORIGEM = '%1' AND R1.NUFIN = %2)").arg(origem, chave);
    const QString excluiNota = QStringLiteral(
        "AND (FIN.NUNOTA IS NULL OR NOT EXISTS (SELECT R2.NUFIN FROM TGFRAT R2 WHERE R2.ORIGEM = 'E' AND R2.NUFIN = "
        "FIN.NUNOTA))");
    const QString excluiCriterio = QStringLiteral(
        "AND NOT EXISTS (SELECT 1 FROM TGFCRI C1 WHERE C1.AUTOMATICO = 'S' AND C1.CODNAT = FIN.CODNAT AND C1.CODCENCUS = "
        "FIN.CODCENCUS AND C1.CODPROJ = FIN.CODPROJ)");
    const QString criterio = QStringLiteral(
        "AND CRI.AUTOMATICO = 'S' AND CRI.CODNAT = FIN.CODNAT AND CRI.CODCENCUS = FIN.CODCENCUS AND CRI.CODPROJ = "
        "FIN.CODPROJ AND CRI.CODCRITERIO = RAT.NUFIN AND RAT.ORIGEM = 'C'");
    // For titles the order of precedence is own apportionment, then that of the note, then an
    // automatic criterion, then none. Each pass excludes the sources that come before it, so a
    // title with its own apportionment and an apportioned note is counted only by its own.
    switch (r) {
      case Rateio::Nenhum:
        if (rateio) {
          conds << excluiProprio;
          if (!notas) conds << excluiNota;
          if (p.criterios) conds << excluiCriterio;
        }
        break;
      case Rateio::Criterios:
        conds << excluiProprio;
        if (!notas) conds << excluiNota;
        conds << criterio;
        break;
      case Rateio::TitulosDeNotas:
        conds << excluiProprio << QStringLiteral("AND (RAT.ORIGEM = 'E' AND FIN.NUNOTA = RAT.NUFIN)");
        break;
      case Rateio::Titulos:
      case Rateio::Notas:
        conds << QStringLiteral("AND (RAT.ORIGEM = '%1' AND %2 = RAT.NUFIN)").arg(origem, chave);
        break;
    }
    // Has to mirror the SELECT: the period is left out for single-interval goals and the sign
    // expression is the one chosen for notes or titles.
    QString grupo = periodo != 10 ? Periodo(periodo, dataCol, e) + QStringLiteral(", ") : QString();
    grupo += sinal + dgrp;
    return Texto(sel, tabelas, conds, grupo);
  }
};

}  // namespace metas_impl

// Decides which passes a goal needs; their rows are posted one after another and add up. It
// throws, before any query runs, for a commercial profit or margin goal without the margin
// expression and for a manager filter on a goal without that dimension.
QList<TConsultaRealizado> ConsultasRealizado(const TPedidoRealizado& p) {
  const QString tipVlr = conv::Texto(p.cfg, "TIPVLR");
  if ((tipVlr == QLatin1String("L") || tipVlr == QLatin1String("M")) && p.itemMargem.isEmpty() && Comercial(p.cfg))
    throw Exception(QStringLiteral("Meta %1: o realizado de lucro ou margem de contribuição não está disponível.")
                        .arg(conv::Inteiro(p.cfg, "CODMETA")));
  Construtor c{p, Comercial(p.cfg), static_cast<int>(conv::Inteiro(p.cfg, "PERIODO")),
               Usa(p.cfg, "CENTRORESULTADO") != 0 || Usa(p.cfg, "PROJETO") != 0 || Usa(p.cfg, "NATUREZA") != 0,
               p.dimensoes};
  // The seller's manager as a filter needs the manager among the goal's
  // dimensions.
  for (const TFiltroMeta& f : p.filtros)
    if (f.coluna.trimmed().toUpper() == QLatin1String("CODGER") && Usa(p.cfg, "CODGER") == 0)
      throw Exception(c.comercial ? QStringLiteral("Não é possível utilizar o Filtro ''Gerente de Vendedor'', sem configurar a Meta.")
                                  : QStringLiteral("Não é possível utilizar o Filtro ''Gerente de Vendedor'', em metas do tipo "
                                                   "Financeira."));
  QList<TConsultaRealizado> l;
  if (c.comercial) {
    l << TConsultaRealizado{QStringLiteral("base"), c.Comercial(Rateio::Nenhum)};
    // The criterion pass is generated only if the request says an automatic criterion exists; the
    // pass for apportioned notes depends only on the goal using nature, centre or project.
    if (c.rateio && p.criterios) l << TConsultaRealizado{QStringLiteral("criterios"), c.Comercial(Rateio::Criterios)};
    if (c.rateio) l << TConsultaRealizado{QStringLiteral("rateio notas"), c.Comercial(Rateio::Notas)};
    // The title passes join the item passes only for single-interval goals flagged with
    // topTitulos. They go through the same base, criterion and own-apportionment sequence.
    if (c.periodo == 10 && p.topTitulos) {
      l << TConsultaRealizado{QStringLiteral("titulos do intervalo"), c.TitulosIntervalo(Rateio::Nenhum)};
      if (c.rateio && p.criterios)
        l << TConsultaRealizado{QStringLiteral("criterios dos titulos"), c.TitulosIntervalo(Rateio::Criterios)};
      if (c.rateio) l << TConsultaRealizado{QStringLiteral("titulos rateados"), c.TitulosIntervalo(Rateio::Titulos)};
    }
    return l;
  }
  // A financial goal always reads both sources, titles and the notes that make none. The
  // apportioned passes follow only if nature, centre or project is used.
  l << TConsultaRealizado{QStringLiteral("titulos"), c.Financeira(Rateio::Nenhum, false)};
  l << TConsultaRealizado{QStringLiteral("notas"), c.Financeira(Rateio::Nenhum, true)};
  if (c.rateio) {
    if (p.criterios) l << TConsultaRealizado{QStringLiteral("criterios"), c.Financeira(Rateio::Criterios, false)};
    l << TConsultaRealizado{QStringLiteral("titulos de notas rateadas"), c.Financeira(Rateio::TitulosDeNotas, false)};
    l << TConsultaRealizado{QStringLiteral("titulos rateados"), c.Financeira(Rateio::Titulos, false)};
    l << TConsultaRealizado{QStringLiteral("notas rateadas"), c.Financeira(Rateio::Notas, true)};
  }
  return l;
}

// ---- the module ---------------------------------------------------------------------------

TCalculoMetas::TCalculoMetas(TDmTSI& dm, QObject* dono) : TdmMETAS(dono), dm_(dm) {}

// A goal that does not exist gives an empty map; CalculaRealizadoMeta tests for that and posts
// nothing.
QVariantMap TCalculoMetas::Configuracao(int codMeta) {
  return conv::Linha(dm_.dba, QStringLiteral("SELECT * FROM TGMCFG WHERE CODMETA = :CODMETA"),
                     {{QStringLiteral("CODMETA"), conv::Int(codMeta)}});
}

// The substitutions serve twice: MontaDimensoes uses the column for the SQL and ignores the
// degree, while AjustaGrauRateio uses the degree to shorten the codes of commitments.
QList<TSubstituicao> TCalculoMetas::Substituicoes(int codMeta) {
  QList<TSubstituicao> l;
  for (const QVariantMap& s : conv::Linhas(dm_.dba, QStringLiteral("SELECT CODCAMPO, CAMPOSUBSTITUTO, GRAU FROM TGMSUB "
                                                                   "WHERE CODMETA = :CODMETA ORDER BY CODCAMPO"),
                                           {{QStringLiteral("CODMETA"), conv::Int(codMeta)}}))
    l << TSubstituicao{conv::Texto(s, "CODCAMPO"), conv::Texto(s, "CAMPOSUBSTITUTO"), static_cast<int>(conv::Inteiro(s, "GRAU"))};
  return l;
}

// Connects the pure MontaDimensoes with the database: substitutions come from TGMSUB and the check
// of a substituted column from the connection's catalogue. The lambda holds the catalogue by
// reference and is used only during this call.
QVector<TDimensao> TCalculoMetas::Dimensoes(int codMeta, const QVariantMap& cfg, bool& juntaRegiao) {
  db::Catalogue& cat = dm_.dba.Catalog();
  return MontaDimensoes(codMeta, cfg, Substituicoes(codMeta),
                        [&cat](const QString& t, const QString& c) { return cat.Column(t, c).has_value(); }, juntaRegiao);
}

// Brings an analytic code up to the wanted level of its hierarchy by integer division. With a
// divisor of 1000, code 1020304 gives 1020 and then 1020000. A mask that cannot be read, a degree
// outside the list or a divisor of 0 leaves the code unchanged. Any type other than CODCENCUS and
// CODNAT uses the project's mask.
qint64 TCalculoMetas::CortaCodigo(const QString& tipo, qint64 codigo, int grau) const {
  const TDmTSI::TMascaraHierarquia* h = tipo == QLatin1String("CODCENCUS") ? &dm_.HierCenCus
                                        : tipo == QLatin1String("CODNAT")  ? &dm_.HierNatureza
                                                                           : &dm_.HierProjeto;
  QList<qint64> d;
  try {
    CalculaDivisoresMascara(h->Mascara.section(QLatin1Char(';'), 0, 0), d, 4);
  } catch (const std::exception&) {
    return codigo;
  }
  if (grau < 0 || grau >= d.size() || d[grau] <= 0) return codigo;
  return codigo / d[grau] * d[grau];
}

// Changes the three codes in place, and only those whose dimension is replaced by a column of the
// same kind. Mind the order nature, project, centre: all three have the same type, so a swapped
// call would still compile. The substitutions are read from the database on each call.
void TCalculoMetas::AjustaGrauRateio(int codMeta, qint64& codNat, qint64& codProj, qint64& codCenCus) {
  for (const TSubstituicao& s : Substituicoes(codMeta)) {
    const QString campo = s.campo.toUpper(), subst = s.substituto.toUpper();
    if (campo == QLatin1String("CENTRORESULTADO") && subst.contains(QLatin1String("CODCENCUS")))
      codCenCus = CortaCodigo(QStringLiteral("CODCENCUS"), codCenCus, s.grau);
    else if (campo == QLatin1String("NATUREZA") && subst.contains(QLatin1String("CODNAT")))
      codNat = CortaCodigo(QStringLiteral("CODNAT"), codNat, s.grau);
    else if (campo == QLatin1String("PROJETO") && subst.contains(QLatin1String("CODPROJ")))
      codProj = CortaCodigo(QStringLiteral("CODPROJ"), codProj, s.grau);
  }
}

namespace metas_impl {

// A filter's column must be one the catalogue knows in the table read (or
// the seller's manager), and its operator one of the comparisons.
void ChecaFiltros(db::Connection& c, const QList<TFiltroMeta>& filtros, const QString& tabela) {
  // The operator must match this list exactly, as it is not trimmed, whereas the column is trimmed
  // and put in upper case just as the SQL builders do. CODGER passes without a catalogue lookup
  // because notes and titles reach it through TGFVEN.
  static const QStringList operadores{QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                      QStringLiteral("<="), QStringLiteral(">"),  QStringLiteral(">=")};
  for (const TFiltroMeta& f : filtros) {
    const QString col = f.coluna.trimmed().toUpper();
    const bool conhecida = col == QLatin1String("CODGER") ||
                           (QRegularExpression(QStringLiteral("^[A-Z][A-Z0-9_]*$")).match(col).hasMatch() &&
                            c.Catalog().Column(tabela, col).has_value());
    if (!conhecida || !operadores.contains(f.operador))
      throw Exception(QStringLiteral("Filtro inválido: %1 %2").arg(f.coluna, f.operador));
  }
}

// The end runs to 23:59:59, so that notes with a time on the last day are still included.
// LimpaRealizado relies on the start and end being the second and third entries; keep that order.
// The filter values follow as F0, F1 and so on, matching Filtros.
conv::Binds Parametros(int codMeta, TDateTime inicio, TDateTime fim, const QList<TFiltroMeta>& filtros) {
  conv::Binds b{{QStringLiteral("CODMETA"), conv::Int(codMeta)},
                {QStringLiteral("DATINI"), conv::Dia(os::ToQDate(inicio))},
                {QStringLiteral("DATFIM"), conv::DataHora(QDateTime(os::ToQDate(fim), QTime(23, 59, 59)))}};
  for (int i = 0; i < filtros.size(); ++i) b << qMakePair(QStringLiteral("F%1").arg(i), db::BoundValue{filtros[i].valor});
  return b;
}

}  // namespace metas_impl

int TCalculoMetas::CalculaMetas(int codMeta, bool limpaAntes, bool semFiltro, bool firebird, bool oracle, TDateTime fim,
                                TDateTime inicio) {
  (void)semFiltro;
  (void)firebird;
  (void)oracle;
  return CalculaMetasFiltradas(codMeta, limpaAntes, {}, fim, inicio);
}

// Returns the number of realised rows posted. Goal 0 stands for all active goals from 0 to 9999,
// in code order. The end date comes before the start in the arguments, here and in the methods it
// calls, and both have the same type.
int TCalculoMetas::CalculaMetasFiltradas(int codMeta, bool limpaAntes, const QList<TFiltroMeta>& filtros, TDateTime fim,
                                         TDateTime inicio) {
  db::Connection& c = dm_.dba;
  // One recomputation, one transaction: the clearing and every goal's
  // postings are kept together or not at all.
  db::Transaction t(c);
  // The counter is a member because CalculaRealizadoMeta advances it across all goals of the run
  // and reports it to Progresso; it must restart with each run.
  postadas_ = 0;
  // Posta adds to what a goal row already holds. Running the same dates again without this
  // clearing puts the new sums on top of the old ones.
  if (limpaAntes) LimpaRealizado(codMeta, filtros, fim, inicio);
  const QList<QVariantMap> metas = conv::Linhas(
      c, QStringLiteral("SELECT CODMETA, PERIODO FROM TGMCFG WHERE ATIVO = 'S' AND CODMETA BETWEEN :DE AND :ATE ORDER BY CODMETA"),
      {{QStringLiteral("DE"), conv::Int(codMeta == 0 ? 0 : codMeta)},
       {QStringLiteral("ATE"), conv::Int(codMeta == 0 ? 9999 : codMeta)}});
  for (const QVariantMap& m : metas) {
    const int cod = static_cast<int>(conv::Inteiro(m, "CODMETA"));
    // Period 10 ignores the dates passed in and takes DTINIC and DTFIM from TGMCFGI; a goal
    // without such a row is skipped.
    if (conv::Inteiro(m, "PERIODO") == 10) {
      // A single-interval goal runs over its own interval, or not at all.
      const QVariantMap i = conv::Linha(c, QStringLiteral("SELECT DTINIC, DTFIM FROM TGMCFGI WHERE CODMETA = :C"),
                                        {{QStringLiteral("C"), conv::Int(cod)}});
      if (i.isEmpty()) continue;
      CalculaRealizadoMeta(cod, filtros, os::FromQDate(conv::DiaDe(i.value(QStringLiteral("DTFIM")))),
                           os::FromQDate(conv::DiaDe(i.value(QStringLiteral("DTINIC")))));
    } else {
      CalculaRealizadoMeta(cod, filtros, fim, inicio);
    }
  }
  t.Commit();
  return postadas_;
}

// Zeroes only the realised columns; the forecast columns stay and no row is deleted. Goal 0
// matches every goal through the second half of the WHERE.
void TCalculoMetas::LimpaRealizado(int codMeta, const QList<TFiltroMeta>& filtros, TDateTime fim, TDateTime inicio) {
  db::Connection& c = dm_.dba;
  // The filters are checked against TGMMET here, since the columns are pasted into this UPDATE.
  // CalculaRealizadoMeta checks the same list again for its own source table, so a filter must be
  // known in both.
  ChecaFiltros(c, filtros, QStringLiteral("TGMMET"));
  QStringList sql{QStringLiteral("UPDATE TGMMET"), QStringLiteral("SET QTDREAL = 0, REALREC = 0, REALDESP = 0"),
                  QStringLiteral("WHERE (CODMETA = :CODMETA OR :CODMETA = 0)"),
                  QStringLiteral("AND DTREF BETWEEN :DATINI AND :DATFIM")};
  for (int i = 0; i < filtros.size(); ++i)
    sql << QStringLiteral("AND %1 %2 :F%3").arg(filtros[i].coluna.trimmed().toUpper(), filtros[i].operador).arg(i);
  conv::Binds b = Parametros(codMeta, inicio, fim, filtros);
  // DTREF is a plain day, so both limits are bound as days in place of the end-of-day time that
  // Parametros sets for the source queries.
  b[1].second = conv::Dia(os::ToQDate(inicio));
  b[2].second = conv::Dia(os::ToQDate(fim));
  c.ExecSQL(sql.join(QLatin1Char('\n')), b);
}

// Computes one goal: gathers the request, lets ConsultasRealizado write the passes, runs each with
// the same binds and hands every row to Posta. It returns the rows posted for this goal, while
// postadas_ goes on counting for the whole run.
int TCalculoMetas::CalculaRealizadoMeta(int codMeta, const QList<TFiltroMeta>& filtros, TDateTime fim, TDateTime inicio) {
  db::Connection& c = dm_.dba;
  const QVariantMap cfg = Configuracao(codMeta);
  if (cfg.isEmpty()) return 0;
  TPedidoRealizado p;
  p.cfg = cfg;
  // The call also fills juntaRegiao in the request, which the joins need later.
  p.dimensoes = Dimensoes(codMeta, cfg, p.juntaRegiao);
  // One automatic criterion anywhere is enough to generate the criterion passes and the matching
  // exclusions; each query then decides which notes or titles fit.
  p.criterios = c.SelectValue(QStringLiteral("SELECT COUNT(1) AS QTD FROM TGFCRI WHERE AUTOMATICO = 'S'")).toLongLong() > 0;
  p.filtros = filtros;
  p.engine = c.GetEngine();
  p.topTitulos = Comercial(cfg) && conv::Inteiro(cfg, "PERIODO") == 10 &&
                 c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTME TME WHERE TME.CODMETA = :CODMETA AND EXISTS (SELECT "
                                              "1 FROM TGFTOP TPO WHERE TPO.CODTIPOPER = TME.CODTIPOPER AND TPO.TIPMOV = 'I')"),
                               {{QStringLiteral("CODMETA"), conv::Int(codMeta)}})
                         .toLongLong() > 0;
  // Has to come before ConsultasRealizado, which writes the filters' columns and operators into
  // the SQL text. The table depends on the goal: notes for commercial ones, titles for financial
  // ones.
  ChecaFiltros(c, filtros, Comercial(cfg) ? QStringLiteral("TGFCAB") : QStringLiteral("TGFFIN"));
  const int periodo = static_cast<int>(conv::Inteiro(cfg, "PERIODO"));
  const TDateTime ini = periodo == 10 ? inicio : os::FromQDate(InicioDoPeriodo(periodo, os::ToQDate(inicio)));
  conv::Binds b = Parametros(codMeta, ini, fim, filtros);
  const QString tipVlr = conv::Texto(cfg, "TIPVLR");
  // Profit and contribution margin take their value expression from the margin module. It is
  // prepared first, because the expression, the cost conditions and the discount read below all
  // come from the same object.
  if (Comercial(cfg) && (tipVlr == QLatin1String("L") || tipVlr == QLatin1String("M"))) {
    TdmMargem m(dm_);
    m.Preparar(tipVlr == QLatin1String("L"));
    p.itemMargem = tipVlr == QLatin1String("L") ? m.SqlLucro() : m.SqlMargemContrib();
    // Whatever the margin module calls its result, it has to be named VALOR, since that is the
    // column Posta reads from every pass.
    p.itemMargem.replace(QStringLiteral(" AS LUCRO"), QStringLiteral(" AS VALOR"));
    p.itemMargem.replace(QStringLiteral(" AS MARGEMCONTRIB"), QStringLiteral(" AS VALOR"));
    // The cost-row conditions of the margin module, fitted to the keys
    // costs are kept under.
    const QStringList base = m.queMargem->SQL;
    // Copies the cost conditions out of the module's own query: from the line joining product and
    // cost up to and including the line that is just a closing parenthesis. If the first line is
    // not found the index is -1 and the loop does not run.
    const qsizetype de = base.indexOf(QStringLiteral("AND ITE.CODPROD = CUS.CODPROD"));
    QStringList custo;
    for (qsizetype i = de; de >= 0 && i < base.size(); ++i) {
      custo << base[i];
      if (base[i] == QLatin1String(")")) break;
    }
    m.AjustarFiltrosCusto(custo);
    for (const QString& l : custo)
      if (!l.trimmed().isEmpty()) p.condicoesCusto << l;
    // The bind is added only when the expression names it; the same bind list goes to each of the
    // goal's passes.
    if (p.itemMargem.contains(QLatin1String(":DESCMAX")))
      b << qMakePair(QStringLiteral("DESCMAX"), conv::Num(m.DescBasePeNota));
  }
  int postadas = 0;
  // When called from CalculaMetasFiltradas this lies inside that run's transaction; when called
  // alone it keeps this goal's postings together.
  db::Transaction t(c);
  for (const TConsultaRealizado& q : ConsultasRealizado(p)) {
    const QList<QVariantMap> linhas = conv::Linhas(c, q.sql, b);
    for (QVariantMap l : linhas) {
      // The passes of a single-interval goal return no date, so all its rows are posted on the
      // interval's start.
      if (periodo == 10) l[QStringLiteral("DATA")] = os::ToQDate(ini);
      // Rows with sign 0 are neither posted nor counted, and they skip the executor's posting too.
      if (!Posta(cfg, p.dimensoes, l, false)) continue;
      ++postadas;
      ++postadas_;
      // The executor of an item-seller-and-executor goal is posted too.
      if (l.contains(QStringLiteral("CODEXEC"))) Posta(cfg, p.dimensoes, l, true);
      // A callback that returns false stops the calculation through an exception, which leaves
      // before the Commit, so the postings of the interrupted run are not kept.
      if (Progresso && !Progresso(postadas_)) throw Exception(QStringLiteral("Cálculo das metas interrompido."));
    }
  }
  t.Commit();
  return postadas;
}

// Adds one realised row to its goal row, in three steps: build the key, find or create the goal
// row, then read it under lock and write the new totals. Returns false only for sign 0; a missing
// column or a row that cannot be found raises an exception.
bool TCalculoMetas::Posta(const QVariantMap& cfg, const QVector<TDimensao>& dims, const QVariantMap& linha,
                          bool executante) {
  const int recDesp = static_cast<int>(conv::Inteiro(linha, "RECDESP"));
  if (recDesp == 0) return false;
  db::Connection& c = dm_.dba;
  const int periodo = static_cast<int>(conv::Inteiro(cfg, "PERIODO"));
  const QDate dtRef = InicioDoPeriodo(periodo, conv::DiaDe(linha.value(QStringLiteral("DATA"))));
  // The goal row's key from the realised row (the executor's posting reads
  // the executor as the seller, his manager as the manager).
  QList<QPair<QString, QVariant>> chave;
  int posGrupo = -1;
  for (const TDimensao& d : dims) {
    // CODEXEC is no column of the goal rows. It only supplies the seller when the executor is
    // being posted.
    if (d.resultado == QLatin1String("CODEXEC")) continue;
    const QString col = NomeColunaMeta(d.resultado);
    QString origem = d.resultado;
    if (executante && col == QLatin1String("CODVEND")) origem = QStringLiteral("CODEXEC");
    if (executante && col == QLatin1String("CODGER") && linha.contains(QStringLiteral("GEREXEC"))) origem = QStringLiteral("GEREXEC");
    if (!linha.contains(origem)) throw Exception(QStringLiteral("Coluna %1 ausente no realizado da meta.").arg(origem));
    QVariant v = linha.value(origem);
    // Null codes are turned into 0, or a single blank for brand and control, because a comparison
    // with NULL in the search would never match and a new row would be tried each time.
    if (conv::Nulo(v))
      v = col == QLatin1String("MARCA") || col == QLatin1String("CONTROLE") ? QVariant(QStringLiteral(" ")) : QVariant(0);
    // Remembers where the product group sits in the key, so the search can swap just that value
    // for a parent group; -1 means the goal does not use groups.
    if (col == QLatin1String("CODGRUPOPROD")) posGrupo = static_cast<int>(chave.size());
    chave << qMakePair(col, v);
  }
  const int codMeta = static_cast<int>(conv::Inteiro(cfg, "CODMETA"));
  // Searches only by the goal's own dimensions. The binds are numbered by position, COD1 for the
  // first column, so the same code serves any key, including the one with the group replaced.
  const auto localiza = [&](const QList<QPair<QString, QVariant>>& k) {
    QString sql = QStringLiteral("SELECT * FROM TGMMET WHERE CODMETA = :CODMETA AND DTREF = :DTREF");
    conv::Binds b{{QStringLiteral("CODMETA"), conv::Int(codMeta)}, {QStringLiteral("DTREF"), conv::Dia(dtRef)}};
    for (int i = 0; i < k.size(); ++i) {
      sql += QStringLiteral(" AND %1 = :COD%2").arg(k[i].first).arg(i + 1);
      b << qMakePair(QStringLiteral("COD%1").arg(i + 1), db::BoundValue{k[i].second});
    }
    return conv::Linha(c, sql, b);
  };
  QVariantMap meta;
  // Usually the first round inserts a missing row and the second finds it. The third leaves room
  // for one more attempt when another session interferes; after it the exception below is raised.
  for (int tentativa = 0; tentativa < 3 && meta.isEmpty(); ++tentativa) {
    meta = localiza(chave);
    // The nearest parent group that has a row takes the value.
    if (meta.isEmpty() && posGrupo >= 0) {
      QList<QPair<QString, QVariant>> k = chave;
      qint64 grupo = k[posGrupo].second.toLongLong();
      // Climbs the group tree one parent at a time. From a group of grade 3 it tries the parent of
      // grade 2, then that of grade 1, and stops. A group of grade 1, or one not registered, ends
      // the search at once. The limit of 20 steps prevents an endless loop if the parents form a
      // circle.
      for (int guarda = 0; guarda < 20 && meta.isEmpty(); ++guarda) {
        const QVariantMap g = conv::Linha(c, QStringLiteral("SELECT CODGRUPAI, GRAU FROM TGFGRU WHERE CODGRUPOPROD = :CODGRUPO"),
                                          {{QStringLiteral("CODGRUPO"), conv::Int(grupo)}});
        if (g.isEmpty() || conv::Inteiro(g, "GRAU") <= 1) break;
        grupo = conv::Inteiro(g, "CODGRUPAI");
        k[posGrupo].second = grupo;
        meta = localiza(k);
        if (conv::Inteiro(g, "GRAU") <= 2) break;
      }
    }
    if (!meta.isEmpty()) break;
    // A new goal row; another session may append it first: then it is
    // found and updated on the next round.
    QStringList cols{QStringLiteral("CODMETA"), QStringLiteral("DTREF"), QStringLiteral("DIA")};
    conv::Binds b{{QStringLiteral("CODMETA"), conv::Int(codMeta)},
                  {QStringLiteral("DTREF"), conv::Dia(dtRef)},
                  {QStringLiteral("DIA"), conv::Int(DiaDaLinha(periodo, dtRef))}};
    // An INSERT may not name a column twice, so if two dimensions map to the same goal column the
    // value of the first is used.
    for (const auto& [col, v] : chave) {
      if (cols.contains(col)) continue;
      cols << col;
      b << qMakePair(col, db::BoundValue{v});
    }
    QStringList marcas;
    for (const QString& col : cols) marcas << QLatin1Char(':') + col;
    try {
      // The insert has its own inner transaction, so that a key violation undoes just this
      // statement and the calculation around it can go on. The empty handler is intended: the row
      // then exists and the next round looks for it.
      db::Transaction ponto(c);
      // Forecast and realised columns start at 0; the realised values are added afterwards by the
      // same UPDATE that serves rows found at once.
      c.ExecSQL(QStringLiteral("INSERT INTO TGMMET (%1, QTDPREV, PREVREC, PREVDESP, QTDREAL, REALREC, REALDESP) VALUES (%2, 0, "
                               "0, 0, 0, 0, 0)")
                    .arg(cols.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                b);
      ponto.Commit();
    } catch (const db::EKeyViolation&) {
    }
  }
  if (meta.isEmpty()) throw Exception(QStringLiteral("Linha da meta %1 não encontrada.").arg(codMeta));
  // An optional hook, called after the row was found and before it is locked, which is the moment
  // when another session could still change it.
  if (AntesDeGravar) AntesDeGravar();
  // The row found is read again under its lock, by its whole key, and
  // written from what it holds then: another session's posting to the
  // same row meanwhile is kept.
  static const char* const kChave[] = {"CODEMP", "CODGER", "CODVEND", "CODCENCUS", "CODNAT", "CODREG",
                                       "CODPROJ", "CODPARC", "CODCID", "CODUF", "CODPAIS", "CODTIPPARC",
                                       "CODPROD", "CODGRUPOPROD", "CODLOCAL", "MARCA"};
  // The values come from the row found, not from the search key. They therefore hold the parent
  // group if that was what matched, and also the columns that are no dimension of this goal.
  QString onde = QStringLiteral(" WHERE CODMETA = :CODMETA AND DTREF = :DTREF");
  conv::Binds chaveRow{{QStringLiteral("CODMETA"), conv::Int(codMeta)},
                       {QStringLiteral("DTREF"), conv::Dia(conv::DiaDe(meta.value(QStringLiteral("DTREF"))))}};
  for (const char* k : kChave) {
    onde += QStringLiteral(" AND %1 = :%1").arg(QLatin1String(k));
    chaveRow << qMakePair(QString::fromLatin1(k), db::BoundValue{meta.value(QString::fromLatin1(k))});
  }
  const QVariantMap atual = conv::Linha(
      c, QStringLiteral("SELECT QTDREAL, REALREC, REALDESP FROM TGMMET") + onde + c.GetDialect().RowLockSql(), chaveRow);
  // Starts from the totals just read under the lock, not from those of the earlier search. A row
  // holding 100.00 in REALREC that gets 25.50 with sign 1 is written back with 125.50.
  TSomaMeta s;
  s.qtdReal = conv::Numero(atual, "QTDREAL");
  s.realRec = conv::Quantia(atual.value(QStringLiteral("REALREC")));
  s.realDesp = conv::Quantia(atual.value(QStringLiteral("REALDESP")));
  SomaRealizado(s, recDesp, conv::Numero(linha, "QTD"), conv::Quantia(linha.value(QStringLiteral("VALOR"))));
  conv::Binds b{{QStringLiteral("QTDREAL"), conv::Num(s.qtdReal)},
                {QStringLiteral("REALREC"), conv::NumDe(s.realRec)},
                {QStringLiteral("REALDESP"), conv::NumDe(s.realDesp)}};
  b << chaveRow;
  c.ExecSQL(QStringLiteral("UPDATE TGMMET SET QTDREAL = :QTDREAL, REALREC = :REALREC, REALDESP = :REALDESP") + onde, b);
  return true;
}

// The window itself is reached through the service registry, so this module does not depend on the
// form.
void TCalculoMetas::MostraSaldoMetas(qint64 nuNota) { RegistroFilAcum::Instancia().MostraSaldoMetas(nuNota); }

// The factory keeps a pointer to the data module, which must live as long as instances can be
// created. Each instance has the application object as its Qt parent and is deleted with it.
void RegistraMetas(TDmTSI& dm) {
  TDmTSI* p = &dm;
  RegistroDmMETAS::Registra([p] { return new TCalculoMetas(*p, QCoreApplication::instance()); });
}

}  // namespace metasReal

// ---- budget commitments ---------------------------------------------------------------

namespace metasReal {

// Spreads accessory expenses over the products: 50 on products of 1000 gives 1.05. Without
// expenses or products the index is 1, which also avoids a division by zero; a negative expense
// gives an index below 1.
num::Decimal IndiceProdutos(num::Decimal despAcess, num::Decimal totalProd) {
  if (despAcess.Zero() || totalProd.Zero()) return num::Decimal::Inteiro(1);
  return num::Decimal::Inteiro(1) + despAcess / totalProd;
}

// The service discount as a factor: 100 off services of 1000 gives 0.9. With no discount or no
// services it is 1.
num::Decimal IndiceServicos(num::Decimal descServ, num::Decimal totalServ) {
  if (descServ.Zero() || totalServ.Zero()) return num::Decimal::Inteiro(1);
  return num::Decimal::Inteiro(1) - descServ / totalServ;
}

// Three outcomes for approved against current value. With 100.00 approved, 100.03 passes
// untouched, 100.04 returns the message, and 99.00 returns the index 0.99 for scaling the approved
// rows down. Differences up to 0.03 either way are left as they are, and an approved value of 0
// never becomes a divisor.
TComparaCompromisso ComparaCompromisso(num::Decimal aprovado, num::Decimal atual) {
  const num::Decimal tolerancia = *num::Decimal::DeTexto(QStringLiteral("0.03"));
  TComparaCompromisso r;
  if (atual - aprovado > tolerancia)
    r.mensagem = QStringLiteral("Valor aprovado no compromisso menor que o informado atualmente.");
  else if (aprovado - atual > tolerancia && !aprovado.Zero())
    r.indice = atual / aprovado;
  return r;
}

namespace metas_impl {

// Reduces the item's use to two classes, S and everything else, because only two indices exist.
// Select and group must both use this same expression.
const char* const kUsoProd = "CASE WHEN ITE.USOPROD = 'S' THEN 'S' ELSE 'N' END";

// Needs a row from LeNota, since TIPATUALFIN and ATUALFIN come from the TOP and not from the note.
bool EhCompromisso(const QVariantMap& nota) {
  return conv::Texto(nota, "TIPMOV") == QLatin1String("J") ||
         (conv::Texto(nota, "TIPATUALFIN") == QLatin1String("P") && conv::Inteiro(nota, "ATUALFIN") == -1);
}

// The LEFT JOIN returns the note even if no TOP row matches its code and date, leaving the TOP's
// columns null. An empty map thus means that the note itself does not exist.
QVariantMap LeNota(db::Connection& c, qint64 nuNota) {
  return conv::Linha(c, QStringLiteral("SELECT CAB.*, TPO.TIPATUALFIN, TPO.ATUALFIN FROM TGFCAB CAB LEFT JOIN TGFTOP TPO ON "
                                       "TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER WHERE CAB.NUNOTA = :NUNOTA"),
                     conv::Nota(nuNota));
}

// Takes the active goals tied to this TOP that use nature, centre or project; a goal by seller
// alone, for instance, produces no commitment.
QList<int> MetasDaTop(db::Connection& c, qint64 codTipOper) {
  QList<int> l;
  for (const QVariant& v : c.SelectColumn(QStringLiteral("SELECT TME.CODMETA FROM TGMTME TME, TGMCFG CFG WHERE TME.CODTIPOPER = "
                                                         ":CODTIPOPER AND TME.CODMETA = CFG.CODMETA AND CFG.ATIVO = 'S' AND "
                                                         "(CFG.NATUREZA <> 0 OR CFG.CENTRORESULTADO <> 0 OR CFG.PROJETO <> 0) "
                                                         "ORDER BY TME.CODMETA"),
                                          {{QStringLiteral("CODTIPOPER"), conv::Int(codTipOper)}}))
    l << v.toInt();
  return l;
}

// RealizadoNota sums plain item values and has no expression for profit, margin or weight, so such
// goals are refused before anything is computed for them.
void ValidaTipoMetaCompromisso(const QVariantMap& cfg) {
  const QString vlr = conv::Texto(cfg, "TIPVLR");
  if (vlr == QLatin1String("M") || vlr == QLatin1String("L") || conv::Texto(cfg, "TIPQTD") == QLatin1String("P"))
    throw Exception(QStringLiteral("Não preparado para Lucro, Margem ou Peso em Orçamento com Pedido de Requisição."));
}

// The note's indices: products raised by the accessory expenses, services
// lowered by the service discount.
struct Indices {
  // Both start at 1, the neutral factor.
  num::Decimal produtos = num::Decimal::Inteiro(1), servicos = num::Decimal::Inteiro(1);
};
// Totals the items by class to find the bases of the two indices. Items with USOPROD D enter
// neither total, and S items make up the service base. Product values include their substitution
// tax, which is also summed apart for the next step.
Indices IndicesDaNota(db::Connection& c, const QVariantMap& nota) {
  const auto Q = [&](const char* col) { return conv::Quantia(nota.value(QString::fromLatin1(col))); };
  num::Decimal totalServ, totalProd, substProd;
  for (const QVariantMap& i : conv::Linhas(
           c, QStringLiteral("SELECT ITE.USOPROD, COALESCE(ITE.VLRTOT, 0) + COALESCE(ITE.VLRIPI, 0) - COALESCE(ITE.VLRDESC, 0) - "
                             "COALESCE(ITE.VLRREPRED, 0) + COALESCE((SELECT SUM(I.VALOR * I.TIPIMP) FROM TGFIMN I WHERE "
                             "I.NUNOTA = ITE.NUNOTA AND I.SEQUENCIA = ITE.SEQUENCIA), 0) AS VALOR, COALESCE(ITE.VLRSUBST, 0) AS "
                             "SUBST FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0"),
           conv::Nota(conv::Inteiro(nota, "NUNOTA")))) {
    const QString uso = conv::Texto(i, "USOPROD");
    if (uso == QLatin1String("S")) {
      totalServ += conv::Quantia(i.value(QStringLiteral("VALOR")));
    } else if (uso != QLatin1String("D")) {
      totalProd += conv::Quantia(i.value(QStringLiteral("VALOR"))) + conv::Quantia(i.value(QStringLiteral("SUBST")));
      substProd += conv::Quantia(i.value(QStringLiteral("SUBST")));
    }
  }
  // Substitution already counted in the items is taken off the note's figure, so only the excess
  // is spread. With 30 of insurance, 50 of freight where TIPFRETE is S, and 20 of substitution in
  // both places, the expenses are 80; over products of 1000 the index is 1.08.
  num::Decimal desp = Q("VLRSEG") + Q("VLRDESTAQUE") + Q("VLRJURO") - Q("VLRDESCTOT") + Q("VLRSUBST") - substProd;
  if (conv::Texto(nota, "TIPIPIEMB") == QLatin1String("I")) desp += Q("IPIEMB") + Q("VLREMB");
  if (conv::Texto(nota, "TIPFRETE") == QLatin1String("S")) desp += Q("VLRFRETE");
  return {IndiceProdutos(desp, totalProd), IndiceServicos(Q("VLRDESCSERV"), totalServ)};
}

bool UsaRateio(const QVariantMap& cfg) {
  return Usa(cfg, "NATUREZA") != 0 || Usa(cfg, "CENTRORESULTADO") != 0 || Usa(cfg, "PROJETO") != 0;
}

}  // namespace metas_impl

// Sums the note's item values by the goal's dimensions. Mode 0 gives one row per item, mode 1 one
// per use class and mode 2 one for the whole note, each split further by dimension and date. The
// values come without the note's indices; GeraCompromissos and ValidaCompromissoNota multiply by
// them afterwards.
QList<QVariantMap> TCalculoMetas::RealizadoNota(qint64 nuNota, const QVariantMap& cfgMeta, const QVector<TDimensao>& dims,
                                                bool soPendentes, int modo, bool rateio) {
  db::Connection& c = dm_.dba;
  QVariantMap cfg = cfgMeta;
  // The dimensions passed in were built for items, so the copied configuration is marked
  // commercial to match them.
  cfg[QStringLiteral("TIPMETA")] = QStringLiteral("C");
  TPedidoRealizado p;
  p.cfg = cfg;
  p.dimensoes = dims;
  p.engine = c.GetEngine();
  Construtor k{p, true, static_cast<int>(conv::Inteiro(cfg, "PERIODO")), UsaRateio(cfg), dims};
  const auto [dsel, dgrp] = k.Dimensoes(rateio, QStringLiteral("TGFCAB."));
  const QString dataCol =
      conv::Texto(cfg, "TIPODATA") == QLatin1String("L") ? QStringLiteral("TGFCAB.DTMOV") : QStringLiteral("TGFCAB.DTNEG");
  const QString uso = QString::fromLatin1(kUsoProd);
  QString primeiro = modo == 0   ? QStringLiteral("ITE.SEQUENCIA, ") + uso + QStringLiteral(" AS USOPROD")
                     : modo == 1 ? uso + QStringLiteral(" AS USOPROD")
                                 : QStringLiteral("ITE.NUNOTA");
  QString grupo = modo == 0 ? QStringLiteral("ITE.SEQUENCIA, ") + uso : modo == 1 ? uso : QStringLiteral("ITE.NUNOTA");
  const bool intervalo = k.periodo == 10;
  QString sel = QStringLiteral("SELECT ") + primeiro + dsel;
  if (!intervalo) {
    sel += QStringLiteral(", ") + Periodo(k.periodo, dataCol, p.engine) + QStringLiteral(" AS DATA");
    grupo += QStringLiteral(", ") + Periodo(k.periodo, dataCol, p.engine);
  }
  // With an apportioned note each item is joined to every TGFRAT row of the note, so the share
  // must be applied: an item of 200 split 60 and 40 gives rows of 120 and 80.
  sel += rateio ? QStringLiteral(", SUM(%1 * RAT.PERCRATEIO / 100) AS VALOR").arg(QLatin1String(kValorItem))
                : QStringLiteral(", SUM(%1) AS VALOR").arg(QLatin1String(kValorItem));
  grupo += dgrp;
  QStringList tabelas{QStringLiteral("TGFCAB"), QStringLiteral("TGFITE ITE")};
  QStringList juncoes;
  k.Juncoes(tabelas, juncoes, QStringLiteral("TGFCAB.CODPARC"));
  if (Usa(cfg, "CODGER") != 0) {
    tabelas << QStringLiteral("TGFVEN");
    juncoes << QStringLiteral("AND TGFCAB.CODVEND = TGFVEN.CODVEND");
  }
  if (Usa(cfg, "GRUPO") != 0 || Usa(cfg, "MARCA") != 0 || k.Nomeia("PRO.")) {
    tabelas << QStringLiteral("TGFPRO PRO");
    juncoes << QStringLiteral("AND ITE.CODPROD = PRO.CODPROD");
  }
  if (rateio) tabelas << QStringLiteral("TGFRAT RAT");
  QStringList conds{QStringLiteral("WHERE TGFCAB.NUNOTA = :NUNOTA"), QStringLiteral("AND TGFCAB.NUNOTA = ITE.NUNOTA")};
  if (conv::Texto(cfg, "INCCOMP") == QLatin1String("N")) conds << QStringLiteral("AND ITE.USOPROD <> 'D'");
  if (rateio) conds << QStringLiteral("AND RAT.ORIGEM = 'E'") << QStringLiteral("AND TGFCAB.NUNOTA = RAT.NUFIN");
  if (soPendentes) conds << QStringLiteral("AND ITE.PENDENTE = 'S'");
  // Items without quantity or value, and items already delivered in full, commit nothing. The
  // filter looks at whole items: one delivered in part still enters with its full value.
  conds << QStringLiteral("AND ITE.QTDNEG > 0") << QStringLiteral("AND ITE.VLRTOT > 0")
        << QStringLiteral("AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0)");
  conds << juncoes;
  // The same order as the approved summary: use, company, nature, centre,
  // project.
  QStringList ordem;
  if (modo == 1) ordem << QStringLiteral("USOPROD");
  for (const TDimensao& d : dims)
    if (QStringList{QStringLiteral("EMPRESA"), QStringLiteral("NATUREZA"), QStringLiteral("CENTRORESULTADO"),
                    QStringLiteral("PROJETO")}
            .contains(d.campo))
      ordem << d.resultado;
  // Per item, the sequence leads the order, so GeraCompromissos numbers its rows in the order of
  // the note's items.
  if (modo == 0) ordem.prepend(QStringLiteral("SEQUENCIA"));
  QString sql = Construtor::Texto(sel, tabelas, conds, grupo);
  if (!ordem.isEmpty()) sql += QStringLiteral("\nORDER BY ") + ordem.join(QStringLiteral(", "));
  QList<QVariantMap> linhas = conv::Linhas(c, sql, conv::Nota(nuNota));
  // A single-interval goal's commitments fall on its interval's start.
  if (intervalo) {
    // No DATA column was selected for these goals, so the callers would find no date without this
    // step.
    const QDate inicio = conv::DiaDe(c.SelectValue(QStringLiteral("SELECT DTINIC FROM TGMCFGI WHERE CODMETA = :C"),
                                                   {{QStringLiteral("C"), conv::Int(conv::Inteiro(cfg, "CODMETA"))}}));
    for (QVariantMap& l : linhas) l[QStringLiteral("DATA")] = inicio;
  }
  return linhas;
}

// Writes the commitments of a note for each goal of its TOP. It only inserts: RefazCompromissos
// deletes the old rows first and supplies the transaction. If any item lacks a goal row the
// exception ends the whole rebuild.
void TCalculoMetas::GeraCompromissos(qint64 nuNota, int codTipOper) {
  db::Connection& c = dm_.dba;
  const QVariantMap nota = LeNota(c, nuNota);
  const Indices ind = IndicesDaNota(c, nota);
  // The note's own apportionment, origin E. It is used only for goals with nature, centre or
  // project; for others the joined shares would merely split the item for no purpose.
  const bool temRateio =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'E' AND NUFIN = :NUNOTA"), conv::Nota(nuNota))
          .toLongLong() > 0;
  const QDateTime agora = os::ToQDateTime(dm_.DataHoraServidor());
  // Runs on across all goals and items of the note and is never restarted, while NUMTRANSF is
  // drawn anew for each goal.
  int sequencia = 0;
  for (int codMeta : MetasDaTop(c, codTipOper)) {
    const QVariantMap cfg = Configuracao(codMeta);
    ValidaTipoMetaCompromisso(cfg);
    bool juntaRegiao = false;
    QVariantMap cfgC = cfg;
    cfgC[QStringLiteral("TIPMETA")] = QStringLiteral("C");
    const QVector<TDimensao> dims = Dimensoes(codMeta, cfgC, juntaRegiao);
    const int periodo = static_cast<int>(conv::Inteiro(cfg, "PERIODO"));
    const QList<QVariantMap> linhas = RealizadoNota(nuNota, cfg, dims, true, 0, temRateio && UsaRateio(cfg));
    const qint64 numTransf = dm_.PegaCodigo(QStringLiteral("TGMTRA"), QStringLiteral("NUMTRANSF"), 1, 0);
    for (const QVariantMap& l : linhas) {
      // A code the goal does not use is 0, which is also the value given to the TGMMET lookup and
      // stored in the commitment.
      qint64 nat = l.contains(QStringLiteral("CODNAT")) ? conv::Inteiro(l, "CODNAT") : 0;
      qint64 cr = l.contains(QStringLiteral("CODCENCUS")) ? conv::Inteiro(l, "CODCENCUS") : 0;
      qint64 proj = l.contains(QStringLiteral("CODPROJ")) ? conv::Inteiro(l, "CODPROJ") : 0;
      AjustaGrauRateio(codMeta, nat, proj, cr);
      const bool servico = conv::Texto(l, "USOPROD") == QLatin1String("S");
      // The index is applied before rounding: a product item of 200.00 with index 1.05 is
      // committed as 210.00.
      const num::Decimal valor =
          (conv::Quantia(l.value(QStringLiteral("VALOR"))) * (servico ? ind.servicos : ind.produtos)).Arredonda(2);
      const QDate dtRef = InicioDoPeriodo(periodo, conv::DiaDe(l.value(QStringLiteral("DATA"))));
      const int seqItem = static_cast<int>(conv::Inteiro(l, "SEQUENCIA"));
      // A goal row must exist for the combination.
      QString sqlMeta = QStringLiteral("SELECT COUNT(*) FROM TGMMET WHERE CODMETA = :CODMETA AND DTREF = :DTREF");
      conv::Binds bm{{QStringLiteral("CODMETA"), conv::Int(codMeta)}, {QStringLiteral("DTREF"), conv::Dia(dtRef)}};
      QVariantMap colunas;
      for (const TDimensao& d : dims) {
        const QString col = NomeColunaMeta(d.resultado);
        QVariant v = l.value(d.resultado);
        if (conv::Nulo(v))
          v = col == QLatin1String("MARCA") || col == QLatin1String("CONTROLE") ? QVariant(QStringLiteral(" ")) : QVariant(0);
        colunas[col] = v;
      }
      // These replace the raw codes set in the loop above by the ones cut to the configured level.
      // They also add the three columns when the goal does not use them, so every commitment row
      // has them.
      colunas[QStringLiteral("CODNAT")] = nat;
      colunas[QStringLiteral("CODCENCUS")] = cr;
      colunas[QStringLiteral("CODPROJ")] = proj;
      for (auto it = colunas.cbegin(); it != colunas.cend(); ++it) {
        if (it.key() == QLatin1String("CONTROLE")) continue;  // not a key of the goal rows
        sqlMeta += QStringLiteral(" AND %1 = :%1").arg(it.key());
        bm << qMakePair(it.key(), db::BoundValue{it.value()});
      }
      QString semPrevisao = QStringLiteral("Não há previsão no orçamento %1 para").arg(codMeta);
      if (cr != 0) semPrevisao += QStringLiteral("\rC.R.: ") + QString::number(cr);
      if (nat != 0) semPrevisao += QStringLiteral("\rNatureza: ") + QString::number(nat);
      if (proj != 0) semPrevisao += QStringLiteral("\rProjeto: ") + QString::number(proj);
      // Unlike Posta, which creates a missing goal row, a commitment demands that the budget
      // already has one; the message lists the codes that are not 0.
      if (c.SelectValue(sqlMeta, bm).toLongLong() == 0) throw Exception(semPrevisao);
      // Approval follows the origin item's approved commitment, up to its
      // value; what goes beyond stays pending.
      const num::Decimal aprovadoOrigem = conv::Quantia(c.SelectValue(
          QStringLiteral("SELECT SUM(TRA.VALOR) FROM TGFVAR VAR, TGMTRA TRA WHERE VAR.NUNOTA = :NUNOTA AND VAR.SEQUENCIA = :SEQ "
                         "AND VAR.NUNOTAORIG <> VAR.NUNOTA AND TRA.NUNOTA = VAR.NUNOTAORIG AND TRA.SEQUENCIAITE = "
                         "VAR.SEQUENCIAORIG AND TRA.CODMETA = :CODMETA AND TRA.STATUS = 'A' AND TRA.TIPO = 'C'"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
           {QStringLiteral("SEQ"), conv::Int(seqItem)},
           {QStringLiteral("CODMETA"), conv::Int(codMeta)}}));
      // With 100 approved at the origin, an item of 80 becomes one row with status A. An item of
      // 120 is split into 100 with status A and 20 with status P, and with nothing approved the
      // whole value is P.
      QList<QPair<num::Decimal, QString>> partes;
      if (aprovadoOrigem.Zero())
        partes << qMakePair(valor, QStringLiteral("P"));
      else if (valor <= aprovadoOrigem)
        partes << qMakePair(valor, QStringLiteral("A"));
      else
        partes << qMakePair(aprovadoOrigem, QStringLiteral("A")) << qMakePair(valor - aprovadoOrigem, QStringLiteral("P"));
      // Both parts of a split item share NUMTRANSF and SEQUENCIAITE and differ in SEQUENCIA, which
      // is why the number advances per part and not per item.
      for (const auto& [v, status] : partes) {
        ++sequencia;
        QVariantMap r = colunas;
        r[QStringLiteral("NUMTRANSF")] = numTransf;
        r[QStringLiteral("SEQUENCIA")] = sequencia;
        r[QStringLiteral("CODMETA")] = codMeta;
        r[QStringLiteral("VALOR")] = v.Valor();
        r[QStringLiteral("SINAL")] = 1;
        r[QStringLiteral("TIPO")] = QStringLiteral("C");
        r[QStringLiteral("STATUS")] = status;
        r[QStringLiteral("CODUSU")] = dm_.CodUsuLogado;
        r[QStringLiteral("CODUSULIB")] = 0;
        r[QStringLiteral("NUFIN")] = 0;
        r[QStringLiteral("NUNOTA")] = nuNota;
        r[QStringLiteral("SEQUENCIAITE")] = seqItem;
        r[QStringLiteral("DIA")] = DiaDaLinha(periodo, dtRef);
        QStringList cols, marcas;
        // The two dates are kept out of the map because they need their own bind types; all other
        // columns are bound straight from it.
        conv::Binds b{{QStringLiteral("DTREF"), conv::Dia(dtRef)}, {QStringLiteral("DTALTER"), conv::DataHora(agora)}};
        cols << QStringLiteral("DTREF") << QStringLiteral("DTALTER");
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
          cols << it.key();
          b << qMakePair(it.key(), db::BoundValue{it.value()});
        }
        for (const QString& col : cols) marcas << QLatin1Char(':') + col;
        // A database that ties commitments to the goal rows by a foreign
        // key refuses a row without one: the same message.
        try {
          c.ExecSQL(QStringLiteral("INSERT INTO TGMTRA (%1) VALUES (%2)")
                        .arg(cols.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                    b);
        } catch (const db::EForeignKeyViolation&) {
          throw Exception(semPrevisao);
        }
      }
    }
  }
}

// Deletes and rewrites a note's commitments as long as none is approved. Notes that do not exist
// or are not commitments are left alone. If the note is no longer pending, the rows are deleted
// and none are written in their place.
void TCalculoMetas::RefazCompromissos(qint64 nuNota) {
  db::Connection& c = dm_.dba;
  const QVariantMap nota = LeNota(c, nuNota);
  if (nota.isEmpty() || !EhCompromisso(nota)) return;
  db::Transaction t(c);
  // The note is worked on under its lock: two saves at once rebuild once
  // each, one after the other.
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
                conv::Nota(nuNota));
  // The order is part of the comparison further down: old and new rows are paired by index, so
  // both lists must be sorted by the same columns.
  const QString ordem = QStringLiteral(" ORDER BY CODMETA, DTREF, CODNAT, CODPROJ, CODCENCUS, TIPO, VALOR, VALOR_ORIG");
  const QList<QVariantMap> todas =
      conv::Linhas(c, QStringLiteral("SELECT * FROM TGMTRA WHERE NUNOTA = :NUNOTA") + ordem, conv::Nota(nuNota));
  // One approved row of any type is enough to leave all rows as they are. The commit only ends the
  // transaction, as nothing was written.
  for (const QVariantMap& r : todas)
    if (conv::Texto(r, "STATUS") == QLatin1String("A")) {
      t.Commit();
      return;  // an approved commitment is never rebuilt
    }
  const bool pendente = conv::Texto(nota, "PENDENTE") == QLatin1String("S");
  // Only rows of type C are regenerated, yet the DELETE removes every type. The flag records that
  // there is something GeraCompromissos would not bring back.
  QList<QVariantMap> antes;
  bool temOutras = false;
  for (const QVariantMap& r : todas) {
    if (conv::Texto(r, "TIPO") == QLatin1String("C")) antes << r;
    else temOutras = true;
  }
  {
    // An inner transaction makes it possible to rebuild first, compare afterwards and still take
    // everything back without ending the outer one, which holds the note's lock.
    db::Transaction ponto(c);
    c.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
    if (pendente) GeraCompromissos(nuNota, static_cast<int>(conv::Inteiro(nota, "CODTIPOPER")));
    bool igual = false;
    // The comparison pays off only if rows of another type existed. With commitments alone, the
    // new rows can simply replace the old ones.
    if (pendente && temOutras && !antes.isEmpty()) {
      const QList<QVariantMap> novas = conv::Linhas(
          c, QStringLiteral("SELECT * FROM TGMTRA WHERE NUNOTA = :NUNOTA AND TIPO = 'C'") + ordem, conv::Nota(nuNota));
      igual = novas.size() == antes.size();
      // Different counts settle the matter without comparing. Otherwise dates are compared by day,
      // the type without padding, and the rest as amounts, so 10 and 10.00 count as equal.
      for (int i = 0; igual && i < novas.size(); ++i)
        for (const char* col : {"CODMETA", "DTREF", "CODNAT", "CODPROJ", "CODCENCUS", "TIPO", "VALOR", "VALOR_ORIG"}) {
          const QVariant n = novas[i].value(QString::fromLatin1(col)), a = antes[i].value(QString::fromLatin1(col));
          const bool mesmo = QLatin1String(col) == QLatin1String("DTREF")   ? conv::DiaDe(n) == conv::DiaDe(a)
                             : QLatin1String(col) == QLatin1String("TIPO") ? n.toString().trimmed() == a.toString().trimmed()
                                                                           : conv::Quantia(n) == conv::Quantia(a);
          if (!mesmo) igual = false;
        }
    }
    // Nothing changed: the previous rows stay as they were.
    if (igual) ponto.Rollback();
    else ponto.Commit();
  }
  t.Commit();
}

// Checks every goal of the note's TOP in one transaction: an exception from one goal also discards
// the changes already made for the goals before it.
void TCalculoMetas::AtualizaMetasNota(qint64 nuNota) {
  db::Connection& c = dm_.dba;
  const QVariantMap nota = LeNota(c, nuNota);
  if (nota.isEmpty()) return;
  db::Transaction t(c);
  for (int codMeta : MetasDaTop(c, conv::Inteiro(nota, "CODTIPOPER"))) {
    ValidaTipoMetaCompromisso(Configuracao(codMeta));
    ValidaCompromissoNota(nuNota, codMeta, nota);
  }
  t.Commit();
}

// Compares the approved commitments with the note's present values, pairing the two summaries row
// by row. Differences in company, nature, centre, project or a higher value raise an exception; a
// new period moves the rows' date; a lower value scales the approved rows down.
void TCalculoMetas::ValidaCompromissoNota(qint64 nuNota, int codMeta, const QVariantMap& nota) {
  db::Connection& c = dm_.dba;
  const bool ehCompromisso = EhCompromisso(nota);
  // Only a commitment note still pending must have approved rows. For other notes the check
  // applies if such rows happen to exist.
  const bool deveBater = ehCompromisso && conv::Texto(nota, "PENDENTE") == QLatin1String("S");
  const Indices ind = IndicesDaNota(c, nota);
  // With both indices at 1 products and services need no separate treatment, so one total per key
  // is enough. Otherwise the classes are kept apart, because each has its own factor.
  const int modo = ind.produtos == num::Decimal::Inteiro(1) && ind.servicos == num::Decimal::Inteiro(1) ? 2 : 1;
  const QVariantMap cfg = Configuracao(codMeta);
  QVariantMap cfgC = cfg;
  cfgC[QStringLiteral("TIPMETA")] = QStringLiteral("C");
  bool juntaRegiao = false;
  const QVector<TDimensao> dims = Dimensoes(codMeta, cfgC, juntaRegiao);
  const int periodo = static_cast<int>(conv::Inteiro(cfg, "PERIODO"));
  // The approved commitments, summed in the order of the note's values.
  QStringList usados;
  // Only columns of dimensions in use are listed for sorting, as in RealizadoNota, where the
  // others do not appear in the result.
  for (const auto& [campo, col] : {std::pair<const char*, const char*>{"EMPRESA", "CODEMP"}, {"NATUREZA", "CODNAT"},
                                   {"CENTRORESULTADO", "CODCENCUS"}, {"PROJETO", "CODPROJ"}})
    if (Usa(cfg, campo) != 0) usados << QString::fromLatin1(col);
  const QString uso = QString::fromLatin1(kUsoProd);
  QString sel = QStringLiteral("SELECT ") + (modo == 1 ? uso + QStringLiteral(" AS USOPROD, ") : QString()) +
                QStringLiteral("TRA.DTREF, TRA.CODEMP, TRA.CODNAT, TRA.CODCENCUS, TRA.CODPROJ, SUM(TRA.VALOR) AS VALOR");
  QString sql = sel + QStringLiteral(" FROM TGMTRA TRA, TGFITE ITE WHERE TRA.NUNOTA = :NUNOTA AND TRA.CODMETA = :CODMETA AND "
                                     "TRA.TIPO = 'C' AND TRA.STATUS = 'A' AND ITE.NUNOTA = TRA.NUNOTA AND ITE.SEQUENCIA = "
                                     "TRA.SEQUENCIAITE GROUP BY ") +
                (modo == 1 ? uso + QStringLiteral(", ") : QString()) +
                QStringLiteral("TRA.DTREF, TRA.CODEMP, TRA.CODNAT, TRA.CODCENCUS, TRA.CODPROJ");
  QStringList ordem;
  if (modo == 1) ordem << QStringLiteral("USOPROD");
  for (const QString& u : usados) ordem << QStringLiteral("TRA.") + u;
  if (!ordem.isEmpty()) sql += QStringLiteral(" ORDER BY ") + ordem.join(QStringLiteral(", "));
  const QList<QVariantMap> resumo =
      conv::Linhas(c, sql, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODMETA"), conv::Int(codMeta)}});
  const bool temRateio =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'E' AND NUFIN = :NUNOTA"), conv::Nota(nuNota))
          .toLongLong() > 0;
  // For commitment notes just the pending items are read, as when the commitments were generated;
  // other notes enter with all items not yet delivered in full.
  const QList<QVariantMap> atuais = RealizadoNota(nuNota, cfg, dims, ehCompromisso, modo, temRateio && UsaRateio(cfg));
  if (!deveBater && resumo.isEmpty()) return;
  if (deveBater && resumo.isEmpty()) throw Exception(QStringLiteral("Não encontramos compromissos aprovados."));
  // The loop runs to the longer list, so a surplus row on either side is reported and not silently
  // skipped.
  for (int i = 0; i < std::max(resumo.size(), atuais.size()); ++i) {
    if (i >= resumo.size() || i >= atuais.size())
      throw Exception(QStringLiteral("Qtd de linhas do compromisso diferente do informado atualmente."));
    const QVariantMap& a = resumo[i];
    const QVariantMap& n = atuais[i];
    const qint64 emp = Usa(cfg, "EMPRESA") != 0 ? conv::Inteiro(n, "CODEMP") : 0;
    qint64 nat = n.contains(QStringLiteral("CODNAT")) ? conv::Inteiro(n, "CODNAT") : 0;
    qint64 cr = n.contains(QStringLiteral("CODCENCUS")) ? conv::Inteiro(n, "CODCENCUS") : 0;
    qint64 proj = n.contains(QStringLiteral("CODPROJ")) ? conv::Inteiro(n, "CODPROJ") : 0;
    // The approved rows were stored with codes cut to the configured level, so the note's codes
    // must be cut the same way before they are compared.
    AjustaGrauRateio(codMeta, nat, proj, cr);
    QStringList msgs;
    if (emp != conv::Inteiro(a, "CODEMP")) msgs << QStringLiteral("Empresa aprovada no compromisso diferente da informada atualmente.");
    if (nat != conv::Inteiro(a, "CODNAT")) msgs << QStringLiteral("Natureza aprovada no compromisso diferente da informada atualmente.");
    if (cr != conv::Inteiro(a, "CODCENCUS")) msgs << QStringLiteral("C.R.aprovado no compromisso diferente do informado atualmente.");
    if (proj != conv::Inteiro(a, "CODPROJ")) msgs << QStringLiteral("Projeto aprovado no compromisso diferente do informado atualmente.");
    // These binds identify the commitments of this summary line. The scaling step below extends a
    // copy of them.
    const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODMETA"), conv::Int(codMeta)},
                            {QStringLiteral("CODNAT"), conv::Int(nat)},     {QStringLiteral("CODPROJ"), conv::Int(proj)},
                            {QStringLiteral("CODCENCUS"), conv::Int(cr)},   {QStringLiteral("CODEMP"), conv::Int(emp)}};
    const QString onde = QStringLiteral(" WHERE NUNOTA = :NUNOTA AND CODMETA = :CODMETA AND TIPO = 'C' AND CODNAT = :CODNAT AND "
                                        "CODPROJ = :CODPROJ AND CODCENCUS = :CODCENCUS AND CODEMP = :CODEMP");
    const QDate dtRef = InicioDoPeriodo(periodo, conv::DiaDe(n.value(QStringLiteral("DATA"))));
    // Runs only when all four codes agree, since the WHERE is built from the note's codes. It
    // happens before the values are checked; if that check throws, the caller's transaction is not
    // committed and the date stays as it was.
    if (msgs.isEmpty() && conv::DiaDe(a.value(QStringLiteral("DTREF"))) != dtRef) {
      conv::Binds b = chave;
      b << qMakePair(QStringLiteral("DTREF"), conv::Dia(dtRef));
      c.ExecSQL(QStringLiteral("UPDATE TGMTRA SET DTREF = :DTREF") + onde + QStringLiteral(" AND DTREF <> :DTREF"), b);
    }
    num::Decimal atual = conv::Quantia(n.value(QStringLiteral("VALOR")));
    // RealizadoNota returns values without indices. In mode 2 both are 1, so multiplying would
    // change nothing and the use class is not even selected.
    if (modo == 1) atual = atual * (conv::Texto(n, "USOPROD") == QLatin1String("S") ? ind.servicos : ind.produtos);
    atual = atual.Arredonda(2);
    const num::Decimal aprovado = conv::Quantia(a.value(QStringLiteral("VALOR"))).Arredonda(2);
    const TComparaCompromisso cmp = ComparaCompromisso(aprovado, atual);
    if (!cmp.mensagem.isEmpty()) msgs << cmp.mensagem;
    // All differences of the line are collected first, so the user sees them in one message.
    if (!msgs.isEmpty()) throw Exception(msgs.join(QLatin1Char('\n')));
    if (cmp.indice) {
      // Each row scaled and rounded; the rounding's residue goes to the
      // largest row, so the rows add up to the current value.
      QString filtroUso;
      conv::Binds b = chave;
      // In mode 1 the line covers one use class only, so the rows to scale are limited to items of
      // that class; otherwise services would be scaled by the products' ratio.
      if (modo == 1) {
        filtroUso = QStringLiteral(" AND SEQUENCIAITE IN (SELECT ITE.SEQUENCIA FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ") +
                    uso + QStringLiteral(" = :USO)");
        b << qMakePair(QStringLiteral("USO"), conv::Txt(conv::Texto(n, "USOPROD")));
      }
      // Sorting by value puts the largest row last, where the residue is added. NUMTRANSF and
      // SEQUENCIA settle ties, so the result does not depend on the database's order.
      const QList<QVariantMap> linhas = conv::Linhas(
          c, QStringLiteral("SELECT NUMTRANSF, SEQUENCIA, VALOR FROM TGMTRA") + onde +
                 QStringLiteral(" AND STATUS = 'A'") + filtroUso + QStringLiteral(" ORDER BY VALOR, NUMTRANSF, SEQUENCIA"),
          b);
      QList<num::Decimal> novos;
      num::Decimal soma;
      for (const QVariantMap& l : linhas) {
        novos << (conv::Quantia(l.value(QStringLiteral("VALOR"))) * *cmp.indice).Arredonda(2);
        soma += novos.last();
      }
      // Three rows of 10.00 lowered to a total of 20.00 become 6.67 each, or 20.01 together; the
      // last then takes -0.01 and ends at 6.66.
      if (!novos.isEmpty()) novos.last() += atual - soma;
      // NUMTRANSF with SEQUENCIA addresses each row read above, and both lists share the same
      // index.
      for (int j = 0; j < linhas.size(); ++j)
        c.ExecSQL(QStringLiteral("UPDATE TGMTRA SET VALOR = :VALOR WHERE NUMTRANSF = :NUMTRANSF AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("VALOR"), conv::NumDe(novos[j])},
                   {QStringLiteral("NUMTRANSF"), conv::Int(conv::Inteiro(linhas[j], "NUMTRANSF"))},
                   {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(linhas[j], "SEQUENCIA"))}});
    }
  }
}

}  // namespace metasReal
