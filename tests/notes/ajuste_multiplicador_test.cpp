#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "base/componentes/CalculadoraEdit.h"
#include "commercial/notes/frmMultiplicador.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/ResumoTest.h"
#include "tests/support/Erros.h"

namespace {

void Captura(QWidget& w, const char* nome) {
  const QByteArray dir = qgetenv("DV_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(nome) + QStringLiteral(".png"));
}

class HeaderDialogsD41cTest : public ResumoTest {};

// ---- quantity multiplier ---------------------------------------------------------------------

TEST_P(HeaderDialogsD41cTest, MultiplicadorArredondaNoModoMultiplicador) {
  struct Caso {
    const char* nome;
    qint64 decMultip;  // -1: no DECMULTIP row
    const char* digitado;
    double esperado;
    const char* rotulo;
  };
  const Caso casos[] = {
      {"sem parametro", -1, "1,255", 1.26, "2 decimais"},
      {"uma decimal", 1, "1,25", 1.3, "Uma decimal"},
      {"zero decimais", 0, "2,5", 3, "Zero decimais"},
      {"quatro", 4, "1,00005", 1.0001, "4 decimais"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DECMULTIP'"));
    if (c.decMultip >= 0) ParamInteiro(QStringLiteral("DECMULTIP"), c.decMultip);
    TfrmMultiplicador d(*dm);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Multiplicador de Quantidade"));
    EXPECT_EQ(d.calMultiplicador->text(), QStringLiteral("2"));
    EXPECT_EQ(d.lblDecimais->text(), QStringLiteral("Zero decimais"));
    d.ModoMultiplicador();
    EXPECT_EQ(d.lblDecimais->text(), QString::fromUtf8(c.rotulo));
    d.calMultiplicador->setText(QString::fromUtf8(c.digitado));
    d.calMultiplicadorExit();
    EXPECT_DOUBLE_EQ(d.Multiplicador(), c.esperado);
    EXPECT_DOUBLE_EQ(d.calMultiplicador->DoubleValue(), c.esperado);
    Captura(d, "frmMultiplicador");
  }
}

TEST_P(HeaderDialogsD41cTest, MultiplicadorRecusaValoresDeCadaModo) {
  struct Caso {
    bool multiplicador;
    const char* digitado;
    const char* erro;  // empty: accepted
    int repeticoes;
  };
  const Caso casos[] = {
      {true, "0", "Informe um valor maior que zero ou cancele a operação.", 0},
      {true, "0,001", "Informe um valor maior que zero ou cancele a operação.", 0},
      {true, "1", "", 1},
      {false, "1", "Informe um valor maior ou igual a dois ou cancele a operação.", 1},
      {false, "1,4", "Informe um valor maior ou igual a dois ou cancele a operação.", 1},
      // Rounded half up to 2 for the check, but the count is the whole part
      // (the header then makes no copy).
      {false, "1,5", "", 1},
      {false, "3,7", "", 3},
      {false, "2", "", 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.digitado) + (c.multiplicador ? " multiplicador" : " repeticao"));
    TfrmMultiplicador d(*dm);
    if (c.multiplicador) d.ModoMultiplicador();
    d.calMultiplicador->setText(QString::fromUtf8(c.digitado));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QString::fromUtf8(c.erro));
    EXPECT_EQ(d.result() == QDialog::Accepted, !*c.erro);
    EXPECT_EQ(d.Repeticoes(), c.repeticoes);
  }
}

DV_DB_TEST_SUITE(HeaderDialogsD41cTest);

}  // namespace
