// The overpayment choice dialog: its choices, the difference shown and the
// choice read after "&Ok".
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "finance/settlement/filJurosTroco.h"
#include "tests/support/Fotos.h"

namespace filJurosTrocoTest {

// Takes one dialog from construction to an accepted close without a modal loop: the credit choice
// is added, the difference set, and the button checked before the click decides what Escolhida
// returns.
TEST(WriteoffValuesDialogos, EscolhaDoExcessoNaJanela) {
  TfilJurosTroco d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Baixa"));
  EXPECT_TRUE(d.btnHelp->isHidden());
  d.AdicionaCreditoCompensar();
  // The amount shown is the first argument less the second: 1234.5 - 1000 gives 234,50.
  d.DefineDiferenca(*num::Decimal::DeTexto(QStringLiteral("1234.5")), *num::Decimal::DeTexto(QStringLiteral("1000")));
  EXPECT_EQ(d.lblValorDiferenca->text(), QStringLiteral("R$ 234,50"));
  const auto opcoes = d.rdgOpcoes->findChildren<QRadioButton*>();
  // Stops here on a wrong count, since the lines below index the list.
  ASSERT_EQ(opcoes.size(), 3);
  EXPECT_TRUE(opcoes[0]->isChecked());
  EXPECT_EQ(opcoes[2]->text(), QStringLiteral("Crédito a Compensar"));
  d.show();
  dvtest::Foto(d, QStringLiteral("juros_troco.png"));
  opcoes[1]->setChecked(true);
  d.btnOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.Escolhida(), modelosBaixa::TJurosTroco::Troco);
}

}  // namespace filJurosTrocoTest
