// The cheque's magnetic band: its check, parts and composition, the face
// digits and the agency digit (bands worked out in
// tests/fixtures/boleto/calcula.py's modulo 10), and the band window.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "finance/collection/cmc7.h"
#include "finance/collection/forms/frmCmc7.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace cmc7_test {

// Bank 341, agency 1234, compe 018, cheque 000123, type 5, account 0012345678.
const QString kBanda = QStringLiteral("<34112341<0180001235>200123456782:");

TEST(BandaCheque, ValidaEPartes) {
  const struct {
    const char* banda;
    bool valida;
  } casos[] = {
      {"<34112341<0180001235>200123456782:", true},
      {" 34112341 0180001235 200123456782 ", true},     // blanks and no separators
      {"341123410180001235200123456782", true},
      {"<34112341<0180001235>20012345678:", false},     // 29 digits
      {"<34112341<0180001235>2001234567821:", false},   // 31 digits
      {"<34112342<0180001235>200123456782:", false},    // position 8 wrong
      {"<34112341<0180001235>300123456782:", false},    // position 19 wrong
      {"<34112341<0180001235>200123456783:", false},    // position 30 wrong
  };
  for (const auto& c : casos) EXPECT_EQ(TCMC7::Valida(QString::fromLatin1(c.banda)), c.valida) << c.banda;

  // The parts come from the 30 digits, with or without the separators.
  for (const QString& b : {kBanda, QStringLiteral("341123410180001235200123456782")}) {
    TCMC7 c;
    c.SetCMC7(b);
    EXPECT_TRUE(c.Valido);
    EXPECT_EQ(c.CMC7, b);
    EXPECT_EQ(c.Banco, QStringLiteral("341"));
    EXPECT_EQ(c.Agencia, QStringLiteral("1234"));
    EXPECT_EQ(c.Compe, QStringLiteral("018"));
    EXPECT_EQ(c.Cheque, QStringLiteral("000123"));
    EXPECT_EQ(c.Conta, QStringLiteral("0012345678"));
    EXPECT_EQ(TCMC7::ParteTipo(b), QStringLiteral("5"));
  }
  TCMC7 invalida;
  invalida.SetCMC7(QStringLiteral("123"));
  EXPECT_FALSE(invalida.Valido);
  EXPECT_EQ(invalida.Banco, QStringLiteral("CMC7 Inválido !"));
  EXPECT_EQ(TCMC7::ParteConta(QStringLiteral("1")), QStringLiteral("CMC7 Inválido !"));
}

TEST(BandaCheque, ComposicaoEDigitos) {
  EXPECT_EQ(TCMC7::Compoe(QStringLiteral("341"), QStringLiteral("1234"), QString(), QStringLiteral("5"),
                          QStringLiteral("0012345678"), QStringLiteral("000123"), QStringLiteral("018")),
            kBanda);
  // The prefix takes the start of the account.
  EXPECT_EQ(TCMC7::Compoe(QStringLiteral("001"), QStringLiteral("1234"), QStringLiteral("01"), QStringLiteral("5"),
                          QStringLiteral("0012345678"), QStringLiteral("000123"), QStringLiteral("018")),
            QStringLiteral("<00112341<0180001235>201123456780:"));
  EXPECT_EQ(TCMC7::Compoe(QStringLiteral("341"), QStringLiteral("123"), QString(), QStringLiteral("5"),
                          QStringLiteral("0012345678"), QStringLiteral("000123"), QStringLiteral("018")),
            QStringLiteral("Parametros incorretos."));
  // Face digits: C1 over compe, bank and agency, C2 the account, C3 the cheque.
  EXPECT_EQ(TCMC7::Modulo11(QStringLiteral("0183411234")), QStringLiteral("3"));
  EXPECT_EQ(TCMC7::Modulo11(QStringLiteral("0012345678")), QStringLiteral("9"));
  EXPECT_EQ(TCMC7::Modulo11(QStringLiteral("000123")), QStringLiteral("6"));
  // Agency 0006: 6 x 9 = 54, remainder 10.
  EXPECT_EQ(TCMC7::DigitoAgencia(QStringLiteral("0006"), QStringLiteral("001")), QStringLiteral("X"));
  EXPECT_EQ(TCMC7::DigitoAgencia(QStringLiteral("0006"), QStringLiteral("237")), QStringLiteral("P"));
  EXPECT_EQ(TCMC7::DigitoAgencia(QStringLiteral("0006"), QStringLiteral("104")), QStringLiteral("0"));
  EXPECT_EQ(TCMC7::DigitoAgencia(QStringLiteral("0001"), QStringLiteral("001")), QStringLiteral("9"));
}

class BandaChequeJanela : public DmTSITest {};

// "Gerar Banda": bank 001 with "Especial Classic - 32" puts "01" at the
// start of the account; bank 341 uses no prefix though it lists kinds; a
// prefix that is not a number is refused. "Validar Banda" keeps the band as
// read and its type; a zero value keeps the window open.
TEST_P(BandaChequeJanela, GeraValidaEConfere) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (5, 'Cheque')"));
  TfrmCmc7Janela j;
  j.show();
  auto gera = [&](const char* banco) {
    j.eComp->setText(QStringLiteral("018"));
    j.eBanco->setText(QLatin1String(banco));
    j.eBancoExit();
    j.eAgencia->setText(QStringLiteral("1234"));
    j.eConta->setText(QStringLiteral("12345678"));
    j.eCheque->setText(QStringLiteral("123"));
  };
  gera("001");
  j.cbPrefixo->setCurrentIndex(1);
  EXPECT_EQ(j.cbPrefixo->currentText(), QStringLiteral("Especial Classic - 32"));
  j.btnGerarClick();
  EXPECT_EQ(j.eBanda->text(), QStringLiteral("<00112341<0180001235>201123456780:"));
  EXPECT_TRUE(j.eBanda32->isVisible());
  gera("341");
  EXPECT_EQ(j.cbPrefixo->count(), 2);
  j.btnGerarClick();
  EXPECT_EQ(j.eBanda->text(), kBanda);
  EXPECT_EQ(j.eC1->text() + j.eC2->text() + j.eC3->text(), QStringLiteral("396"));
  gera("237");
  j.cbPrefixo->setEditText(QStringLiteral("ab"));
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnGerarClick(); }), QStringLiteral("Informe um número p/\"Prefixo do Cheque\"."));

  // A band read without separators, type 5, with "Salário" chosen.
  j.rgTipos->button(2)->setChecked(true);
  j.eBanda->setText(QStringLiteral("341123410180001235200123456782"));
  j.btnValidarClick();
  EXPECT_TRUE(j.btnOK->isEnabled());
  EXPECT_EQ(j.rBanco->text() + j.rAgencia->text() + j.rConta->text() + j.rCheque->text() + j.rCompe->text(),
            QStringLiteral("34112340012345678000123018"));
  EXPECT_EQ(j.Banda, QStringLiteral("341123410180001235200123456782"));
  EXPECT_EQ(j.CodTipTitCheque, 5);
  j.eBanda->setText(QStringLiteral("341123410180001235200123456783"));
  j.btnValidarClick();
  EXPECT_FALSE(j.btnOK->isEnabled());
  EXPECT_EQ(j.rBanda->text(), QStringLiteral("Banda Magnética Inválida"));
  EXPECT_TRUE(j.Banda.isEmpty());

  // Typed in three parts: the third fills the band and validates it.
  j.edtCmc7p1->setText(QStringLiteral("34112341"));
  j.edtCmc7p2->setText(QStringLiteral("0180001235"));
  j.edtCmc7p3->setText(QStringLiteral("200123456782"));
  j.edtCmc7pMudou();
  EXPECT_EQ(j.eBanda->text(), kBanda);
  EXPECT_TRUE(j.btnOK->isEnabled());

  j.edtValor->setText(QStringLiteral("0,00"));
  j.btnOK->click();
  EXPECT_TRUE(script.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral("Valor do Cheque não pode ser igual a zero")));
  EXPECT_TRUE(j.isVisible());
  EXPECT_TRUE(TfrmCmc7Janela::TeclaDocumentoAceita(QLatin1Char('.')));
  EXPECT_FALSE(TfrmCmc7Janela::TeclaDocumentoAceita(QLatin1Char('a')));
  dvtest::Foto(j, "banda_cheque.png");
}

DV_DB_TEST_SUITE(BandaChequeJanela);

}  // namespace cmc7_test
