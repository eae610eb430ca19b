// The item calculators and entry dialogs of the note screens: progressive
// discount steps, item dimensions, sale by composition formula, alternative
// products and items per location and control.
// With DV_SCREENSHOT_DIR set each dialog is saved there.
#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>

#include "commercial/notes/filDimensoes.h"
#include "commercial/notes/frmDescontoProgressivo.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Erros.h"

namespace itens_dialogos_test {

void Foto(QWidget& w, const char* arquivo) {
  const QString pasta = QString::fromLocal8Bit(qgetenv("DV_SCREENSHOT_DIR"));
  if (pasta.isEmpty()) return;
  QDir().mkpath(pasta);
  w.grab().save(QDir(pasta).filePath(QLatin1String(arquivo)));
}

// ---- progressive discount steps -----------------------------------------------------------

TEST(DescontoProgressivoHeaderDialogs, DescontoComposto) {
  struct Caso {
    const char* nome;
    qint64 valor;
    std::vector<double> passos;
    qint64 desconto, total;
  };
  const Caso casos[] = {
      {"10 e 5", 10000000, {10, 5}, 1450000, 8550000},
      {"sem passos", 10000000, {}, 0, 10000000},
      {"arredonda cada passo a 1/10000", 10001, {33.333}, 3334, 6667},
      {"60 e 60", 10000000, {60, 60}, 8400000, 1600000},
      // The whole value or more removed: the remaining value is shown.
      {"100 %", 10000000, {100}, 0, 10000000},
      {"mais que 100 %", 10000000, {150}, -5000000, 15000000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const TDescontoProgressivo r = CalculaDescontoProgressivo(c.valor, c.passos);
    EXPECT_EQ(r.desconto, c.desconto);
    EXPECT_EQ(r.total, c.total);
  }
}

class DescontoProgressivoDbHeaderDialogs : public MotorNotasTest {
 protected:
  void TearDown() override {
    TfrmDescontoProgressivo::ExecutaModal = [](TfrmDescontoProgressivo& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  static void Passo(TfrmDescontoProgressivo& d, double p) {
    d.queTGFIDA->Append();
    d.queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(p);
    d.queTGFIDA->Post();
  }
  QString Passos(qint64 nuNota, int seq) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT ORDEM, PERCENTUAL FROM TGFIDA WHERE NUNOTA = :N AND SEQUENCIA = :S "
                                       "ORDER BY ORDEM")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.ParamByName(QStringLiteral("S")).SetAsInteger(seq);
    QStringList r;
    for (q.Open(); !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2").arg(q.FieldByName(QStringLiteral("ORDEM")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("PERCENTUAL")).AsFloat());
    return r.join(QLatin1Char(' '));
  }
};

TEST_P(DescontoProgressivoDbHeaderDialogs, PassosNovosSeguemAMaiorOrdemEOkGrava) {
  Insere(QStringLiteral("TGFIDA"), {{"NUNOTA", 7}, {"SEQUENCIA", 0}, {"ORDEM", 3}, {"PERCENTUAL", 10}});
  Insere(QStringLiteral("TGFIDA"), {{"NUNOTA", 7}, {"SEQUENCIA", 2}, {"ORDEM", 9}, {"PERCENTUAL", 50}});
  TfrmDescontoProgressivo d(*dm);
  QString titulo, descontoAntes;
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    titulo = f.lblTitulo->text();
    descontoAntes = f.edtDesconto->text();
    Passo(f, 5);
    Passo(f, 2);
    Foto(f, "descontoprogressivo.png");
    f.btnOKClick();
    return f.result();
  };
  ASSERT_TRUE(d.InformarPercentuais(7, 0, 10000000));
  EXPECT_EQ(titulo, QStringLiteral("Nota Fiscal"));
  EXPECT_EQ(descontoAntes, QStringLiteral("100,00"));
  // 1000 − 10 % = 900; − 5 % = 855; − 2 % = 837.90.
  EXPECT_EQ(d.edtValor->text(), QStringLiteral("1000,00"));
  EXPECT_EQ(d.edtDesconto->text(), QStringLiteral("162,10"));
  EXPECT_EQ(d.edtTotal->text(), QStringLiteral("837,90"));
  EXPECT_EQ(d.Desconto(), 1621000);
  EXPECT_EQ(Passos(7, 0), QStringLiteral("3:10 4:5 5:2"));
  EXPECT_EQ(Passos(7, 2), QStringLiteral("9:50"));
  EXPECT_FALSE(d.queTGFIDA->Active());
}

TEST_P(DescontoProgressivoDbHeaderDialogs, ReabrirMantemPendentes_CancelarDescarta) {
  TfrmDescontoProgressivo d(*dm);
  // Closed by the window: the steps stay pending in the dialog.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    Passo(f, 10);
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(d.InformarPercentuais(8, 1, 5000000));
  EXPECT_EQ(d.lblTitulo->text(), QStringLiteral("Item"));
  QString aoReabrir;
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    aoReabrir = f.edtDesconto->text();
    f.btnCancelaClick();
    return f.result();
  };
  EXPECT_FALSE(d.InformarPercentuais(8, 1, 5000000));
  EXPECT_EQ(aoReabrir, QStringLiteral("50,00"));
  EXPECT_EQ(Passos(8, 1), QString());
  // Nothing pending after the cancel: a reopening starts from the table.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    aoReabrir = f.edtDesconto->text();
    return int(QDialog::Rejected);
  };
  d.InformarPercentuais(8, 1, 5000000);
  EXPECT_EQ(aoReabrir, QStringLiteral("0,00"));
}

TEST_P(DescontoProgressivoDbHeaderDialogs, OutraNotaDescartaPendentesDaAnterior) {
  TfrmDescontoProgressivo d(*dm);
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    Passo(f, 10);
    return int(QDialog::Rejected);
  };
  d.InformarPercentuais(8, 0, 5000000);
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    f.btnOKClick();
    return f.result();
  };
  EXPECT_TRUE(d.InformarPercentuais(9, 0, 5000000));
  EXPECT_EQ(d.Desconto(), 0);
  EXPECT_EQ(Passos(8, 0), QString());
}

DV_DB_TEST_SUITE(DescontoProgressivoDbHeaderDialogs);

// ---- item dimensions ----------------------------------------------------------------------

TEST(DimensoesHeaderDialogs, PesoPorDimensoes) {
  struct Caso {
    double esp, larg, comp, mistura, pesoLiq, peso;
  };
  const Caso casos[] = {
      {2, 1000, 3, 1, 7.85, 47.1},       // 6000 cm³
      {2, 1000, 3, 0.5, 7.85, 23.55},
      {1.234, 100, 1, 1, 1, 0.123},      // 123 cm³: dimensions to 2 decimals
      {0, 1000, 3, 1, 7.85, 0},
  };
  for (const Caso& c : casos) EXPECT_NEAR(PesoPorDimensoes(c.esp, c.larg, c.comp, c.mistura, c.pesoLiq), c.peso, 1e-9);
}

class DimensoesDbHeaderDialogs : public MotorNotasTest {
 protected:
  void TearDown() override {
    TfilDimensoes::ExecutaModal = [](TfilDimensoes& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  // Product 10 sold by size from raw material 11: main formula of
  // location 0, item in KG (or the unit given).
  void Chapa(const QString& codVol, const QString& principal = QStringLiteral("S")) {
    Produto(10, {{"PESOLIQ", 7.85}, {"DIMENSOES", "S"}});
    Produto(11);
    Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 10}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                      {"FORMPRINCIPAL", principal}});
    Insere(QStringLiteral("TGFICP"), {{"CODPROD", 10}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                      {"CODMATPRIMA", 11}, {"CODLOCALMP", 0}, {"CONTROLEMP", " "},
                                      {"CODETAPA", 0}, {"QTDMISTURA", 1}, {"CODVOL", codVol}});
  }
};

TEST_P(DimensoesDbHeaderDialogs, OkDevolvePesoEDimensoesArredondadas) {
  Chapa(QStringLiteral("KG"));
  TfilDimensoes d(*dm);
  double peso = -1, comp = 3, larg = 1000, esp = 2;
  QString pesoVisto, pesoLiq;
  bool habilitado = false;
  TfilDimensoes::ExecutaModal = [&](TfilDimensoes& f) {
    pesoVisto = f.edtPeso->text();
    pesoLiq = f.edtPesoLiq->text();
    habilitado = f.edtEspessura->isEnabled();
    Foto(f, "dimensoes.png");
    f.btnOKClick();
    return f.result();
  };
  ASSERT_TRUE(d.InformarDimensoes(10, 5, peso, comp, larg, esp, true, QStringLiteral("*")));
  EXPECT_EQ(pesoVisto, QStringLiteral("47,100"));
  EXPECT_EQ(pesoLiq, QStringLiteral("7,8500"));
  EXPECT_TRUE(habilitado);
  EXPECT_NEAR(peso, 47.1, 1e-9);
  EXPECT_EQ(d.PrecoMateriaPrima(), 0);

  // Typed values come back to 2 decimals; a new length recomputes.
  TfilDimensoes::ExecutaModal = [&](TfilDimensoes& f) {
    habilitado = f.edtEspessura->isEnabled();
    f.edtComprimento->setValue(1.5);
    pesoVisto = f.edtPeso->text();
    f.btnOKClick();
    return f.result();
  };
  esp = 2.004;
  ASSERT_TRUE(d.InformarDimensoes(10, 0, peso, comp, larg, esp, false, QStringLiteral(" ")));
  EXPECT_FALSE(habilitado);
  EXPECT_EQ(pesoVisto, QStringLiteral("23,550"));
  EXPECT_DOUBLE_EQ(esp, 2.0);
  EXPECT_DOUBLE_EQ(comp, 1.5);
}

TEST_P(DimensoesDbHeaderDialogs, SemFormulaPrincipalEmKgPesoZero) {
  struct Caso {
    const char* nome;
    const char* codVol;
    const char* principal;
  };
  const Caso casos[] = {{"item em UN", "UN", "S"}, {"formula nao principal", "KG", "N"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFICP"));
    Exec(QStringLiteral("DELETE FROM TGFFCP"));
    Exec(QStringLiteral("DELETE FROM TGFPRO WHERE CODPROD IN (10, 11)"));
    Chapa(QLatin1String(c.codVol), QLatin1String(c.principal));
    TfilDimensoes d(*dm);
    double peso = -1, comp = 3, larg = 1000, esp = 2;
    TfilDimensoes::ExecutaModal = [&](TfilDimensoes& f) {
      f.btnOKClick();
      return f.result();
    };
    ASSERT_TRUE(d.InformarDimensoes(10, 0, peso, comp, larg, esp, true, QStringLiteral("*")));
    EXPECT_EQ(peso, 0);
    EXPECT_EQ(d.PrecoMateriaPrima(), 0);
  }
}

DV_DB_TEST_SUITE(DimensoesDbHeaderDialogs);

}  // namespace itens_dialogos_test
