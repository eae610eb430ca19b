// Period starts of the budgets as SQL on both engines against InicioPeriodo
// and against dates known by hand, the period ends, and the withheld-tax
// factors as SQL functions.
#include "base/periodos.h"
#include "base/security/metasSQL.h"
#include "tests/base/security/MetasTest.h"

namespace {

// The SQL test below numbers its titles by position in this list and reads the date back by index,
// so both must see the same list in the same order.
const QList<QDate>& DatasDeBorda() {
  static const QList<QDate> d{QDate(2024, 2, 29), QDate(2025, 12, 31), QDate(2026, 1, 1),  QDate(2026, 1, 3),
                              QDate(2026, 3, 10), QDate(2026, 3, 11),  QDate(2026, 3, 15), QDate(2026, 3, 16),
                              QDate(2026, 3, 20), QDate(2026, 3, 21),  QDate(2026, 3, 31), QDate(2026, 4, 30),
                              QDate(2026, 6, 30), QDate(2026, 7, 1),   QDate(2026, 8, 31), QDate(2026, 9, 1),
                              QDate(2026, 3, 14), QDate(2026, 3, 22)};
  return d;
}

// The end is tested by its properties instead of by a table of dates: it is not before the date,
// it has the same period start, and the day after it is itself a start. Together they leave only
// the last day of the period.
TEST(MetasPeriodos, FimPeriodoMetaFechaOPeriodoDeInicioPeriodo) {
  for (const QDate& d : DatasDeBorda())
    for (int tipo = 0; tipo <= 10; ++tipo) {
      SCOPED_TRACE(QStringLiteral("%1 tipo %2").arg(d.toString(Qt::ISODate)).arg(tipo).toStdString());
      // 0.75 of a day is 18:00.
      const TDateTime data = os::FromQDate(d) + 0.75;  // the time of day is dropped
      const TDateTime fim = FimPeriodoMeta(tipo, data);
      // Types 0 and 10 have no longer period to close, so the end is the date itself without its
      // time.
      if (tipo < 1 || tipo > 9) {
        EXPECT_EQ(fim, os::FromQDate(d));
        continue;
      }
      EXPECT_GE(fim, os::FromQDate(d));
      // An end that is too late fails here, as it would already belong to the next period; one
      // that is too early fails on the next line.
      EXPECT_EQ(InicioPeriodo(tipo, fim), InicioPeriodo(tipo, data));
      EXPECT_EQ(InicioPeriodo(tipo, fim + 1), fim + 1);  // the next day opens the next period
    }
}

class MetasPeriodosBanco : public MetasTest {};

TEST_P(MetasPeriodosBanco, InicioDoPeriodoEmSQLIgualAInicioPeriodo) {
  int n = 0;
  // Title n holds date n of the list. DHMOV is set 30 seconds before midnight, so a conversion
  // that rounds the time instead of cutting it would land on the next day.
  for (const QDate& d : DatasDeBorda())
    Titulo(++n, d, 1, 0, {{"DHMOV", DH(QDateTime(d, QTime(23, 59, 30)))}});
  for (int tipo = 0; tipo <= 10; ++tipo) {
    // The expression brings its own leading comma, which is why none stands after NUFIN or between
    // the two columns.
    auto q = Abre(QStringLiteral("SELECT FIN.NUFIN") + ExpressaoInicioPeriodo(tipo, "FIN.DTNEG", Db().GetEngine()) + QStringLiteral(" AS D1") +
                  ExpressaoInicioPeriodo(tipo, "FIN.DHMOV", Db().GetEngine()) + QStringLiteral(" AS D2") +
                  QStringLiteral(" FROM TGFFIN FIN ORDER BY FIN.NUFIN"));
    // The rows are matched to dates by number, so the comparison stops here if a title is missing.
    ASSERT_EQ(q->RecordCount(), DatasDeBorda().size());
    for (q->First(); !q->Eof(); q->Next()) {
      const QDate d = DatasDeBorda()[q->Fields(0).AsInteger() - 1];
      SCOPED_TRACE(QStringLiteral("%1 tipo %2").arg(d.toString(Qt::ISODate)).arg(tipo).toStdString());
      // The expected start comes from the C++ function, so this test proves that both sides agree;
      // the test after it pins the dates themselves.
      const QDate esperado = os::ToQDate(InicioPeriodo(tipo, os::FromQDate(d)));
      EXPECT_EQ(os::ToQDate(q->Fields(1).AsDateTime()), esperado);
      EXPECT_EQ(os::ToQDate(q->Fields(2).AsDateTime()), esperado);
    }
  }
}

// The period starts of one Wednesday evening (27 May 2026, 21:00), known by
// hand, from the SQL of the engine in use.
TEST_P(MetasPeriodosBanco, InicioDoPeriodoDeUmaDataConhecida) {
  Titulo(1, QDate(2026, 5, 27), 1, 0, {{"DHMOV", DH(QDateTime(QDate(2026, 5, 27), QTime(21, 0)))}});
  // On this date types 4, 5 and 7 share 1 May, and 8 and 9 share 1 January, so this table alone
  // does not tell them apart.
  const std::vector<std::pair<int, QDate>> casos = {
      {0, QDate(2026, 5, 27)},  {1, QDate(2026, 5, 24)}, {2, QDate(2026, 5, 21)}, {3, QDate(2026, 5, 16)},
      {4, QDate(2026, 5, 1)},   {5, QDate(2026, 5, 1)},  {6, QDate(2026, 4, 1)},  {7, QDate(2026, 5, 1)},
      {8, QDate(2026, 1, 1)},   {9, QDate(2026, 1, 1)},  {10, QDate(2026, 5, 27)}};
  for (const auto& [tipo, esperado] : casos) {
    auto q = Abre(QStringLiteral("SELECT FIN.NUFIN") + ExpressaoInicioPeriodo(tipo, "FIN.DHMOV", Db().GetEngine()) +
                  QStringLiteral(" AS D FROM TGFFIN FIN"));
    ASSERT_EQ(q->RecordCount(), 1);
    // The whole date-time is compared here, while the test above reduces it to a date first.
    EXPECT_EQ(q->Fields(1).AsDateTime(), os::FromQDate(esperado)) << tipo;  // no time of day left
  }
}

TEST_P(MetasPeriodosBanco, FatoresDosImpostosRetidos) {
  // Withheld are 4 + 3 + 1 and the 2 of the TIPIMP -1 row, 10 in all; the 50 with TIPIMP 1 stays
  // out. The factor is 90 / (90 + 10) = 0.9.
  NotaM(1, QDate(2026, 3, 1), 90, 0, {{"VLRIRF", F(4)}, {"VLRISS", F(3)}, {"ISSRETIDO", S("S")}, {"VLRINSS", F(1)}});
  Insere("TGFIMN", {{"NUNOTA", I(1)}, {"SEQUENCIA", I(0)}, {"CODIMP", I(1)}, {"VALOR", F(2)}, {"TIPIMP", I(-1)}});
  Insere("TGFIMN", {{"NUNOTA", I(1)}, {"SEQUENCIA", I(0)}, {"CODIMP", I(2)}, {"VALOR", F(50)}, {"TIPIMP", I(1)}});
  NotaM(2, QDate(2026, 3, 1), 0, 0, {{"VLRIRF", F(4)}});
  // ISS that is not marked as withheld leaves the factor at 1, as does note 4, which does not
  // exist.
  NotaM(3, QDate(2026, 3, 1), 50, 0, {{"VLRISS", F(50)}, {"ISSRETIDO", S("N")}});
  Insere("TGFIMF", {{"NUFIN", I(7)}, {"CODIMP", I(1)}, {"VALOR", F(5)}, {"TIPIMP", I(-1)}});
  Insere("TGFIMF", {{"NUFIN", I(7)}, {"CODIMP", I(2)}, {"VALOR", F(9)}, {"TIPIMP", I(0)}});
  EXPECT_DOUBLE_EQ(Valor("SELECT MULT_IMPOST_RETIDO_CAB(1) FROM TSIUSU WHERE CODUSU = 1"), 0.9);
  EXPECT_DOUBLE_EQ(Valor("SELECT MULT_IMPOST_RETIDO_CAB(2) FROM TSIUSU WHERE CODUSU = 1"), 0);
  EXPECT_DOUBLE_EQ(Valor("SELECT MULT_IMPOST_RETIDO_CAB(3) FROM TSIUSU WHERE CODUSU = 1"), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT MULT_IMPOST_RETIDO_CAB(4) FROM TSIUSU WHERE CODUSU = 1"), 1);
  // For a title the function returns an amount and not a quotient: the 5 with TIPIMP -1, without
  // the 9 with TIPIMP 0. A title with no such rows gives 0.
  EXPECT_DOUBLE_EQ(Valor("SELECT MULT_IMPOST_RETIDO_FIN(7) FROM TSIUSU WHERE CODUSU = 1"), 5);
  EXPECT_DOUBLE_EQ(Valor("SELECT MULT_IMPOST_RETIDO_FIN(8) FROM TSIUSU WHERE CODUSU = 1"), 0);

  // The gross value of a title: its note's factor and its own withheld taxes;
  // a note of value 0 gives no quotient.
  Titulo(7, QDate(2026, 3, 1), 90, 0, {{"NUNOTA", I(1)}});
  Titulo(8, QDate(2026, 3, 1), 30, 0, {{"NUNOTA", I(2)}});
  Titulo(9, QDate(2026, 3, 1), 30, 0);
  auto q = Abre(QStringLiteral("SELECT FIN.NUFIN, ") + ValorBrutoSQL() + QStringLiteral(" AS BRUTO FROM TGFFIN FIN ORDER BY 1"));
  ASSERT_EQ(q->RecordCount(), 3);
  // 90 / 0.9 = 100, plus the 5 withheld on title 7 itself. Title 8 hangs on note 2, whose factor
  // is 0, and comes out as 0 instead of a division error; title 9 has no note and keeps its 30.
  EXPECT_NEAR(q->Fields(1).AsFloat(), 105, 1e-9);
  q->Next();
  EXPECT_NEAR(q->Fields(1).AsFloat(), 0, 1e-9);
  q->Next();
  EXPECT_NEAR(q->Fields(1).AsFloat(), 30, 1e-9);
}

DV_DB_TEST_SUITE(MetasPeriodosBanco);

}  // namespace
