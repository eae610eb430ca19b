// The partner's notes dialog of the note header: the partner's recent
// sales through the notes sheet, shown only when there are any.
#include <gtest/gtest.h>

#include "base/TovOkCan.h"
#include "base/TovQuery.h"
#include "commercial/partners/frmFCNota.h"
#include "commercial/partners/frmFCNotaModalLista.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace {

// The factory and the modal hook are global. Both go back to their initial state after each test,
// before the database is released.
class FCNotaModalTest : public DmTSITest {
 protected:
  void TearDown() override {
    FabricaFCNotaModal() = nullptr;
    TfrmFCNotaModalLista::ExecutaModal = [](TfTovOkCan& d) { return d.exec(); };
    DmTSITest::TearDown();
  }
};

TEST_P(FCNotaModalTest, NotasDoParceiro) {
  // The dates are counted from today, because the dialog looks for recent notes and fixed dates
  // would grow old.
  const QString hoje = QDate::currentDate().toString(Qt::ISODate);
  const QString antiga = QDate::currentDate().addDays(-90).toString(Qt::ISODate);
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES ('EXIBPEDANT', 0, 'I', 30)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (7, 'CLIENTE', 'C'), (8, 'OUTRO', 'O')"));
  // Partner 7 has a sale, an order and a purchase, all of today; partner 8 has a single sale,
  // ninety days old.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA, "
                              "PENDENTE) VALUES "
                              "(1, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 10, 'N'), "
                              "(2, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'P', 20, 'S'), "
                              "(3, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'C', 30, 'N'), "
                              "(4, 1, 1, '2026-01-01 00:00:00', 8, '%2', 'V', 40, 'N')")
                   .arg(hoje, antiga));
  RegistraFCNotaModal();
  QObject dono;
  auto* f = dynamic_cast<TfrmFCNotaModalLista*>(CriaFCNotaModal(&dono));
  ASSERT_NE(f, nullptr);
  int vezes = 0;
  QList<qint64> notas;
  // Stands in for the modal run: it counts the openings, collects the notes listed and returns 1.
  // It is set before the first call, so that an unexpected opening is counted as well.
  TfrmFCNotaModalLista::ExecutaModal = [&](TfTovOkCan& d) {
    ++vezes;
    dvtest::Foto(d, "notas_do_parceiro.png");
    for (f->Notas->queCab->First(); !f->Notas->queCab->Eof(); f->Notas->queCab->Next())
      notas << f->Notas->queCab->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    return 1;
  };
  // Only older sales: nothing shows.
  f->MostraNotasParceiro(8);
  EXPECT_EQ(vezes, 0);
  // Recent sales (the sales boxes as they stand: notes and returns), no purchases.
  f->MostraNotasParceiro(7);
  EXPECT_EQ(vezes, 1);
  // Note 2 is of type P and note 3 of type C, so the sale is the one note left.
  EXPECT_EQ(notas, (QList<qint64>{1}));
  EXPECT_EQ(f->janela->windowTitle(), QStringLiteral("Notas do Parceiro"));
}

DV_DB_TEST_SUITE(FCNotaModalTest);

}  // namespace
