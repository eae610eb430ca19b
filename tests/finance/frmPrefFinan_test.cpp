// The finance preferences dialog: the interval the movement window opens
// with, kept beside the window's other settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>

#include "finance/titles/frmPrefFinan.h"
#include "tests/base/DmTSITest.h"

namespace {

// Drives the preferences dialog through load, change and OK, then reads back the stored lines to
// see what was written. Settings are kept per user under the key "FinMov" as name=value lines
// shared with other options, so saving must leave foreign lines intact. The fixture logs in as
// user 12 because the dialog and the helper that reads the lines must address the same user.
class FinanceMovementPreferencias : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->CodUsuLogado = 12;
  }
  QStringList Linhas() {
    QStringList l;
    dm->CarregarConfiguracao(12, QStringLiteral("FinMov"), l);
    return l;
  }
};

TEST_P(FinanceMovementPreferencias, IntervaloEDiasPersonalizados) {
  {
    // With nothing stored for the user, the dialog falls back to "Hoje" and the custom day counts
    // stay disabled.
    TfrmPrefFinan d;
    d.Carrega(QStringLiteral("FinMov"));
    EXPECT_EQ(d.cboTipoPref->currentText(), QStringLiteral("Hoje"));
    EXPECT_FALSE(d.grpPersonalizado->isEnabled());
  }
  // A period that is no number keeps "Hoje"; the other lines stay.
  dm->SalvarConfiguracao(12, QStringLiteral("FinMov"),
                         {QStringLiteral("Receitas=N"), QStringLiteral("TipoVencto=x"), QStringLiteral("MostrarTela=S")});
  TfrmPrefFinan d;
  d.Carrega(QStringLiteral("FinMov"));
  EXPECT_EQ(d.cboTipoPref->currentText(), QStringLiteral("Hoje"));
  EXPECT_TRUE(d.chkMostraTela->isChecked());
  d.cboTipoPref->setCurrentText(QStringLiteral("Personalizado"));
  EXPECT_TRUE(d.grpPersonalizado->isEnabled());
  d.spiUltimos->setValue(-1);
  try {
    d.btnOKClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não é permitido valor negativo para o campo \"Últimos dias\"."));
  }
  // Each day count is checked on its own: the first is now valid, so the refusal comes from -2 in
  // the second.
  d.spiUltimos->setValue(3);
  d.spiProximos->setValue(-2);
  EXPECT_THROW(d.btnOKClick(), Exception);
  d.spiProximos->setValue(10);
  d.chkMostraTela->setChecked(false);
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  // Existing lines are updated in place, so TipoVencto goes from x to 4 between its old
  // neighbours, while the two day counts, absent before, are appended.
  EXPECT_EQ(Linhas(), (QStringList{QStringLiteral("Receitas=N"), QStringLiteral("TipoVencto=4"),
                                   QStringLiteral("MostrarTela=N"), QStringLiteral("Ultimos=3"),
                                   QStringLiteral("Proximos=10")}));
  // A second dialog proves the values come from storage, not from the first one's controls.
  TfrmPrefFinan outra;
  outra.Carrega(QStringLiteral("FinMov"));
  EXPECT_EQ(outra.cboTipoPref->currentText(), QStringLiteral("Personalizado"));
  EXPECT_EQ(outra.spiProximos->value(), 10);
  outra.cboTipoPref->setCurrentText(QStringLiteral("Mês corrente"));
  EXPECT_FALSE(outra.grpPersonalizado->isEnabled());
}

}  // namespace

DV_DB_TEST_SUITE(FinanceMovementPreferencias);
