/*
 * Works out the budget position a note falls under: which goal applies, over which dates and
 * dimension values, and what was budgeted, committed, pending and realised there. Calcula settles
 * the goal, the period and a key of dimension values, taken from the note's budget movement or
 * else from the note itself. It then hands them to Valores for the period and, unless the period
 * kind is 10, again for the calendar year. Valores sums goal rows, commitments and unconfirmed
 * notes, and asks Realizado for the realised amount, read from titles and notes rather than from
 * the goal rows. The key must be complete before Valores runs, because an unused dimension is
 * matched as 0 instead of being ignored.
 */
#include "services/goals/resultadoOrcamento.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/periodos.h"
#include "platform/Exception.h"
#include "services/goals/metas.h"
#include "platform/db/Catalogue.h"

namespace metasReal {

namespace resultadoOrcamento {

// The goal-row columns the budget values are filtered by, 0 for the
// dimensions the goal does not use.
const char* const kDimensoes[] = {"CODEMP", "CODPROD", "CODGRUPOPROD", "CODLOCAL", "CODPROJ", "CODCENCUS", "CODNAT", "CODREG",
                                  "CODGER", "CODVEND", "CODPARC", "CODUF", "CODCID", "CODPAIS", "CODTIPPARC"};

// The title columns of the dimensions, in the order the realised value is
// filtered by them.
struct Filtro {
  const char* campo;  // TGMCFG switch
  const char* coluna; // goal-row column
  const char* titulo; // the title's (or its partner's) column
};
// The FIN alias stands for TGFFIN in the title queries and for TGFCAB in the note queries, so a
// FIN column listed here has to exist in both tables. The PAR, CID, UFS and TGFVEN columns depend
// on the joins Realizado adds for the same switches; a new entry on another table needs its join
// there too.
const Filtro kFiltros[] = {{"EMPRESA", "CODEMP", "FIN.CODEMP"},     {"NATUREZA", "CODNAT", "FIN.CODNAT"},
                           {"CENTRORESULTADO", "CODCENCUS", "FIN.CODCENCUS"}, {"PROJETO", "CODPROJ", "FIN.CODPROJ"},
                           {"CODGER", "CODGER", "TGFVEN.CODGER"},   {"VENDEDOR", "CODVEND", "FIN.CODVEND"},
                           {"CODPARC", "CODPARC", "FIN.CODPARC"},   {"CIDADE", "CODCID", "PAR.CODCID"},
                           {"UF", "CODUF", "CID.UF"},               {"PAIS", "CODPAIS", "UFS.CODPAIS"},
                           {"PERFIL", "CODTIPPARC", "PAR.CODTIPPARC"}, {"REGIAO", "CODREG", "PAR.CODREG"}};

int UsaDimensao(const QVariantMap& cfg, const char* campo) { return static_cast<int>(conv::Inteiro(cfg, campo)); }

// A SUM over no rows comes back as NULL, so the empty case rests on how conv::Quantia reads that
// value.
num::Decimal Soma(db::Connection& c, const QString& sql, const conv::Binds& b) {
  return conv::Quantia(c.SelectValue(sql, b));
}

}  // namespace resultadoOrcamento

using namespace resultadoOrcamento;

TResultadosOrcamento::TResultadosOrcamento(TDmTSI& dm) : dm_(dm) {}

// Looks first for a budget movement of the note and falls back to the note's own header and the
// goal tied to its CODTIPOPER. Both paths must leave goal, configuration, dates and key filled,
// since the common tail uses them whichever path ran.
TResultadoOrcamento TResultadosOrcamento::Calcula(qint64 nuNota) {
  db::Connection& c = dm_.dba;
  TResultadoOrcamento r;
  QVariantMap chave;
  for (const char* d : kDimensoes) chave[QString::fromLatin1(d)] = 0;
  QVariantMap cfg;
  // A note with a budget movement shows that movement's goal, period and
  // dimensions.
  const QVariantMap mov = conv::Linha(
      c, QStringLiteral("SELECT TRA.* FROM TGMTRA TRA WHERE TRA.NUNOTA = :NUNOTA AND TRA.TIPO IN ('I', 'A', 'S', 'T') AND "
                        "TRA.SINAL = 1 AND TRA.CODMETA IN (SELECT TME.CODMETA FROM TGMTME TME, TGFCAB CAB WHERE CAB.NUNOTA = "
                        ":NUNOTA AND TME.CODTIPOPER = CAB.CODTIPOPER) ORDER BY TRA.NUMTRANSF, TRA.SEQUENCIA"),
      conv::Nota(nuNota));
  // The query is ordered by NUMTRANSF and SEQUENCIA, so with several movements the first one
  // decides. Its goal must still be one tied to the note's CODTIPOPER; otherwise the note's header
  // is used.
  if (!mov.isEmpty()) {
    r.codMeta = static_cast<int>(conv::Inteiro(mov, "CODMETA"));
    cfg = conv::Linha(c, QStringLiteral("SELECT * FROM TGMCFG WHERE CODMETA = :C"), {{QStringLiteral("C"), conv::Int(r.codMeta)}});
    const int periodo = static_cast<int>(conv::Inteiro(cfg, "PERIODO"));
    r.inicio = conv::DiaDe(mov.value(QStringLiteral("DTREF")));
    r.fim = os::ToQDate(FimPeriodo(periodo, os::FromQDate(r.inicio)));
    r.mostraAno = periodo != 10;
    // The movement row already carries its dimension values, so they are copied as they stand,
    // with no level adjustment and no look at the goal's switches.
    for (const char* d : kDimensoes) chave[QString::fromLatin1(d)] = conv::Inteiro(mov, d);
  } else {
    const QVariantMap nota = conv::Linha(
        c, QStringLiteral("SELECT TME.CODMETA, CAB.DTNEG, CAB.CODCENCUS, CAB.CODNAT, CAB.CODPROJ, CAB.CODEMP, CAB.CODPARC, "
                          "CAB.CODVEND FROM TGMTME TME, TGFCAB CAB, TGMCFG CFG WHERE CAB.NUNOTA = :NUNOTA AND TME.CODTIPOPER = "
                          "CAB.CODTIPOPER AND CFG.CODMETA = TME.CODMETA AND CFG.ATIVO = 'S' AND (CFG.PERIODO <> 10 OR EXISTS "
                          "(SELECT 1 FROM TGMCFGI MI WHERE MI.CODMETA = CFG.CODMETA AND MI.CODEMP IN (0, CAB.CODEMP) AND "
                          "MI.CODPARC IN (0, CAB.CODPARC) AND MI.CODCENCUS IN (0, CAB.CODCENCUS) AND MI.CODPROJ IN (0, "
                          "CAB.CODPROJ))) ORDER BY TME.CODMETA"),
        conv::Nota(nuNota));
    r.codMeta = static_cast<int>(conv::Inteiro(nota, "CODMETA"));
    cfg = conv::Linha(c, QStringLiteral("SELECT * FROM TGMCFG WHERE CODMETA = :C"), {{QStringLiteral("C"), conv::Int(r.codMeta)}});
    const int periodo = static_cast<int>(conv::Inteiro(cfg, "PERIODO"));
    // When no active goal fits the note there is no row to take a date from, and today's date
    // selects the period instead.
    const QDate dtNeg = nota.isEmpty() ? QDate::currentDate() : conv::DiaDe(nota.value(QStringLiteral("DTNEG")));
    if (periodo == 10) {
      const QVariantMap i = conv::Linha(c, QStringLiteral("SELECT DTINIC, DTFIM FROM TGMCFGI WHERE CODMETA = :C"),
                                        {{QStringLiteral("C"), conv::Int(r.codMeta)}});
      r.inicio = conv::DiaDe(i.value(QStringLiteral("DTINIC")));
      r.fim = conv::DiaDe(i.value(QStringLiteral("DTFIM")));
      r.mostraAno = false;
    } else {
      // The whole period of the note's date, whatever its kind.
      r.inicio = InicioDoPeriodo(periodo, dtNeg);
      r.fim = os::ToQDate(FimPeriodo(periodo, os::FromQDate(r.inicio)));
    }
    qint64 nat = conv::Inteiro(nota, "CODNAT"), cr = conv::Inteiro(nota, "CODCENCUS"), proj = conv::Inteiro(nota, "CODPROJ");
    // AjustaGrauRateio changes its arguments in place and takes them as nature, project, centre,
    // while the variables above are declared as nature, centre, project. All three are qint64, so
    // a swapped order would compile unnoticed. It has to run before the list below, which copies
    // the values.
    if (r.codMeta != 0) TCalculoMetas(dm_).AjustaGrauRateio(r.codMeta, nat, proj, cr);
    const QList<std::tuple<const char*, const char*, qint64>> usadas{
        {"NATUREZA", "CODNAT", nat},          {"CENTRORESULTADO", "CODCENCUS", cr},
        {"PROJETO", "CODPROJ", proj},         {"EMPRESA", "CODEMP", conv::Inteiro(nota, "CODEMP")},
        {"CODPARC", "CODPARC", conv::Inteiro(nota, "CODPARC")}, {"VENDEDOR", "CODVEND", conv::Inteiro(nota, "CODVEND")}};
    // Only switched-on dimensions enter the key. A centre of 10 put in the key of a goal not kept
    // by centre would look for CODCENCUS = 10 and miss goal rows that hold 0 there.
    for (const auto& [campo, col, v] : usadas)
      if (UsaDimensao(cfg, campo) != 0) chave[QString::fromLatin1(col)] = v;
  }
  r.descricao = conv::Texto(cfg, "DESCRMETA");
  r.periodo = Valores(cfg, chave, r.inicio, r.fim);
  // The year is that of the period's first day: a period starting on 1 March 2024 gives 1 January
  // to 31 December 2024. The key is the same as for the period, so the two sets of figures can be
  // compared.
  if (r.mostraAno) {
    r.inicioAno = QDate(r.inicio.year(), 1, 1);
    r.fimAno = QDate(r.inicio.year(), 12, 31);
    r.ano = Valores(cfg, chave, r.inicioAno, r.fimAno);
  }
  return r;
}

// Budget and commitment sums share one WHERE text over all the key's columns; the pending sum has
// its own conditions, and the realised value is left to Realizado.
TValoresOrcamento TResultadosOrcamento::Valores(const QVariantMap& cfg, const QVariantMap& chave, const QDate& ini,
                                                const QDate& fim) {
  db::Connection& c = dm_.dba;
  TValoresOrcamento v;
  const int codMeta = static_cast<int>(conv::Inteiro(cfg, "CODMETA"));
  // The first three binds must stay in this order, because the pending query below picks them by
  // position.
  conv::Binds b{{QStringLiteral("CODMETA"), conv::Int(codMeta)},
                {QStringLiteral("DATINI"), conv::Dia(ini)},
                {QStringLiteral("DATFIM"), conv::Dia(fim)}};
  QString onde = QStringLiteral(" WHERE CODMETA = :CODMETA AND DTREF BETWEEN :DATINI AND :DATFIM");
  for (const char* d : kDimensoes) {
    // A NULL column counts as 0, so goal rows with an unused dimension left empty still match a
    // key of 0. The condition is applied to TGMMET and to TGMTRA alike, so both need every column
    // in kDimensoes.
    onde += QStringLiteral(" AND COALESCE(%1, 0) = :%1").arg(QLatin1String(d));
    b << qMakePair(QString::fromLatin1(d), conv::Int(chave.value(QString::fromLatin1(d)).toLongLong()));
  }
  // With no GROUP BY the query answers one row even when nothing matches, its sums then being
  // NULL.
  const QVariantMap prev = conv::Linha(
      c, QStringLiteral("SELECT SUM(PREVDESP) AS PREV, SUM(SUPLEMENTODESP) AS SUPL, SUM(ANTECIPDESP) AS ANTEC, "
                        "SUM(TRANSFDESP) AS TRANSF, SUM(TRANSFSALDODESP) AS TRANSFSALDO FROM TGMMET") + onde,
      b);
  v.orcado = conv::Quantia(prev.value(QStringLiteral("PREV")));
  v.suplementacao = conv::Quantia(prev.value(QStringLiteral("SUPL")));
  v.antecipacao = conv::Quantia(prev.value(QStringLiteral("ANTEC")));
  v.transferencias = conv::Quantia(prev.value(QStringLiteral("TRANSF")));
  v.transfSaldo = conv::Quantia(prev.value(QStringLiteral("TRANSFSALDO")));
  // Commitments are the type C rows with status A; rows with sign 0 are left out.
  v.compromisso = Soma(c, QStringLiteral("SELECT SUM(VALOR) FROM TGMTRA") + onde +
                              QStringLiteral(" AND STATUS = 'A' AND TIPO = 'C' AND SINAL <> 0"),
                       b);
  // Unconfirmed notes of the goal's TOPs waiting for a release or carrying
  // a budget movement, none refused.
  QString pend = QStringLiteral(
      "SELECT SUM(CAB.VLRNOTA * COALESCE(RAT.PERCRATEIO / 100.0, 1)) FROM TGFCAB CAB LEFT JOIN TGFRAT RAT ON RAT.ORIGEM = 'E' "
      "AND RAT.NUFIN = CAB.NUNOTA WHERE CAB.CODTIPOPER IN (SELECT CODTIPOPER FROM TGMTME WHERE CODMETA = :CODMETA) AND "
      "CAB.STATUSNOTA <> 'L' AND CAB.DTNEG BETWEEN :DATINI AND :DATFIM AND (EXISTS (SELECT 1 FROM TSILIB L WHERE L.TABELA = "
      "'TGFCAB' AND L.NUCHAVE = CAB.NUNOTA) OR EXISTS (SELECT 1 FROM TGMTRA T WHERE T.NUNOTA = CAB.NUNOTA)) AND NOT EXISTS "
      "(SELECT 1 FROM TGMTRA T WHERE T.NUNOTA = CAB.NUNOTA AND T.STATUS = 'R')");
  // Starts again from goal and dates only, because this query names just the dimensions added
  // below and not the whole key.
  conv::Binds bp{b[0], b[1], b[2]};
  if (chave.value(QStringLiteral("CODEMP")).toLongLong() != 0) {
    pend += QStringLiteral(" AND CAB.CODEMP = :CODEMP");
    bp << qMakePair(QStringLiteral("CODEMP"), conv::Int(chave.value(QStringLiteral("CODEMP")).toLongLong()));
  }
  for (const auto& [campo, col] : {std::pair<const char*, const char*>{"NATUREZA", "CODNAT"}, {"CENTRORESULTADO", "CODCENCUS"},
                                   {"PROJETO", "CODPROJ"}})
    if (UsaDimensao(cfg, campo) != 0) {
      // The apportionment line's value wins over the note's. For a note of 1000 split 60/40
      // between natures 1 and 2, a key of nature 1 keeps only the first line and adds 600; without
      // apportionment the join gives NULLs, the note's own nature is compared and the full 1000
      // counts.
      pend += QStringLiteral(" AND COALESCE(RAT.%1, CAB.%1) = :%1").arg(QLatin1String(col));
      bp << qMakePair(QString::fromLatin1(col), conv::Int(chave.value(QString::fromLatin1(col)).toLongLong()));
    }
  v.pendente = Soma(c, pend, bp);
  v.realizado = Realizado(cfg, chave, ini, fim);
  return v;
}

// Builds one SUM per way a value can be apportioned and adds the results. The conditions of the
// title passes exclude one another, so a title is counted through its own apportionment, its
// note's or none, but not through two of them.
num::Decimal TResultadosOrcamento::Realizado(const QVariantMap& cfg, const QVariantMap& chave, const QDate& ini,
                                             const QDate& fim) {
  db::Connection& c = dm_.dba;
  const int codMeta = static_cast<int>(conv::Inteiro(cfg, "CODMETA"));
  if (codMeta == 0) return {};
  const QString tipoData = conv::Texto(cfg, "TIPODATA");
  // This choice of date applies to titles only; the note queries go by FIN.DTNEG.
  const QString dataCol = tipoData == QLatin1String("V")   ? QStringLiteral("FIN.DTVENC")
                          : tipoData == QLatin1String("L") ? QStringLiteral("FIN.DHMOV")
                                                           : QStringLiteral("FIN.DTNEG");
  // The substitutions the goal's dimensions are compared through (a
  // column the catalogue knows, as for the realised queries).
  QMap<QString, QString> subs;
  for (const QVariantMap& s : conv::Linhas(c, QStringLiteral("SELECT CODCAMPO, CAMPOSUBSTITUTO FROM TGMSUB WHERE CODMETA = :C "
                                                             "AND GRAU <> 0 AND CAMPOSUBSTITUTO IS NOT NULL ORDER BY CODCAMPO"),
                                           {{QStringLiteral("C"), conv::Int(codMeta)}})) {
    const QString campo = conv::Texto(s, "CODCAMPO").toUpper();
    // Rows are ordered by CODCAMPO, and only the first usable substitution of a field is kept.
    if (subs.contains(campo)) continue;
    bool juntaRegiao = false;
    // A made-up configuration with a single switch on makes MontaDimensoes answer just this
    // field's dimension, so its check of the substitute column is reused here.
    QVariantMap so{{QStringLiteral("CODMETA"), codMeta}, {QStringLiteral("TIPMETA"), QStringLiteral("F")}, {campo, 1}};
    db::Catalogue& cat = c.Catalog();
    const QVector<TDimensao> d =
        MontaDimensoes(codMeta, so, {{campo, conv::Texto(s, "CAMPOSUBSTITUTO"), 0}},
                       [&cat](const QString& t, const QString& col) { return cat.Column(t, col).has_value(); }, juntaRegiao);
    // The group expression is kept because it is compared in a WHERE clause below.
    if (!d.isEmpty()) subs[campo] = d.first().grupo;
  }
  const bool par = UsaDimensao(cfg, "REGIAO") || UsaDimensao(cfg, "CIDADE") || UsaDimensao(cfg, "UF") || UsaDimensao(cfg, "PAIS") || UsaDimensao(cfg, "PERFIL");
  // Answers the SQL text of one pass. The note form is asked for with 0 or 2 only, as the middle
  // pass is about titles that inherit their note's apportionment.
  const auto texto = [&](bool notas, int passo) {
    // passo 0: titles and notes without apportionment; 1: apportioned
    // notes; 2: apportioned titles.
    const QString valor = notas ? QStringLiteral("FIN.VLRNOTA * TME.RECDESP * -1")
                          : conv::Texto(cfg, "VALORBRUTO") == QLatin1String("S") ? ValorBrutoTitulo()
                                                                                 : QStringLiteral("FIN.VLRDESDOB");
    const bool rat = passo != 0;
    // An apportioned pass weighs each line by its percentage: a title of 500 with a line of 25
    // adds 125. In the note form, RECDESP times -1 makes an expense positive, so a note of 100
    // adds 100 with RECDESP -1 and takes off 100 with RECDESP 1.
    QString sql = QStringLiteral("SELECT SUM(%1%2) FROM %3 FIN, TGFTME TME")
                      .arg(rat ? QStringLiteral("RAT.PERCRATEIO / 100.00 * ") : QString(), valor,
                           notas ? QStringLiteral("TGFCAB") : QStringLiteral("TGFFIN"));
    QStringList conds;
    // The partner table comes in for the region, city, state, country and profile filters, and
    // whenever a substitution exists, since that may name a partner column. The city and country
    // joins below build on it.
    if (par || !subs.isEmpty()) {
      sql += QStringLiteral(", TGFPAR PAR");
      conds << QStringLiteral("FIN.CODPARC = PAR.CODPARC");
    }
    if (UsaDimensao(cfg, "UF") || UsaDimensao(cfg, "PAIS")) {
      sql += QStringLiteral(", TSICID CID");
      conds << QStringLiteral("PAR.CODCID = CID.CODCID");
    }
    if (UsaDimensao(cfg, "PAIS")) {
      sql += QStringLiteral(", TSIUFS UFS");
      conds << QStringLiteral("CID.UF = UFS.CODUF");
    }
    if (UsaDimensao(cfg, "CODGER")) {
      sql += QStringLiteral(", TGFVEN");
      conds << QStringLiteral("FIN.CODVEND = TGFVEN.CODVEND");
    }
    if (rat) sql += QStringLiteral(", TGFRAT RAT");
    conds << QStringLiteral("%1 BETWEEN :DATINI AND :DATFIM").arg(notas ? QStringLiteral("FIN.DTNEG") : dataCol)
          << QStringLiteral("FIN.CODTIPOPER = TME.CODTIPOPER") << QStringLiteral("TME.CODMETA = :CODMETA");
    for (const Filtro& f : kFiltros) {
      if (UsaDimensao(cfg, f.campo) == 0) continue;
      QString col = subs.value(QString::fromLatin1(f.campo), QString::fromLatin1(f.titulo));
      // In apportioned passes nature, centre and project belong to the line, not to the title or
      // note, so FIN.CODNAT becomes RAT.CODNAT. The replacement also works inside a substituted
      // expression; other columns such as FIN.CODEMP stay as they are.
      if (rat)
        for (const char* r : {"CODNAT", "CODCENCUS", "CODPROJ"})
          col.replace(QStringLiteral("FIN.") + QLatin1String(r), QStringLiteral("RAT.") + QLatin1String(r));
      conds << QStringLiteral("%1 = :D%2").arg(col, QLatin1String(f.coluna));
    }
    // Matching DHALTER with DHTIPOPER checks ATUALFIN on the TOP version the note refers to, not
    // on a later one.
    if (notas) {
      conds << QStringLiteral("EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER = FIN.CODTIPOPER AND T.DHALTER = FIN.DHTIPOPER "
                              "AND T.ATUALFIN = 0)")
            << QStringLiteral("FIN.STATUSNOTA = 'L'");
    } else {
      // A title marked as provision counts only while DHBAIXA is empty; one with PROVISAO 'N'
      // counts either way.
      conds << QStringLiteral("FIN.RECDESP = -1") << QStringLiteral("(FIN.PROVISAO = 'N' OR FIN.DHBAIXA IS NULL)");
    }
    // RAT.NUFIN holds a note number when ORIGEM is 'E' and a title number when it is 'F'. The two
    // must always be tested together, or note 7 would be taken for title 7.
    const QString chaveProp = notas ? QStringLiteral("FIN.NUNOTA") : QStringLiteral("FIN.NUFIN");
    const QString origem = notas ? QStringLiteral("E") : QStringLiteral("F");
    if (passo == 0) {
      conds << QStringLiteral("NOT EXISTS (SELECT R1.NUFIN FROM TGFRAT R1 WHERE R1.ORIGEM = '%1' AND R1.NUFIN = %2)").arg(origem, chaveProp);
      // The explicit NULL test is needed because NULL NOT IN (...) is not true in SQL, which could
      // drop titles that have no note.
      if (!notas)
        conds << QStringLiteral("(FIN.NUNOTA IS NULL OR FIN.NUNOTA NOT IN (SELECT R2.NUFIN FROM TGFRAT R2 WHERE R2.ORIGEM = 'E'))");
    } else if (passo == 1) {
      // A title's own apportionment takes precedence over its note's. Take title 10 from note 7:
      // lines for 'F'/10 send it to pass 2, lines only for 'E'/7 send it here, and neither leaves
      // it in pass 0.
      conds << QStringLiteral("NOT EXISTS (SELECT R1.NUFIN FROM TGFRAT R1 WHERE R1.ORIGEM = 'F' AND R1.NUFIN = FIN.NUFIN)")
            << QStringLiteral("(RAT.ORIGEM = 'E' AND FIN.NUNOTA = RAT.NUFIN)");
    } else {
      conds << QStringLiteral("(RAT.ORIGEM = '%1' AND %2 = RAT.NUFIN)").arg(origem, chaveProp);
    }
    return sql + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  };
  // The end is bound at 23:59:59 because the date column may carry a time, as FIN.DHMOV can; a
  // bare date would lose movements made during the last day.
  conv::Binds b{{QStringLiteral("CODMETA"), conv::Int(codMeta)},
                {QStringLiteral("DATINI"), conv::Dia(ini)},
                {QStringLiteral("DATFIM"), conv::DataHora(QDateTime(fim, QTime(23, 59, 59)))}};
  // Binds exactly the parameters the query texts name: the same switches are tested, and the D
  // prefix matches the :D names written there.
  for (const Filtro& f : kFiltros)
    if (UsaDimensao(cfg, f.campo) != 0)
      b << qMakePair(QStringLiteral("D") + QLatin1String(f.coluna), conv::Int(chave.value(QString::fromLatin1(f.coluna)).toLongLong()));
  // Requisitions count when the goal's TOPs include one of type J or Q.
  const bool requisicoes =
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFTME TME WHERE TME.CODMETA = :C AND EXISTS (SELECT 1 FROM TGFTOP "
                                   "TPO WHERE TPO.CODTIPOPER = TME.CODTIPOPER AND TPO.TIPMOV IN ('J', 'Q'))"),
                    {{QStringLiteral("C"), conv::Int(codMeta)}})
          .toLongLong() > 0;
  num::Decimal total;
  // Titles take all three passes. Notes, when they count, are added twice: without apportionment
  // alongside pass 0, and with their own 'E' lines alongside pass 1. That makes at most five
  // queries.
  for (int passo = 0; passo < 3; ++passo) {
    total += Soma(c, texto(false, passo), b);
    if (requisicoes && passo != 2) total += Soma(c, texto(true, passo == 0 ? 0 : 2), b);
  }
  return total;
}

}  // namespace metasReal
