// The partner's notes window: shown modally, newest note first, only when
// the partner has notes.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTableView>

#include "commercial/partners/frmFCNotaModalLista.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "tests/support/Modal.h"
#include "tests/support/TestDb.h"

namespace {

class FCNotaModalTest : public dvtest::DbTest {
 protected:
  void TearDown() override {
    FabricaFCNotaModal() = nullptr;
    DbTest::TearDown();
  }
};

TEST_P(FCNotaModalTest, NotasDoParceiro) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG) VALUES "
                              "(1, 1, 1, '2026-01-01 00:00:00', 7, '2026-01-10'), "
                              "(2, 1, 1, '2026-01-01 00:00:00', 7, '2026-02-10'), "
                              "(3, 1, 1, '2026-01-01 00:00:00', 8, '2026-02-10')"));
  RegistraFCNotaModal();
  QObject dono;
  auto* f = dynamic_cast<TfrmFCNotaModalLista*>(CriaFCNotaModal(&dono));
  ASSERT_NE(f, nullptr);

  // No notes: nothing shows (a modal window here would never return).
  f->MostraNotasParceiro(9);
  EXPECT_EQ(f->modelo->rowCount(), 0);

  int linhas = -1;
  QString primeira;
  auto fecha = dvtest::QuandoModal<QDialog>([&](QDialog& d) {
    linhas = f->modelo->rowCount();
    primeira = f->modelo->data(f->modelo->index(0, 0)).toString();
    d.reject();
  });
  f->MostraNotasParceiro(7);
  EXPECT_EQ(linhas, 2);
  EXPECT_EQ(primeira, QStringLiteral("2"));
}

DV_DB_TEST_SUITE(FCNotaModalTest);

}  // namespace
