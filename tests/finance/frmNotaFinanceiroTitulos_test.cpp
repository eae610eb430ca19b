// The titles panel of the note header: the header's note's titles, in due
// order, shown and never edited.
#include <gtest/gtest.h>

#include <QTableView>
#include <QWidget>

#include "finance/frmNotaFinanceiroTitulos.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "tests/support/TestDb.h"

namespace {

// Checks the note header's titles panel against real rows: a header query names the note, the
// registered factory builds the panel's form, and the grid model then shows that note's titles.
// The factory is global state, so each test registers it before creating the form and teardown
// clears it.
class NotaFinanceiroTest : public dvtest::DbTest {
 protected:
  void TearDown() override {
    FabricaNotaFinanceiro() = nullptr;
    DbTest::TearDown();
  }
};

TEST_P(NotaFinanceiroTest, TitulosDaNotaSomenteLeitura) {
  // Title 2 falls due on 5 February and title 1 on 5 March, so due order reverses insertion order.
  // Title 3 is due earliest but belongs to note 11, so it must not appear.
  Db().ExecSQL(QStringLiteral(
      "INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, DESDOBRAMENTO, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) VALUES "
      "(1, 1, 10, '2', 1, 7, '2026-01-05', '2026-03-05', '2026-01-05 00:00:00', 60), "
      "(2, 1, 10, '1', 1, 7, '2026-01-05', '2026-02-05', '2026-01-05 00:00:00', 40), "
      "(3, 1, 11, '1', 1, 7, '2026-01-05', '2026-01-20', '2026-01-05 00:00:00', 99)"));
  db::Query cab;
  cab.SQL = {QStringLiteral("SELECT 10 AS NUNOTA FROM TGFFIN WHERE NUFIN = 1")};
  cab.Open();
  QWidget painel;
  RegistraNotaFinanceiro();
  QObject dono;
  auto* fin = dynamic_cast<TfrmNotaFinanceiroTitulos*>(TfrmNotaFinanceiro::CreateSubForm(&dono, nullptr, &cab, &painel));
  ASSERT_NE(fin, nullptr);
  EXPECT_EQ(fin->grdFinanceiro->parentWidget(), &painel);

  db::GridModel& m = *fin->modelo;
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("2"));
  EXPECT_EQ(m.data(m.index(1, 0)).toString(), QStringLiteral("1"));
  for (int c = 0; c < m.columnCount(); ++c) EXPECT_FALSE(m.flags(m.index(0, c)) & Qt::ItemIsEditable) << c;
  EXPECT_DOUBLE_EQ(fin->qryFinanceiro->FieldByName(QStringLiteral("VLRDESDOB")).AsFloat(), 40.0);

  // The earliest due date of note 10 comes from title 2; note 12 has no titles, which yields an
  // invalid date.
  EXPECT_EQ(fin->PrimeiroVencimento(10), QDate(2026, 2, 5));
  EXPECT_FALSE(fin->PrimeiroVencimento(12).isValid());

  // A header without a note: no titles.
  cab.Close();
  fin->CarregaTitulos();
  EXPECT_EQ(m.rowCount(), 0);
}

DV_DB_TEST_SUITE(NotaFinanceiroTest);

}  // namespace
