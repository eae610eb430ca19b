// The negotiation window over a note's titles and the fixed due-date
// prompt, driven without a user; screenshots when DV_SCREENSHOT_DIR is set.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "finance/frmFixa.h"
#include "finance/frmParcelamento.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace {

class FinanceTitlesJanelas : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA) VALUES (1, 1, 10, '2026-01-01 00:00:00', 3)");
    dm->dba.ExecSQL("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('TPVBLQNEGJUR', 0, 'T', '30, 4')");
    for (int i = 1; i <= 2; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                                     " DESDOBRAMENTO) VALUES (%1, 1, 1, 5, 1, '2026-01-02', '2026-0%1-02', '2026-01-02 00:00:00', 500, '%1')")
                          .arg(i));
    titulos = std::make_unique<db::Query>(nullptr, &dm->dba);
    titulos->SQL = QStringList{"SELECT * FROM TGFFIN WHERE NUNOTA = 1 ORDER BY NUFIN"};
    titulos->RequestLive = true;
    // The caller's storing rule this window leans on: a new title's number.
    titulos->BeforePost = [this](db::DataSet& d) {
      if (d.FieldByName("NUFIN").IsNull()) d.FieldByName("NUFIN").SetAsInteger(100 + d.RecordCount());
    };
    titulos->Open();
  }
  void TearDown() override {
    titulos.reset();
    DmTSITest::TearDown();
  }
  std::unique_ptr<db::Query> titulos;
};

TEST_P(FinanceTitlesJanelas, NegociacaoGeraParcelasEEscreveOsTitulos) {
  TfrmParcelamento f;
  f.Prepara(false, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1100);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Negociação com juro Composto"));
  EXPECT_TRUE(f.Permitido) << "type 3 is not in \"30, 4\"";
  EXPECT_EQ(f.griParcelas->rowCount(), 2);
  f.ediEntrada1->setValue(100);
  f.ediQtdParcela->setValue(3);
  script.script.Push(ui::mrYes);
  f.btnGerarClick();
  ASSERT_EQ(f.griParcelas->rowCount(), 3);
  EXPECT_EQ(f.griParcelas->item(0, 1)->text(), QStringLiteral("346,75"));
  EXPECT_EQ(f.griParcelas->item(2, 0)->text(), QStringLiteral("02/04/2026"));
  dvtest::Foto(f, "negociacao_com_juro.png");

  // All rows fixed: recomputing by the rate is refused.
  for (int i = 0; i < 3; ++i) f.griParcelas->item(i, 2)->setCheckState(Qt::Checked);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnCalcularTaxaJuroClick(); }), QStringLiteral("Pelo menos uma parcela deve estar não fixa."));

  // Down payment on the first title, the instalments on the next, a copy
  // of the last title for the third.
  script.script.Push(ui::mrYes);
  f.btnGerarFinanceiroClick();
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 4);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 1").toDouble(), 100);
  EXPECT_DOUBLE_EQ(dm->dba.SelectValue("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 1").toDouble(), 100 + 3 * 346.75);
}

TEST_P(FinanceTitlesJanelas, TipoBloqueadoNaoGeraFinanceiro) {
  dm->dba.ExecSQL("UPDATE TGFCAB SET CODTIPVENDA = 4");
  TfrmParcelamento f;
  int mostrada = 0;
  TfrmParcelamento::ExecutaModal = [&](TfrmParcelamento&) { return ++mostrada; };
  f.AbreNegociacao(true, titulos.get(), QDate(2026, 1, 2), 2, 0, 0, 1000);
  TfrmParcelamento::ExecutaModal = [](TfrmParcelamento& d) { return d.exec(); };
  EXPECT_EQ(mostrada, 1);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Negociação com juro Simples"));
  EXPECT_FALSE(f.Permitido);
  EXPECT_FALSE(f.btnGerarFinanceiro->isEnabled());
}

TEST_P(FinanceTitlesJanelas, VencimentoFixo) {
  TfrmFixa f;
  f.Minimo = QDate(2026, 3, 10);
  f.Data = QDate(2026, 4, 9);
  f.Prepara();
  EXPECT_EQ(f.calend1->date(), QDate(2026, 4, 9));
  dvtest::Foto(f, "fixa_vencimento.png");
  f.calend1->setDate(QDate(2026, 3, 1));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOkClick(); }), QStringLiteral("Data menor que o permitido"));
  f.calend1->setDate(QDate(2026, 3, 31));
  f.btnOkClick();
  EXPECT_EQ(f.Data, QDate(2026, 3, 31));
  TfrmFixa::ExecutaModal = [](TfrmFixa&) { return 0; };  // closed without OK
  EXPECT_EQ(TfrmFixa::Pergunta(QDate(2026, 1, 1), QDate(2026, 2, 5)), QDate(2026, 2, 5));
  TfrmFixa::ExecutaModal = [](TfrmFixa& d) { return d.exec(); };
}

DV_DB_TEST_SUITE(FinanceTitlesJanelas);

}  // namespace
