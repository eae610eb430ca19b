// The customer's document dialog: refusals, the person kind's mask and the
// picture of the dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "base/servicos/ConfereCNPJCPF.h"
#include "pos/module/forms/frmNfPaulista.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace frmNfPaulista_test {

using dvtest::MensagemDe;

// The check digits of the fiscal module, as a stand-in that refuses one
// document and records what it was asked.
class ConfereRoteiro : public TConfereCNPJCPF {
 public:
  using TConfereCNPJCPF::TConfereCNPJCPF;
  bool Confere(const QString& documento) override {
    perguntados << documento;
    return documento != QLatin1String("11111111112");
  }
  static inline QStringList perguntados;
};

TEST(NfPaulista, RecusasEMascaraPorTipoDePessoa) {
  RegistroConfereCNPJCPF::Registra([] { return new ConfereRoteiro(nullptr); });
  ConfereRoteiro::perguntados.clear();
  TfrmNfPaulista dlg;
  dlg.FormShow();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Nota Fiscal Paulista"));
  // Blanks only, or nothing: the Part's message; the name may stay empty.
  EXPECT_EQ(MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Para NF Paulista é necessário preecher o campo CPF/CNPJ."));
  dlg.ediCpfCnpj->setText(QStringLiteral("123"));
  EXPECT_EQ(MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Tamanho do CPF/CNPJ inválido."));
  dlg.ediCpfCnpj->setText(QStringLiteral("11111111112"));
  dlg.btnOKClick();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(ConfereRoteiro::perguntados, QStringList{QStringLiteral("11111111112")});

  // The other kind changes only the mask: the digits stay.
  dlg.rdbJuridica->setChecked(true);
  EXPECT_EQ(dlg.Documento(), QStringLiteral("11111111112"));
  EXPECT_EQ(MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Tamanho do CPF/CNPJ inválido."));
  dlg.rdbFisica->setChecked(true);
  EXPECT_EQ(dlg.Documento(), QStringLiteral("11111111112"));
  EXPECT_EQ(dlg.ediCpfCnpj->text(), QStringLiteral("111.111.111-12"));

  dlg.ediCpfCnpj->setText(QStringLiteral("52998224725"));
  dlg.ediNome->setText(QStringLiteral("  MARIA DA SILVA  "));
  dlg.btnOKClick();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Nome(), QStringLiteral("MARIA DA SILVA"));
  RegistroConfereCNPJCPF::Registra({});
}

TEST(NfPaulista, Foto) {
  TfrmNfPaulista dlg;
  dlg.ediCpfCnpj->setText(QStringLiteral("52998224725"));
  dlg.ediNome->setText(QStringLiteral("MARIA DA SILVA"));
  dlg.show();
  dvtest::Foto(dlg, QStringLiteral("nf_paulista.png"));
  EXPECT_FALSE(dlg.btnHelp->isVisible());
  EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("&Sim"));
  EXPECT_EQ(dlg.btnCancela->text(), QStringLiteral("&Não"));
}

}  // namespace frmNfPaulista_test
