// The pending-values question as the person sees it: the messages of a
// short payment, the columns after typing, and the refusal kept open.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "finance/settlement/frmPergDescPen.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"

namespace frmPergDescPenTest {

using num::Decimal;

Decimal Dc(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

TEST(WriteoffValuesDialogos, PendenciaNaJanela) {
  ui::ScopedScript script;
  modelosBaixa::TTituloPendencia t;
  t.VlrDesdob = Dc("1000");
  t.VlrMulta = Dc("50");
  t.TipMulta = 1;
  t.DtVenc = os::EncodeDate(2026, 2, 10);
  TfrmPergDescPen d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Confirmação"));
  d.Carrega(t, Dc("1050"), Dc("30"), {}, {});
  d.show();
  EXPECT_EQ(script.script.Texts().size(), 2);
  EXPECT_EQ(script.script.shown.front().text, QStringLiteral("Atenção!"));
  auto* valor = d.findChild<QLineEdit*>(QStringLiteral("ediValor"));
  auto* multa = d.findChild<QLineEdit*>(QStringLiteral("ediMulta"));
  ASSERT_TRUE(valor && multa);
  EXPECT_EQ(valor->text(), QStringLiteral("28,57"));
  EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("ediMultaPend"))->text(), QStringLiteral("48,57"));
  EXPECT_FALSE(multa->isReadOnly());
  EXPECT_TRUE(d.findChild<QLineEdit*>(QStringLiteral("ediJuro"))->isReadOnly());
  // One cent moved from the value: refused, the dialog stays open.
  valor->setText(QStringLiteral("28,56"));
  emit valor->editingFinished();
  EXPECT_EQ(d.ediTotalBaixa->text(), QStringLiteral("29,99"));
  dvtest::Foto(d, QStringLiteral("pendencia_baixa.png"));
  d.btnOK->click();
  EXPECT_TRUE(script.script.Last().text.startsWith(QStringLiteral("O Total da Baixa (R$29,99)")));
  EXPECT_NE(d.result(), QDialog::Accepted);
  // ... and put on the fine: accepted, the rest pending.
  multa->setText(QStringLiteral("1,44"));
  emit multa->editingFinished();
  EXPECT_EQ(d.ediTotalPendente->text(), QStringLiteral("1.020,00"));
  d.btnOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.Modelo.ConsiderarDesconto);
  EXPECT_EQ(d.Modelo.V(modelosBaixa::TPergDescPen::Multa).corrente, Dc("1.44"));
}

}  // namespace frmPergDescPenTest
