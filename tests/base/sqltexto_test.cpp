/*
 * Checks the helpers that edit SQL held as a list of lines: replacing marks, cutting off or
 * setting the ORDER BY, converting between two dialects and dumping a statement with its values.
 * They work on plain text and do not parse the SQL, so several expected results record what a
 * textual match does inside a sub-select or a longer name. The editing helpers change the caller's
 * list in place, while MontaDespejoSQL returns a new one. Each test builds its own lists and
 * compares the full text, blanks included, so the tests share no state.
 */
#include "base/sqltexto.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlTexto, TrocaTextoLista) {
  QStringList sql = {"SELECT * FROM TGFCAB", "WHERE 1 = 1 /*FILTRO*/ AND /*FILTRO*/", "/*filtro*/"};
  // Both marks on the second line are replaced, while the lower-case one on the third stays, as
  // the match is case-sensitive.
  TrocaTextoLista(QStringLiteral("/*FILTRO*/"), sql, QStringLiteral("AND X = 1"));
  EXPECT_EQ(sql, QStringList({"SELECT * FROM TGFCAB", "WHERE 1 = 1 AND X = 1 AND AND X = 1", "/*filtro*/"}));

  const QStringList antes = sql;
  // Replacing a text by itself must come to an end, which a loop that searches until the text is
  // gone would not do. An empty search text and one that is not found leave the list as it was.
  TrocaTextoLista(QStringLiteral("X"), sql, QStringLiteral("X"));
  TrocaTextoLista(QString(), sql, QStringLiteral("Y"));
  TrocaTextoLista(QStringLiteral("NADA"), sql, QStringLiteral("Y"));
  EXPECT_EQ(sql, antes);
}

TEST(SqlTexto, SeparaOrderByParaNoPrimeiroOrderByOuGroupBy) {
  struct Caso {
    const char* nome;
    QStringList sql, restante, cauda;
  } casos[] = {
      {"order by",
       {"SELECT A", "FROM T", "WHERE 1 = 1", "order by A"},
       {"SELECT A", "FROM T", "WHERE 1 = 1"},
       {"order by A"}},
      {"group by before having and order by",
       {"SELECT A, COUNT(*)", "FROM T", "GROUP BY A", "HAVING COUNT(*) > 1", "ORDER BY A"},
       {"SELECT A, COUNT(*)", "FROM T"},
       {"GROUP BY A", "HAVING COUNT(*) > 1", "ORDER BY A"}},
      {"none", {"SELECT A", "FROM T"}, {"SELECT A", "FROM T"}, {}},
      {"first line", {"ORDER BY A"}, {}, {"ORDER BY A"}},
      // Matched as plain text anywhere in a line: a sub-select's ORDER BY
      // cuts there, with everything after it.
      {"inside a sub-select",
       {"SELECT A", "FROM T WHERE A IN (SELECT TOP 1 B FROM U ORDER BY B)", "AND C = 1"},
       {"SELECT A"},
       {"FROM T WHERE A IN (SELECT TOP 1 B FROM U ORDER BY B)", "AND C = 1"}},
  };
  for (const Caso& c : casos) {
    QStringList sql = c.sql;
    // The tail starts with old content so that the comparison shows it is overwritten: the case
    // named "none" expects it to end up empty.
    QStringList cauda = {"resto de antes"};
    SeparaOrderBy(sql, cauda);
    EXPECT_EQ(sql, c.restante) << c.nome;
    EXPECT_EQ(cauda, c.cauda) << c.nome;
  }
}

TEST(SqlTexto, CondicaoInseridaAntesDoOrderBy) {
  QStringList sql = {"SELECT A FROM T", "WHERE B = 1", "ORDER BY A"};
  QStringList cauda;
  // With the tail set aside, the new condition lands right after the WHERE lines. Appended without
  // the split, it would follow ORDER BY A and break the statement.
  SeparaOrderBy(sql, cauda);
  sql << QStringLiteral("AND C = 2");
  sql << cauda;
  EXPECT_EQ(sql, QStringList({"SELECT A FROM T", "WHERE B = 1", "AND C = 2", "ORDER BY A"}));
}

TEST(SqlTexto, RemoveESetaOrderBy) {
  // Unlike SeparaOrderBy, which cuts at the first match, this one cuts at the last. Here that is
  // "Order By Y)", whatever its case, so it and "-- fim" go while the earlier "ORDER BY A" stays.
  QStringList sql = {"SELECT A FROM T", "ORDER BY A", "WHERE X IN (SELECT Y FROM U", "Order By Y)", "-- fim"};
  RemoveOrderBy(sql);  // the last one, and everything after it
  EXPECT_EQ(sql, QStringList({"SELECT A FROM T", "ORDER BY A", "WHERE X IN (SELECT Y FROM U"}));

  QStringList semOrder = {"SELECT A FROM T"};
  RemoveOrderBy(semOrder);
  EXPECT_EQ(semOrder, QStringList({"SELECT A FROM T"}));

  SetaOrderBy(semOrder, QStringLiteral("A DESC"));
  EXPECT_EQ(semOrder, QStringList({"SELECT A FROM T", " ORDER BY A DESC"}));
  // Setting replaces the clause set before, so repeated calls leave a single ORDER BY line.
  SetaOrderBy(semOrder, QStringLiteral("B"));
  EXPECT_EQ(semOrder, QStringList({"SELECT A FROM T", " ORDER BY B"}));

  // An ORDER BY inside a sub-select on its own line is matched as plain text.
  QStringList sub = {"SELECT A FROM T", "WHERE A IN (SELECT TOP 1 A FROM U", "ORDER BY A DESC)", "AND B = 1"};
  SetaOrderBy(sub, QStringLiteral("B"));
  EXPECT_EQ(sub, QStringList({"SELECT A FROM T", "WHERE A IN (SELECT TOP 1 A FROM U", " ORDER BY B"}));
}

TEST(SqlTexto, ConverteDialetoSQL) {
  struct Caso {
    const char* linha;
    bool paraOracle;
    const char* esperado;
  } casos[] = {
      {"SELECT A + B FROM T", true, "SELECT A || B FROM T"},
      {"ISNULL(A, 0) + 1", true, "NVL(A, 0) || 1"},
      {"AND PAR.CODPARC *= CPL.CODPARC", true, "AND PAR.CODPARC = CPL.CODPARC (+)"},
      {"isnull(A, 0)", true, "isnull(A, 0)"},  // case-sensitive
      {"SELECT A FROM T", true, "SELECT A FROM T"},
      {"A || B", false, "A + B"},
      {"NVL(A, 0)", false, "ISNULL(A, 0)"},
      {"AND C.X (+) = D.X", false, "AND C.X *= D.X"},
      {"AND PAR.CODPARC = CPL.CODPARC (+)", false, "AND PAR.CODPARC *= CPL.CODPARC "},
      {"SELECT A FROM T", false, "SELECT A FROM T"},
  };
  // Each row is one line converted one way. Every plus sign becomes a concatenation, even before a
  // number, as in "ISNULL(A, 0) + 1". The outer join moves between "*=" and a "(+)" mark, and the
  // plus inside that mark must not be converted as well.
  for (const Caso& c : casos) {
    QStringList sql = {QString::fromUtf8(c.linha)};
    ConverteDialetoSQL(sql, c.paraOracle);
    EXPECT_EQ(sql.value(0), QString::fromUtf8(c.esperado)) << c.linha;
  }

  // There and back on a join line adds one trailing blank; other lines come back.
  QStringList sql = {"SELECT PAR.NOMEPARC", "FROM TGFPAR PAR, TGFCPL CPL", "WHERE 1 = 1",
                     "AND PAR.CODPARC *= CPL.CODPARC"};
  const QStringList original = sql;
  // Going back, an equals sign turns into "*=" only on a line with the join mark, so "WHERE 1 = 1"
  // survives. The extra blank is the one that stood before "(+)".
  ConverteDialetoSQL(sql, true);
  ConverteDialetoSQL(sql, false);
  EXPECT_EQ(sql.mid(0, 3), original.mid(0, 3));
  EXPECT_EQ(sql.value(3), original.value(3) + QLatin1Char(' '));
}

TEST(SqlTexto, MontaDespejoSQL) {
  const QStringList sql = {"SELECT * FROM TGFCAB", "WHERE NUNOTA = :NUNOTA AND DTNEG >= :DTNEG",
                           "AND CODPARC = :COD AND CODPARCX = :CODX"};
  // The flag at the end of each entry puts the value in quotes: the date goes in as '01/02/2024',
  // the number 15 bare.
  const QList<ParametroDespejo> params = {
      {QStringLiteral("NUNOTA"), QStringLiteral("15"), false},
      {QStringLiteral("DTNEG"), QStringLiteral("01/02/2024"), true},
      {QStringLiteral("COD"), QStringLiteral("7"), false},  // also hits :CODX
  };
  const QStringList fechada = MontaDespejoSQL(sql, params, false, {});
  EXPECT_EQ(fechada, QStringList({"/*** [SQL] ***/", "", "SELECT * FROM TGFCAB",
                                  "WHERE NUNOTA = 15 AND DTNEG >= '01/02/2024'", "AND CODPARC = 7 AND CODPARCX = 7X"}));

  // The name and label columns are 26 characters wide, filled with dots. The second name is cut to
  // 25 characters so that a dot still follows it, and its empty label becomes a full row of dots.
  const QList<CampoDespejo> campos = {
      {QStringLiteral("NUNOTA"), QStringLiteral("Nro. Único"), QStringLiteral("15")},
      {QStringLiteral("UM_NOME_DE_CAMPO_MUITO_LONGO_X"), QString(), QString()},
  };
  const QStringList aberta = MontaDespejoSQL(QStringList({"SELECT 1"}), {}, true, campos);
  EXPECT_EQ(aberta, QStringList({
                        "/*** [SQL] ***/",
                        "",
                        "SELECT 1",
                        "",
                        "/*** [VALUES] ***/",
                        "",
                        "       FIELDNAME          |        DISPLAYNAME        |  VALUE",
                        QString::fromUtf8("NUNOTA....................: Nro. Único................: 15"),
                        "UM_NOME_DE_CAMPO_MUITO_LO.: ..........................: ",
                    }));
}

}  // namespace
