// The calculator's arithmetic on an edit's text, its pop-up and the numeric
// edits' reading of their text.
#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/componentes/CalculadoraEdit.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace {

// Runs a sequence of keys ("200 + 10 % =" in tokens) from an edit showing
// `inicial`, and returns the text after each token.
QStringList Calcula(const QString& inicial, const QStringList& teclas) {
  TCalculadora c;
  c.Reinicia();
  QString texto = inicial;
  QStringList passos;
  for (const QString& t : teclas) {
    for (QChar ch : t) {
      if (ch.isDigit()) c.Digito(texto, ch);
      else if (ch == QLatin1Char(',')) c.Virgula(texto);
      else if (ch == QLatin1Char('C')) c.Limpa(texto);
      else if (ch == QLatin1Char('<')) c.Apaga(texto);
      else c.Operador(texto, ch);
    }
    passos << texto;
  }
  return passos;
}

struct Caso {
  const char* nome;
  const char* inicial;
  QStringList teclas;
  QStringList esperado;
};

TEST(Calculadora, SequenciasDeTeclas) {
  const QString div0 = TCalculadora::TextoDivisaoPorZero();
  const std::vector<Caso> casos = {
      {"percentual somado", "", {"200", "+", "10", "%", "="}, {"200", "200", "10", "220", "220"}},
      {"divisao com decimais", "", {"7", "/", "2", "="}, {"7", "7", "2", "3,5"}},
      {"dividendo negativo divide", "", {"10", "-", "20", "=", "/", "2", "="}, {"10", "10", "20", "-10", "-10", "2", "-5"}},
      {"dividendo zero divide", "", {"0", "/", "4", "="}, {"0", "0", "4", "0"}},
      {"divisao por zero", "", {"8", "/", "0", "="}, {"8", "8", "0", div0}},
      {"depois do erro recomeca", "", {"8", "/", "0", "=", "6", "+", "1", "="}, {"8", "8", "0", div0, "6", "6", "1", "7"}},
      {"primeiros digitos estendem o texto", "12", {"3", "+", "4", "="}, {"123", "123", "4", "127"}},
      {"virgula uma vez so", "", {"1", ",", ",", "5"}, {"1", "1,", "1,", "1,5"}},
      {"virgula depois do operador comeca numero", "", {"3", "X", ",5", "="}, {"3", "3", ",5", "1,5"}},
      {"multiplica e percentual", "", {"200", "X", "10", "%"}, {"200", "200", "10", "20"}},
      {"igual e outro operador parte do resultado", "", {"2", "+", "3", "=", "X", "4", "="},
       {"2", "2", "3", "5", "5", "4", "20"}},
      {"limpar", "", {"9", "+", "1", "C", "4", "="}, {"9", "9", "1", "", "4", "4"}},
      {"apagar", "", {"123", "<"}, {"123", "12"}},
  };
  for (const Caso& c : casos) EXPECT_EQ(Calcula(QString::fromUtf8(c.inicial), c.teclas), c.esperado) << c.nome;
}

TEST(Calculadora, PopupTrabalhaNoTextoDoEdit) {
  TCalculadoraEdit edit;
  edit.setText(QStringLiteral("200"));
  edit.AbreCalculadora();
  TFCalculadoraPop* pop = edit.Calculadora();
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->Edit(), &edit);
  for (const char* t : {"+", "1", "0", "%"}) pop->Tecla(QLatin1String(t));
  EXPECT_EQ(edit.text(), QStringLiteral("220"));
  pop->Tecla(QStringLiteral("="));
  EXPECT_EQ(edit.text(), QStringLiteral("220"));
  // The result stays in the edit when the pop-up closes.
  pop->Fecha();
  EXPECT_FALSE(pop->isVisible());
  EXPECT_EQ(edit.text(), QStringLiteral("220"));
  EXPECT_DOUBLE_EQ(edit.DoubleValue(), 220);
  // Reopened, the same pop-up serves again from a fresh calculation.
  edit.AbreCalculadora();
  EXPECT_EQ(edit.Calculadora(), pop);
  pop->Tecla(QStringLiteral("5"));
  EXPECT_EQ(edit.text(), QStringLiteral("2205"));
  pop->Fecha();
}

TEST(Calculadora, ValueTiraSeparadoresDeMilhar) {
  TCalculadoraEdit edit;
  edit.setText(QStringLiteral("1.234,56"));
  EXPECT_DOUBLE_EQ(edit.Value(), 1234.56);
  EXPECT_EQ(edit.text(), QStringLiteral("1234,56"));
  edit.setText(QStringLiteral("abc"));
  EXPECT_DOUBLE_EQ(edit.DoubleValue(), 0);
  EXPECT_DOUBLE_EQ(edit.Value(), 0);
}

TEST(Calculadora, SaidaRecusaTextoQueNaoENumero) {
  // On exit the text must read as a floating-point number and as a currency
  // amount: a number beyond the currency range is refused.
  const struct {
    const char* texto;
    bool aceito;
  } casos[] = {{"12x", false},  {"  ", true},      {"12,5", true},  {"-0,0001", true},
               {"1e20", false}, {"9,2e14", true}, {"9,3e14", false}};
  TCalculadoraEdit edit;
  for (const auto& c : casos) {
    edit.setText(QString::fromLatin1(c.texto));
    if (c.aceito) EXPECT_NO_THROW(edit.Sair()) << c.texto;
    else EXPECT_THROW(edit.Sair(), EConvertError) << c.texto;
  }
  // Value reads currency only; DoubleValue any number.
  edit.setText(QStringLiteral("1e20"));
  EXPECT_DOUBLE_EQ(edit.DoubleValue(), 1e20);
  EXPECT_DOUBLE_EQ(edit.Value(), 0);
}

// Counts the keys that reach it (those the edit passes on).
class Recebe : public QDialog {
 public:
  int enter = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return) ++enter;
    QDialog::keyPressEvent(e);
  }
};

TEST(Calculadora, EnterSoVaiAoBotaoPadrao) {
  // Without a default button Enter is refused (beep): it is no part of a
  // number and goes nowhere.
  Recebe janela;
  auto* edit = new TCalculadoraEdit(&janela);
  edit->setText(QStringLiteral("12"));
  janela.show();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(janela.enter, 0);
  EXPECT_EQ(edit->text(), QStringLiteral("12"));
  // With one, Enter presses it.
  auto* ok = new QPushButton(QStringLiteral("&Ok"), &janela);
  ok->setDefault(true);
  ok->show();
  int cliques = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++cliques; });
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(janela.enter, 1);
  EXPECT_EQ(cliques, 1);
}

}  // namespace
