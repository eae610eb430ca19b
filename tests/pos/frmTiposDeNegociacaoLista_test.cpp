// The negotiation-type window: the newest version of each active type, the
// chosen type, the typed down payment and first-instalment date, and Limpa.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>

#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "pos/frmTiposDeNegociacaoLista.h"
#include "tests/support/TestDb.h"

namespace {

// Runs the negotiation-type window against a test database, from its creation through the
// registered factory to the clearing of its fields. The inserted rows decide what the grid can
// show, AbreTipos loads them, and the grid's current row then supplies the chosen type. TearDown
// puts the global factory back to null, so the registration does not carry over into later tests.
class TiposDeNegociacaoTest : public dvtest::DbTest {
 protected:
  void TearDown() override {
    FabricaTiposDeNegociacao() = nullptr;
    DbTest::TearDown();
  }
};

TEST_P(TiposDeNegociacaoTest, ListaEscolhaELimpa) {
  // Code 10 has two active versions and shows the newer name. Code 20 drops out because its newest
  // version is inactive, although the older one is active. Code 30 has a null ATIVO and is still
  // listed, which leaves two rows.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, ATIVO) VALUES "
                              "(10, '2025-01-01 00:00:00', 'A VISTA ANTIGO', 'S'), "
                              "(10, '2026-01-01 00:00:00', 'A VISTA', 'S'), "
                              "(20, '2025-01-01 00:00:00', '30 DIAS', 'S'), "
                              "(20, '2026-01-01 00:00:00', '30 DIAS', 'N'), "
                              "(30, '2026-01-01 00:00:00', '30/60', NULL)"));
  RegistraTiposDeNegociacao();
  QObject dono;
  auto* t = dynamic_cast<TfrmTiposDeNegociacaoLista*>(CriaTiposDeNegociacao(&dono));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TipoNegociacao(), 0);  // list closed

  t->AbreTipos();
  db::GridModel& m = *t->modelo;
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("A VISTA"));
  EXPECT_EQ(m.data(m.index(1, 0)).toString(), QStringLiteral("30"));
  t->grdTipos->setCurrentIndex(m.index(1, 1));
  EXPECT_EQ(t->TipoNegociacao(), 30);

  // Typed values in the regional form; a blank or wrong text is none.
  const struct {
    const char* entrada;
    double valor;
    const char* data;
    QDate esperada;
  } casos[] = {{"1234,56", 1234.56, "05/03/2026", QDate(2026, 3, 5)},
               {"", 0, "", QDate()},
               {"abc", 0, "31/02/2026", QDate()}};
  for (const auto& c : casos) {
    t->edtEntrada->setText(QString::fromUtf8(c.entrada));
    t->edtPrimeiraParcela->setText(QString::fromUtf8(c.data));
    EXPECT_DOUBLE_EQ(t->ValorEntrada(), c.valor) << c.entrada;
    EXPECT_EQ(t->DataPrimeiraParcela(), c.esperada) << c.data;
  }

  // Type 30 is still the current row here, so the zero after Limpa shows that the selection is
  // dropped along with the typed texts.
  t->edtEntrada->setText(QStringLiteral("10"));
  t->Limpa();
  EXPECT_EQ(t->TipoNegociacao(), 0);
  EXPECT_EQ(t->ValorEntrada(), 0);
  EXPECT_TRUE(t->edtPrimeiraParcela->text().isEmpty());
}

DV_DB_TEST_SUITE(TiposDeNegociacaoTest);

}  // namespace
