// Computed amounts read back exactly on both engines: grouped sums, CASE
// amounts and expressions whose first row is whole and whose later rows
// carry cents, and the loud failure of a whole-number field that receives
// a fraction.
#include <gtest/gtest.h>

#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace db_somas_test {

class DbSomas : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral(
        "CREATE TABLE ITENS (SEQ INTEGER NOT NULL, GRUPO INTEGER NOT NULL, VLR DECIMAL(12,2), "
        "ALIQ DECIMAL(5,2), QTD DECIMAL(12,3), PRIMARY KEY (SEQ))"));
    Db().Catalog().Invalidate();
    // Group 1 is whole in its amounts (1.50 x 2 + 0.50 + 11.00) and in its
    // tax (0.18 + 0.06 + 1.76 at 12% and 16%); groups 2 and 3 carry cents,
    // group 3 in parts that binary fractions cannot hold (0.10 + 0.20).
    // (SQLite keeps a whole amount of a DECIMAL column as an integer, so a
    // rate is divided by 100.0, not 100: integers divide whole there.)
    struct Item {
      int seq, grupo;
      double vlr, aliq, qtd;
    };
    const Item itens[] = {{1, 1, 1.50, 12.00, 2}, {2, 1, 0.50, 12.00, 1}, {3, 1, 11.00, 16.00, 1},
                          {4, 2, 35.33, 12.00, 1}, {5, 3, 0.10, 18.00, 1},  {6, 3, 0.20, 18.00, 1}};
    for (const Item& i : itens)
      Db().ExecSQL(QStringLiteral("INSERT INTO ITENS (SEQ, GRUPO, VLR, ALIQ, QTD) VALUES (:S, :G, :V, :A, :Q)"),
                   {{"S", {i.seq, FieldType::Integer}},
                    {"G", {i.grupo, FieldType::Integer}},
                    {"V", {i.vlr, FieldType::BCD}},
                    {"A", {i.aliq, FieldType::BCD}},
                    {"Q", {i.qtd, FieldType::BCD}}});
  }
  // Each row's column as exact decimal text (trailing zeros dropped).
  static QStringList Lidos(Query& q, const char* coluna) {
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(QString::fromLatin1(coluna)).AsDecimal().Texto();
    return out;
  }
};

TEST_P(DbSomas, ComputedAmountsKeepTheirCentsAfterAWholeFirstRow) {
  struct Caso {
    const char* nome;
    const char* sql;
    QStringList esperado;
  };
  const Caso casos[] = {
      {"grouped sum", "SELECT GRUPO, SUM(VLR) AS V FROM ITENS GROUP BY GRUPO ORDER BY GRUPO", {"13", "35.33", "0.3"}},
      {"case amount", "SELECT CASE WHEN GRUPO = 1 THEN VLR * 2 ELSE VLR END AS V FROM ITENS ORDER BY SEQ",
       {"3", "1", "22", "35.33", "0.1", "0.2"}},
      {"computed item amount", "SELECT VLR * QTD AS V FROM ITENS ORDER BY SEQ",
       {"3", "0.5", "11", "35.33", "0.1", "0.2"}},
      {"grouped computed tax", "SELECT GRUPO, SUM(VLR * ALIQ / 100.0) AS V FROM ITENS GROUP BY GRUPO ORDER BY GRUPO",
       {"2", "4.2396", "0.054"}},
      {"sum of a case",
       "SELECT GRUPO, SUM(CASE WHEN ALIQ > 12 THEN VLR ELSE 0 END) AS V FROM ITENS GROUP BY GRUPO ORDER BY GRUPO",
       {"11", "0", "0.3"}},
  };
  // Twice each: a text read before goes straight through the engine on
  // SQLite, and must read the same.
  for (int vez = 1; vez <= 2; ++vez)
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      SCOPED_TRACE(vez);
      Query q;
      q.SQL << QString::fromLatin1(c.sql);
      q.Open();
      EXPECT_EQ(Lidos(q, "V"), c.esperado);
      // The whole first row does not make the column whole.
      EXPECT_FALSE(IsIntegerType(q.FieldByName("V").DataType()));
    }
}

// A computed column is typed by the rows of each read, not by those of an
// earlier read of the same text: whole, then with cents, then whole again,
// then none (PostgreSQL types a sum of a decimal column itself).
TEST_P(DbSomas, EachReadOfATextTypesItsComputedColumnsAgain) {
  struct Caso {
    int grupo;
    QString valor;
    bool inteiro;
    bool nulo;
  };
  const Caso casos[] = {{1, QStringLiteral("4"), true, false},
                        {2, QStringLiteral("35.33"), false, false},
                        {1, QStringLiteral("4"), true, false},
                        {9, QString(), false, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.grupo);
    Query q;
    q.SQL << QStringLiteral(
        "SELECT SUM(CASE WHEN GRUPO = 1 THEN QTD ELSE VLR END) AS V, COUNT(*) AS N FROM ITENS WHERE GRUPO = :G");
    q.ParamByName(QStringLiteral("G")).Value = c.grupo;
    q.ParamByName(QStringLiteral("G")).DataType = FieldType::Integer;
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("V").IsNull(), c.nulo);
    if (!c.nulo) EXPECT_EQ(q.FieldByName("V").AsDecimal().Texto(), c.valor);
    EXPECT_EQ(IsIntegerType(q.FieldByName("V").DataType()), c.inteiro && !Pg());
    EXPECT_TRUE(IsIntegerType(q.FieldByName("N").DataType()));
  }
}

// A column the query gives places (a field declared before the open, or a
// cast the engine reports) reads at those places.
TEST_P(DbSomas, DeclaredPlacesOfAComputedColumnAreKept) {
  Query q;
  q.SQL << QStringLiteral("SELECT GRUPO, SUM(VLR * ALIQ / 100.0) AS V FROM ITENS GROUP BY GRUPO ORDER BY GRUPO");
  q.AddField(QStringLiteral("GRUPO"), FieldType::Integer);
  q.AddField(QStringLiteral("V"), FieldType::BCD).Scale = 2;
  q.Open();
  EXPECT_EQ(Lidos(q, "V"), (QStringList{"2", "4.24", "0.05"}));
}

// An amount of many digits reads as its digits: 9999999999.99 is kept as
// the double 9999999999.9899997711..., whose nearest billionth is not the
// amount; a stored column and a sum of it both read back exactly.
TEST_P(DbSomas, AmountsOfManyDigitsReadAsTheirDigits) {
  Db().ExecSQL(QStringLiteral("INSERT INTO ITENS (SEQ, GRUPO, VLR, ALIQ, QTD) VALUES (7, 4, :V, 0, 1)"),
               {{"V", {9999999999.99, FieldType::BCD}}});
  Query q;
  q.SQL << QStringLiteral("SELECT VLR, (SELECT SUM(VLR) FROM ITENS WHERE GRUPO = 4) AS S FROM ITENS WHERE SEQ = 7");
  q.Open();
  EXPECT_EQ(q.FieldByName("VLR").AsDecimal().Texto(2), QStringLiteral("9999999999.99"));
  EXPECT_EQ(q.FieldByName("S").AsDecimal().Texto(2), QStringLiteral("9999999999.99"));
}

// Whole amounts stay whole numbers where every row is whole (a count, a sum
// of whole quantities).
TEST_P(DbSomas, WholeColumnsStayWhole) {
  Query q;
  q.SQL << QStringLiteral("SELECT GRUPO, COUNT(*) AS N, SUM(QTD) AS Q FROM ITENS GROUP BY GRUPO ORDER BY GRUPO");
  q.Open();
  EXPECT_EQ(Lidos(q, "N"), (QStringList{"3", "1", "2"}));
  EXPECT_EQ(Lidos(q, "Q"), (QStringList{"4", "1", "2"}));
  EXPECT_EQ(q.FieldByName("GRUPO").AsInteger(), 3);
}

// A whole-number field never rounds a fraction it receives: the open fails
// and says which field.
TEST_P(DbSomas, WholeNumberFieldReceivingAFractionFails) {
  Query q;
  q.SQL << QStringLiteral("SELECT GRUPO, SUM(VLR) AS V FROM ITENS GROUP BY GRUPO ORDER BY GRUPO");
  q.AddField(QStringLiteral("GRUPO"), FieldType::Integer);
  q.AddField(QStringLiteral("V"), FieldType::Integer);
  try {
    q.Open();
    FAIL() << "a fraction was rounded into a whole-number field";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("O campo V"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("35.33"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(q.Active());
  if (Pg()) return;
  // SQLite keeps a fraction written to an INTEGER column as it is.
  Db().ExecSQL(QStringLiteral("CREATE TABLE CONTAGEM (N INTEGER)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO CONTAGEM (N) VALUES (2), (2.5)"));
  for (int vez = 0; vez < 2; ++vez) {  // the second read goes straight through SQLite
    Query c;
    c.SQL << QStringLiteral("SELECT N FROM CONTAGEM WHERE N > 2");
    EXPECT_THROW(c.Open(), EDatabaseError);
  }
}

DV_DB_TEST_SUITE(DbSomas);

}  // namespace db_somas_test
