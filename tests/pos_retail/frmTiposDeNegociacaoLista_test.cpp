// The payment-terms window: the newest version of each active type valid for
// the sale's value, the chosen type, the typed down payment and first due
// date, the instalment value, the credit figures and the checks of OK.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "base/DmTSI.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "pos/cash/forms/frmTiposDeNegociacaoLista.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace frmTiposDeNegociacaoLista_test {

using dvtest::MensagemDe;

class TiposDeNegociacaoTest : public DmTSITest {
 protected:
  void TearDown() override {
    FabricaTiposDeNegociacao() = nullptr;
    DmTSITest::TearDown();
  }
};

TEST_P(TiposDeNegociacaoTest, ListaEscolhaELimpa) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, ATIVO, NROPARCELAS) VALUES "
                                 "(10, '2025-01-01 00:00:00', 'A VISTA ANTIGO', 'S', 1), "
                                 "(10, '2026-01-01 00:00:00', 'A VISTA', 'S', 1), "
                                 "(20, '2025-01-01 00:00:00', '30 DIAS', 'S', 1), "
                                 "(20, '2026-01-01 00:00:00', '30 DIAS', 'N', 1), "
                                 "(30, '2026-01-01 00:00:00', '30/60', NULL, 2), "
                                 "(40, '2026-01-01 00:00:00', 'SEM PARCELAS', 'S', 0)"));
  RegistraTiposDeNegociacao();
  QObject dono;
  auto* t = dynamic_cast<TfrmTiposDeNegociacaoLista*>(CriaTiposDeNegociacao(&dono));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TipoNegociacao(), 0);  // list closed

  t->AbreTipos();
  db::GridModel& m = *t->modelo;
  auto coluna = [&](const char* titulo) {
    for (int c = 0; c < m.columnCount(); ++c)
      if (m.headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(titulo)) return c;
    return -1;
  };
  ASSERT_EQ(m.rowCount(), 2);
  // In description order.
  EXPECT_EQ(m.data(m.index(1, coluna("Descrição"))).toString(), QStringLiteral("A VISTA"));
  EXPECT_EQ(m.data(m.index(0, coluna("Tipo Negociação"))).toString(), QStringLiteral("30"));
  t->grdTipos->setCurrentIndex(m.index(0, coluna("Descrição")));
  EXPECT_EQ(t->TipoNegociacao(), 30);

  // Typed values in the regional form; a blank or wrong text is none.
  const struct {
    const char* entrada;
    const char* valor;
    const char* data;
    QDate esperada;
  } casos[] = {{"1234,56", "1234.56", "05/03/2026", QDate(2026, 3, 5)},
               {"1,23456", "1.2346", "", QDate()},
               {"", "0", "", QDate()},
               {"abc", "0", "31/02/2026", QDate()}};
  for (const auto& c : casos) {
    t->edtEntrada->setText(QString::fromUtf8(c.entrada));
    t->edtPrimeiraParcela->setText(QString::fromUtf8(c.data));
    EXPECT_EQ(t->ValorEntrada().Texto(), QString::fromLatin1(c.valor)) << c.entrada;
    EXPECT_EQ(t->DataPrimeiraParcela(), c.esperada) << c.data;
  }

  t->edtEntrada->setText(QStringLiteral("10"));
  t->Limpa();
  EXPECT_EQ(t->TipoNegociacao(), 0);
  EXPECT_TRUE(t->ValorEntrada().Zero());
  EXPECT_TRUE(t->edtPrimeiraParcela->text().isEmpty());
}

TEST_P(TiposDeNegociacaoTest, ValorDaParcelaEntradaPrimeiraParcelaECredito) {
  dvtest::PastaFotosGarantida fotos;
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, ATIVO, NROPARCELAS, TAXAJURO, "
                                 "PERCMINENTRADA, PRAZOMAXPRIPARC, VENDAMIN, VENDAMAX) VALUES "
                                 "(50, '2026-01-01 00:00:00', '3X COM JUROS', 'S', 3, 2, 10, 30, 0, 0), "
                                 "(60, '2026-01-01 00:00:00', 'ACIMA DE 5000', 'S', 5, 0, 0, 30, 5000, 0), "
                                 "(70, '2026-01-01 00:00:00', 'ATE 500', 'S', 2, 0, 0, 30, 0, 500)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (5, 'CLIENTE', 'S')"));
  TfrmTiposDeNegociacaoLista t;
  const QDate base(2026, 3, 1);
  // Both limits 0, head-office limits off: no credit figures.
  t.Prepara(5, 0, num::Decimal(), num::Decimal(), num::Decimal::Inteiro(1000), base);
  EXPECT_EQ(t.lblDisponivelTotal->text(), QStringLiteral("0,00"));
  EXPECT_EQ(t.lblDiasAtraso->text(), QStringLiteral("0"));
  t.edtEntrada->setText(QStringLiteral("100"));
  t.AbreTipos();
  ASSERT_EQ(t.modelo->rowCount(), 1);
  EXPECT_TRUE(t.btnOK->isEnabled());
  EXPECT_DOUBLE_EQ(t.qryTipos->FieldByName(QStringLiteral("VLRPARCELA")).AsFloat(), 306);
  t.janela->show();
  EXPECT_TRUE(dvtest::Foto(*t.janela, "tipos_negociacao.png"));
  // A new down payment closes the list until it is presented again.
  t.edtEntrada->setText(QStringLiteral("99,99"));
  emit t.edtEntrada->textEdited(t.edtEntrada->text());
  EXPECT_FALSE(t.btnOK->isEnabled());
  EXPECT_FALSE(t.Confirma());
  t.AbreTipos();
  // First due date: empty, before the base or past the limit is refused;
  // the last allowed day is accepted.
  const QString faixa = QStringLiteral("Data da primeira parcela deve estar entre 01/03/2026 e 31/03/2026.");
  for (const char* data : {"", "28/02/2026", "01/04/2026"}) {
    t.edtPrimeiraParcela->setText(QLatin1String(data));
    EXPECT_EQ(MensagemDe([&] { t.Confirma(); }), faixa) << data;
  }
  t.edtPrimeiraParcela->setText(QStringLiteral("31/03/2026"));
  EXPECT_EQ(MensagemDe([&] { t.Confirma(); }), QStringLiteral("Valor da entrada deve estar entre R$ 100,00 e R$ 999,99 !"));
  t.edtEntrada->setText(QStringLiteral("-1"));
  EXPECT_EQ(MensagemDe([&] { t.Confirma(); }), QStringLiteral("Valor da entrada não pode ser menor que zero."));
  t.edtEntrada->setText(QStringLiteral("100"));
  EXPECT_TRUE(t.Confirma());
  EXPECT_EQ(t.TipoNegociacao(), 50);
  // Above the available credit: warned, and the choice stands.
  t.Negociacao.LimiteTotal = num::Decimal::Inteiro(500);
  t.Negociacao.DisponivelTotal = num::Decimal::Inteiro(500);
  script.script.shown.clear();
  EXPECT_TRUE(t.Confirma());
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("Valor Total ultrapassou o limite de crédito disponível.\r"
                                                              "Use a liberação de limites pela central de atendimento.")});
}

DV_DB_TEST_SUITE(TiposDeNegociacaoTest);

}  // namespace frmTiposDeNegociacaoLista_test
