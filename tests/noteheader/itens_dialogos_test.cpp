// The item calculators and entry dialogs of the note screens: progressive
// discount steps, item dimensions, sale by composition formula, alternative
// products and items per location and control.
// With DV_SCREENSHOT_DIR set each dialog is saved there.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/componentes/PesqEdit.h"
#include "commercial/noteheader/filDimensoes.h"
#include "commercial/noteheader/frmItensLocal.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "commercial/noteheader/frmProdutosAlternativos.h"
#include "commercial/noteheader/frmVendaPorFormula.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/noteheader/ItensLocalTest.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace itens_dialogos_test {

using dvtest::Foto;


// ---- progressive discount steps -----------------------------------------------------------

TEST(DescontoProgressivoHeaderDialogs, DescontoComposto) {
  // Money here is an integer in ten-thousandths, so 10000000 is 1000.00; the steps are
  // percentages, applied in the order of the list.
  struct Caso {
    const char* nome;
    qint64 valor;
    std::vector<double> passos;
    qint64 desconto, total;
  };
  // A step takes its share of what the earlier ones left, not of the starting value. For 10 and 5:
  // 10 % of 10000000 is 1000000, then 5 % of the remaining 9000000 is 450000, together 1450000.
  // This is why 60 and 60 is not a full discount: 6000000 plus 60 % of 4000000 gives 8400000. In
  // the rounding case 33.333 % of 10001 is 3333.63, which becomes 3334.
  const Caso casos[] = {
      {"10 e 5", 10000000, {10, 5}, 1450000, 8550000},
      {"sem passos", 10000000, {}, 0, 10000000},
      {"arredonda cada passo a 1/10000", 10001, {33.333}, 3334, 6667},
      {"60 e 60", 10000000, {60, 60}, 8400000, 1600000},
      // The whole value or more removed: the whole value is the discount.
      {"100 %", 10000000, {100}, 10000000, 0},
      {"mais que 100 %", 10000000, {150}, 10000000, 0},
      {"50 e 100", 10000000, {50, 100}, 10000000, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const TDescontoProgressivo r = CalculaDescontoProgressivo(c.valor, c.passos);
    EXPECT_EQ(r.desconto, c.desconto);
    EXPECT_EQ(r.total, c.total);
  }
  // The inverse direction: discount over original value as a percentage, 1450000 / 10000000 =
  // 14.5. The next two checks fix the rounding to four decimals (one third is 33.3333) and the
  // answer 0 for a zero value, where a plain division would have no result.
  EXPECT_DOUBLE_EQ(PercentualDescontoProgressivo(1450000, 10000000), 14.5);
  EXPECT_DOUBLE_EQ(PercentualDescontoProgressivo(10000, 30000), 33.3333);
  EXPECT_DOUBLE_EQ(PercentualDescontoProgressivo(10000, 0), 0);
}

// Steps whose exact share ends on a half ten-thousandth, which the product
// in binary floating point put a hair below the half.
TEST(DescontoProgressivoHeaderDialogs, MeioDecimoDeMilesimoSobe) {
  // A single step per case, so that the rounding under test is not mixed with the compounding of
  // several steps.
  struct Caso {
    qint64 valor;
    double passo;
    qint64 desconto;
  };
  // In ten-thousandths the first case is 1932500 × 4.18 / 100 = 80778.5 exactly, and the half must
  // go up to 80779. A double product that lands just under 80778.5 would give 80778.
  const Caso casos[] = {
      {1932500, 4.18, 80779},     // 4.18 % of 193.25 = 8.07785
      {3392500, 72.74, 2467705},  // 72.74 % of 339.25 = 246.77045
      {7596250, 8.28, 628970},    // 8.28 % of 759.625 = 62.89695
      {2834500, 40.3, 1142304},   // 40.3 % of 283.45 = 114.23035
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    const TDescontoProgressivo r = CalculaDescontoProgressivo(c.valor, {c.passo});
    EXPECT_EQ(r.desconto, c.desconto);
    // The total is derived from the rounded discount, so the two must add up to the original value
    // with no unit lost.
    EXPECT_EQ(r.total, c.valor - c.desconto);
  }
}

// Runs the dialog without a real modal loop: a test replaces the static ExecutaModal hook by a
// lambda that types and clicks, and its return value stands for the dialog result.
class DescontoProgressivoDbHeaderDialogs : public MotorNotasTest {
 protected:
  // The hook is static and outlives the test, while the lambdas put in it capture locals by
  // reference. Putting exec() back keeps a later test from calling a lambda whose captures are
  // gone.
  void TearDown() override {
    TfrmDescontoProgressivo::ExecutaModal = [](TfrmDescontoProgressivo& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  // Adds a step as the grid does, giving the percentage alone; note, sequence and ORDEM are left
  // for the dialog to fill in.
  static void Passo(TfrmDescontoProgressivo& d, double p) {
    d.queTGFIDA->Append();
    d.queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(p);
    d.queTGFIDA->Post();
  }
  // Reads the steps from the table with a query of its own, so steps still pending in the dialog
  // do not show. The result is "ORDEM:PERCENTUAL" pairs in order, such as "3:10 4:5", or an empty
  // text without rows.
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

// Two stored steps with different sequences: the numbering of new steps must follow order 3 of
// sequence 0, and not order 9, which belongs to sequence 2 of the same note.
TEST_P(DescontoProgressivoDbHeaderDialogs, PassosNovosSeguemAMaiorOrdemEOkGrava) {
  Insere(QStringLiteral("TGFIDA"), {{"NUNOTA", 7}, {"SEQUENCIA", 0}, {"ORDEM", 3}, {"PERCENTUAL", 10}});
  Insere(QStringLiteral("TGFIDA"), {{"NUNOTA", 7}, {"SEQUENCIA", 2}, {"ORDEM", 9}, {"PERCENTUAL", 50}});
  TfrmDescontoProgressivo d(*dm);
  QString titulo, descontoAntes;
  // The texts are read before any typing, to see what the dialog computed from the stored step by
  // itself. The result is returned after the OK handler has run, since that handler sets it.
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
  // Sequence 0 stands for the note as a whole and gets this title; the next test opens sequence 1
  // and gets "Item".
  EXPECT_EQ(titulo, QStringLiteral("Nota Fiscal"));
  // The stored 10 % step already counts on opening: 10 % of 1000.00.
  EXPECT_EQ(descontoAntes, QStringLiteral("100,00"));
  // 1000 − 10 % = 900; − 5 % = 855; − 2 % = 837.90.
  EXPECT_EQ(d.edtValor->text(), QStringLiteral("1000,00"));
  EXPECT_EQ(d.edtDesconto->text(), QStringLiteral("162,10"));
  EXPECT_EQ(d.edtTotal->text(), QStringLiteral("837,90"));
  // The same 162.10 as in the edit, in ten-thousandths.
  EXPECT_EQ(d.Desconto(), 1621000);
  // The new steps took orders 4 and 5, after the stored 3; the other sequence of the note stays
  // untouched.
  EXPECT_EQ(Passos(7, 0), QStringLiteral("3:10 4:5 5:2"));
  EXPECT_EQ(Passos(7, 2), QStringLiteral("9:50"));
  EXPECT_FALSE(d.queTGFIDA->Active());
}

// One dialog object serves the three openings, because the pending steps live in it and a new
// object would have none to show.
TEST_P(DescontoProgressivoDbHeaderDialogs, ReabrirMantemPendentes_CancelarDescarta) {
  TfrmDescontoProgressivo d(*dm);
  // Closed by the window: the steps stay pending in the dialog.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    // Returns Rejected without calling a button handler, which is how closing by the window
    // differs from the cancel button here.
    Passo(f, 10);
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(d.InformarPercentuais(8, 1, 5000000));
  EXPECT_EQ(d.lblTitulo->text(), QStringLiteral("Item"));
  QString aoReabrir;
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    // Read before the cancel: with the pending 10 % step still there, 10 % of 500.00 gives 50,00.
    aoReabrir = f.edtDesconto->text();
    f.btnCancelaClick();
    return f.result();
  };
  EXPECT_FALSE(d.InformarPercentuais(8, 1, 5000000));
  EXPECT_EQ(aoReabrir, QStringLiteral("50,00"));
  // Neither the closing nor the cancel wrote the step to the table.
  EXPECT_EQ(Passos(8, 1), QString());
  // Nothing pending after the cancel: a reopening starts from the table.
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    aoReabrir = f.edtDesconto->text();
    return int(QDialog::Rejected);
  };
  d.InformarPercentuais(8, 1, 5000000);
  EXPECT_EQ(aoReabrir, QStringLiteral("0,00"));
}

// Pending steps belong to the note and sequence they were typed for. If note 8's 10 % survived the
// change to note 9, the OK below would apply it to the wrong note.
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
  // With the old step dropped, note 9 has no discount, and the OK did not store the leftover step
  // under note 8 either.
  EXPECT_EQ(d.Desconto(), 0);
  EXPECT_EQ(Passos(8, 0), QString());
}

// Googletest runs TEST_P cases only once their fixture is instantiated, so a new parameterized
// fixture needs its own entry of this kind.
DV_DB_TEST_SUITE(DescontoProgressivoDbHeaderDialogs);

// ---- item dimensions ----------------------------------------------------------------------

TEST(DimensoesHeaderDialogs, PesoPorDimensoes) {
  // The weight is thickness × width × length × mixture × net weight / 1000.
  struct Caso {
    double esp, larg, comp, mistura, pesoLiq, peso;
  };
  // First case: 2 × 1000 × 3 = 6000, times 7.85 / 1000 = 47.1; a mixture of 0.5 halves it. In the
  // third, 1.234 is first rounded to 1.23, so the volume is 123 and not 123.4. A zero dimension
  // simply gives weight 0.
  const Caso casos[] = {
      {2, 1000, 3, 1, 7.85, 47.1},       // 6000 cm³
      {2, 1000, 3, 0.5, 7.85, 23.55},
      {1.234, 100, 1, 1, 1, 0.123},      // 123 cm³: dimensions to 2 decimals
      {0, 1000, 3, 1, 7.85, 0},
  };
  // The products are made in binary floating point, so they are compared with a tolerance rather
  // than for equality.
  for (const Caso& c : casos) EXPECT_NEAR(PesoPorDimensoes(c.esp, c.larg, c.comp, c.mistura, c.pesoLiq), c.peso, 1e-9);
}

// Same hook technique as the discount dialog, here on TfilDimensoes, plus the product and formula
// rows from which the dialog takes its weight.
class DimensoesDbHeaderDialogs : public MotorNotasTest {
 protected:
  void TearDown() override {
    TfilDimensoes::ExecutaModal = [](TfilDimensoes& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  // Product 10 sold by size from raw material 11: main formula of
  // location 0, item in KG (or the unit given).
  void Chapa(const QString& codVol, const QString& principal = QStringLiteral("S")) {
    // The 7.85 is the net weight used in the calculation; the weight comes from the product sold,
    // while the raw material only has to exist for the formula item.
    Produto(10, {{"PESOLIQ", 7.85}, {"DIMENSOES", "S"}});
    Produto(11);
    Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 10}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                      {"FORMPRINCIPAL", principal}});
    // The item repeats the key of its formula (product, location, control, variation). A blank
    // control is stored as one space, not as an empty text, and both rows must agree on it.
    Insere(QStringLiteral("TGFICP"), {{"CODPROD", 10}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                      {"CODMATPRIMA", 11}, {"CODLOCALMP", 0}, {"CONTROLEMP", " "},
                                      {"CODETAPA", 0}, {"QTDMISTURA", 1}, {"CODVOL", codVol}});
  }
};

TEST_P(DimensoesDbHeaderDialogs, OkDevolvePesoEDimensoesArredondadas) {
  Chapa(QStringLiteral("KG"));
  TfilDimensoes d(*dm);
  // The four values are passed by reference and come back changed. The weight starts at −1, a
  // value the calculation cannot give, so a dialog that fails to write it is noticed.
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
  // Computed on opening, before any typing: 2 × 1000 × 3 × 7.85 / 1000, shown with three decimals.
  EXPECT_EQ(pesoVisto, QStringLiteral("47,100"));
  EXPECT_EQ(pesoLiq, QStringLiteral("7,8500"));
  // The boolean argument of InformarDimensoes decides whether the thickness can be edited: true
  // here, false in the second call below.
  EXPECT_TRUE(habilitado);
  EXPECT_NEAR(peso, 47.1, 1e-9);
  EXPECT_EQ(d.PrecoMateriaPrima(), 0);

  // Typed values come back to 2 decimals; a new length recomputes.
  TfilDimensoes::ExecutaModal = [&](TfilDimensoes& f) {
    habilitado = f.edtEspessura->isEnabled();
    // Setting the value is enough to recompute: 2 × 1000 × 1.5 = 3000, times 7.85 / 1000 = 23.55.
    // The weight is read before OK to show that the button is not what triggers it.
    f.edtComprimento->setValue(1.5);
    pesoVisto = f.edtPeso->text();
    f.btnOKClick();
    return f.result();
  };
  // More decimals than the edit keeps: 2.004 goes in and 2.00 must come back to the caller's
  // variable.
  esp = 2.004;
  ASSERT_TRUE(d.InformarDimensoes(10, 0, peso, comp, larg, esp, false, QStringLiteral(" ")));
  EXPECT_FALSE(habilitado);
  EXPECT_EQ(pesoVisto, QStringLiteral("23,550"));
  EXPECT_DOUBLE_EQ(esp, 2.0);
  EXPECT_DOUBLE_EQ(comp, 1.5);
}

// The same dimensions that weigh 47.1 with a main formula in KG must give 0 when either condition
// fails. OK is still accepted: the lack of a usable formula is no error.
TEST_P(DimensoesDbHeaderDialogs, SemFormulaPrincipalEmKgPesoZero) {
  struct Caso {
    const char* nome;
    const char* codVol;
    const char* principal;
  };
  const Caso casos[] = {{"item em UN", "UN", "S"}, {"formula nao principal", "KG", "N"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Chapa inserts the same keys in each pass, so the rows of the case before have to go first,
    // formula items ahead of the formula and the products.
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

// ---- sale by composition formula ---------------------------------------------------------

TEST(VendaPorFormulaHeaderDialogs, TotalDaFormula) {
  // The sum of the typed quantities is compared with the formula's total, and an accepted case
  // raises no message.
  struct Caso {
    double soma, total;
    const char* erro;  // empty: accepted
  };
  // A difference of 0.0009 passes and one of 0.002 does not, so the tolerance lies between them.
  // As the message shows two decimals, the last case prints 10,00 on both sides although it is
  // refused.
  const Caso casos[] = {
      {10, 10, ""},
      {10.0009, 10, ""},
      {9, 10, "Total das quantidades (9,00) difere do original (10,00) da fórmula."},
      {10.002, 10, "Total das quantidades (10,00) difere do original (10,00) da fórmula."},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTotalFormula(c.soma, c.total); }), QString::fromUtf8(c.erro));
}

// Two static hooks are replaced here: ExecutaModal drives the window, and IncluirItensFormula
// receives the grid when new items are to be added to the note. Messages shown to the user are
// collected by ui_.
class VendaPorFormulaDbHeaderDialogs : public MotorNotasTest {
 protected:
  // Product 20 is the one sold and 21 and 22 are its raw materials; the formula itself is left to
  // each test, since its absence is one of the cases.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 0}, {"DESCRLOCAL", "SEM LOCAL"}});
    Produto(20, {{"USOPROD", "D"}});
    Produto(21);
    Produto(22);
  }
  void TearDown() override {
    TfrmVendaPorFormula::ExecutaModal = [](TfrmVendaPorFormula& d) { return d.exec(); };
    // Put back from the copy kept in the fixture, since later tests share this static hook too.
    TfrmVendaPorFormula::IncluirItensFormula = padrao_;
    MotorNotasTest::TearDown();
  }
  // The main formula of product 20: 0.5 of 21 and 0.5 of 22.
  void Formula(const QString& principal = QStringLiteral("S"), int codLocal = 0) {
    Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 20}, {"CODLOCAL", codLocal}, {"CONTROLE", " "},
                                      {"VARIACAO", 1}, {"FORMPRINCIPAL", principal}});
    // Half of each material, so a sale of 10 is first offered as 5 and 5.
    for (int mp : {21, 22})
      Insere(QStringLiteral("TGFICP"), {{"CODPROD", 20}, {"CODLOCAL", codLocal}, {"CONTROLE", " "},
                                        {"VARIACAO", 1}, {"CODMATPRIMA", mp}, {"CODLOCALMP", 0},
                                        {"CONTROLEMP", " "}, {"CODETAPA", 0}, {"QTDMISTURA", 0.5},
                                        {"CODVOL", "KG"}});
  }
  // Quantities typed in the grid, then OK; the message raised, if any.
  static QString Digita(TfrmVendaPorFormula& f, std::initializer_list<double> qtds) {
    // Record numbers start at 1, hence the increment before use. The quantities go to the rows in
    // grid order, and each is posted so that the OK check sums what was typed.
    int n = 0;
    for (double q : qtds) {
      f.queTGFICP->SetRecNo(++n);
      f.queTGFICP->Edit();
      f.queTGFICP->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(q);
      f.queTGFICP->Post();
    }
    // An empty answer means OK was accepted.
    return dvtest::MensagemDe([&] { f.btnOKClick(); });
  }
  void Vende(TfrmVendaPorFormula& d) {
    // Sells 10 of product 20 at location 3, as item 1 of note 5, with reservation "N", pending "S"
    // and stock update 1. The insertion hook checks that these values arrive unchanged.
    d.VenderPorFormula(5, 1, QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("SEM LOCAL"),
                       QStringLiteral("PRODUTO 20"), QStringLiteral(" "), 10, 1, 3, 20);
  }
  // The initializer runs when the fixture is built, before a test body can replace the hook, so
  // what it copies is the real function.
  std::function<void(TDmTSI&, db::DataSet&, qint64, const QString&, const QString&, int, int)> padrao_ =
      TfrmVendaPorFormula::IncluirItensFormula;
  ui::ScopedScript ui_;
};

// No items exist for the note, so the dialog opens for creation. The quantities may be shifted
// between the materials as long as they still add up to 10.
TEST_P(VendaPorFormulaDbHeaderDialogs, CriacaoRedistribuiMasNaoMudaOTotal) {
  Formula();
  std::vector<QString> incluidos;
  // Takes the place of the real insertion and records the rows of the grid as "product=quantity",
  // so the test sees what would be added without adding it.
  TfrmVendaPorFormula::IncluirItensFormula = [&](TDmTSI&, db::DataSet& g, qint64 nuNota, const QString& reserva,
                                                 const QString& pendente, int atualEstoque, int seq) {
    EXPECT_EQ(nuNota, 5);
    EXPECT_EQ(seq, 1);
    EXPECT_EQ(reserva, QStringLiteral("N"));
    EXPECT_EQ(pendente, QStringLiteral("S"));
    EXPECT_EQ(atualEstoque, 1);
    for (g.First(); !g.Eof(); g.Next())
      incluidos.push_back(QStringLiteral("%1=%2").arg(g.FieldByName(QStringLiteral("CODPROD")).AsInteger())
                              .arg(g.FieldByName(QStringLiteral("QTDNEG")).AsFloat()));
  };
  TfrmVendaPorFormula d(*dm);
  QString oferecido, recusa, titulo;
  TfrmVendaPorFormula::ExecutaModal = [&](TfrmVendaPorFormula& f) {
    EXPECT_FALSE(f.ModoEdicao());
    for (f.queTGFICP->First(); !f.queTGFICP->Eof(); f.queTGFICP->Next())
      oferecido += f.queTGFICP->FieldByName(QStringLiteral("QTDNEG")).AsString() + QLatin1Char(' ');
    // 4 + 5 = 9 is refused and the window stays usable; the rows keep the typed values until the
    // second attempt below.
    recusa = Digita(f, {4, 5});
    Foto(f, "vendaporformula.png");
    // Only OK closes the window; the grid takes no new or deleted rows.
    f.reject();
    // The guard avoids asking for the last message when none was shown: a missing warning then
    // fails the comparison further down.
    titulo = ui_.script.shown.empty() ? QString() : ui_.script.Last().text;
    EXPECT_EQ(dvtest::MensagemDe([&] { f.queTGFICP->Append(); }), QString::fromUtf8("Inclusão proibida."));
    EXPECT_EQ(dvtest::MensagemDe([&] { f.queTGFICP->Delete(); }), QString::fromUtf8("Exclusão proibida."));
    // 4 + 6 = 10 is accepted.
    EXPECT_EQ(Digita(f, {4, 6}), QString());
    return f.result();
  };
  Vende(d);
  EXPECT_EQ(oferecido, QStringLiteral("5 5 "));
  EXPECT_EQ(recusa, QString::fromUtf8("Total das quantidades (9,00) difere do original (10,00) da fórmula."));
  EXPECT_EQ(titulo, QString::fromUtf8("A janela só pode ser fechada pelo botão ok."));
  // A single pair of entries also proves that the refused click did not reach the insertion.
  EXPECT_EQ(incluidos, (std::vector<QString>{QStringLiteral("21=4"), QStringLiteral("22=6")}));
  EXPECT_EQ(d.result(), int(ui::mrOk));
  EXPECT_DOUBLE_EQ(d.TotalFormula(), 10);
}

// Items 2 and 3 already exist and TGFVAR links them to item 1 as their origin, which opens the
// dialog in edit mode. OK must then update those items instead of adding new ones.
TEST_P(VendaPorFormulaDbHeaderDialogs, EdicaoGravaAsNovasQuantidades) {
  Formula();
  Item(5, 1, 20, 10, 1);
  Item(5, 2, 21, 5, 1);
  Item(5, 3, 22, 5, 1);
  for (int seq : {2, 3})
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 5}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 5}, {"SEQUENCIAORIG", 1}});
  bool chamouKit = false;
  // The generic lambda takes whatever arguments the hook is called with; only the fact of being
  // called matters.
  TfrmVendaPorFormula::IncluirItensFormula = [&](auto&&...) { chamouKit = true; };
  TfrmVendaPorFormula d(*dm);
  TfrmVendaPorFormula::ExecutaModal = [&](TfrmVendaPorFormula& f) {
    EXPECT_TRUE(f.ModoEdicao());
    // 7.5 + 2.5 keeps the total of 10, so the new split passes the same check as on creation.
    EXPECT_EQ(Digita(f, {7.5, 2.5}), QString());
    return f.result();
  };
  Vende(d);
  EXPECT_FALSE(chamouKit);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 2")).toDouble(),
                   7.5);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 3")).toDouble(),
                   2.5);
  // The composed item keeps its own quantity; only the two material items change.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = 1")).toDouble(),
                   10);
}

// The refusal has to come before the window opens, so each case checks both the message and that
// the modal hook was not reached.
TEST_P(VendaPorFormulaDbHeaderDialogs, SemFormulaPrincipalDoLocalNaoVende) {
  struct Caso {
    const char* nome;
    const char* principal;
    int codLocal;
  };
  // The sale is of location 3: a main formula of location 0 or 3 serves.
  const Caso casos[] = {{"nao principal", "N", 0}, {"de outro local", "S", 4}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFICP"));
    Exec(QStringLiteral("DELETE FROM TGFFCP"));
    Formula(QLatin1String(c.principal), c.codLocal);
    bool mostrou = false;
    // Assigns the flag and returns it as the dialog result in one go.
    TfrmVendaPorFormula::ExecutaModal = [&](TfrmVendaPorFormula&) { return mostrou = true; };
    TfrmVendaPorFormula d(*dm);
    EXPECT_EQ(dvtest::MensagemDe([&] { Vende(d); }), QString::fromUtf8("Produto não possui Fórmula de Composição."));
    EXPECT_FALSE(mostrou);
  }
}

// When the insertion itself fails, the error still reaches the OK click, but the dialog ends with
// mrCancel. That differs from a wrong total, after which the user may correct the quantities and
// try again.
TEST_P(VendaPorFormulaDbHeaderDialogs, FalhaDoKitFechaODialogo) {
  Formula();
  TfrmVendaPorFormula::IncluirItensFormula = [](auto&&...) { throw Exception(QStringLiteral("falhou")); };
  TfrmVendaPorFormula d(*dm);
  QString erro;
  TfrmVendaPorFormula::ExecutaModal = [&](TfrmVendaPorFormula& f) {
    // The error is caught around the click, as it would otherwise leave the hook and end the sale
    // before the result could be read.
    erro = dvtest::MensagemDe([&] { f.btnOKClick(); });
    return f.result();
  };
  Vende(d);
  EXPECT_EQ(erro, QStringLiteral("falhou"));
  EXPECT_EQ(d.result(), int(ui::mrCancel));
}

DV_DB_TEST_SUITE(VendaPorFormulaDbHeaderDialogs);

// ---- alternative products -----------------------------------------------------------------

TEST(ProdutosAlternativosHeaderDialogs, EstoqueDaLinhaCobreAQuantidade) {
  db::MemoryTable t;
  t.FieldDefs = {{QStringLiteral("CODPRODALT"), db::FieldType::Integer, 0, false},
                 {QStringLiteral("ESTOQUE"), db::FieldType::Float, 0, false}};
  t.Open();
  TfrmProdutosAlternativos d;
  d.SetDataSet(&t);
  d.SetMensagem(QStringLiteral("Estoque insuficiente."));
  d.SetQuantidade(5);
  const QString insuficiente = QStringLiteral("Produto Alternativo com estoque insuficiente.");
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), insuficiente);  // empty list
  struct Caso {
    double estoque;
    bool aceita;
  };
  // The stock must be at least the 5 asked for: exactly 5 is enough, 4.999 is not.
  const Caso casos[] = {{4.999, false}, {5, true}, {8, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.estoque);
    // The rows pile up over the cases, and the new one is current after the post. The first row,
    // with too little stock, does not hinder the later cases: the click judges the chosen row.
    t.Append();
    t.FieldByName(QStringLiteral("CODPRODALT")).SetAsInteger(30);
    t.FieldByName(QStringLiteral("ESTOQUE")).SetAsFloat(c.estoque);
    t.Post();
    // Clears the result of the case before, so that an Accepted left over from it cannot pass for
    // this one.
    d.setResult(0);
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), c.aceita ? QString() : insuficiente);
    EXPECT_EQ(d.result(), c.aceita ? int(QDialog::Accepted) : 0);
  }
  Foto(d, "produtosalternativos.png");
}

// ---- items per location and control ------------------------------------------------------

TEST(ItensLocalHeaderDialogs, ModoListaCamposEMensagem) {
  struct Lista {
    int usa;
    const char* tipMov;
    bool modo;
  };
  // The list mode depends on the setting together with the movement type: 1 answers to "C", 2 to
  // "V" and 3 to "O". The values 0 and 4 do not turn it on for "V".
  const Lista listas[] = {{1, "C", true}, {1, "V", false}, {2, "V", true}, {2, "E", false},
                          {3, "O", true}, {3, "T", false}, {0, "V", false}, {4, "V", false}};
  for (const Lista& l : listas)
    EXPECT_EQ(ModoListaItensLocal(l.usa, QLatin1String(l.tipMov)), l.modo) << l.usa << l.tipMov;

  // Expected editability of quantity, unit value and total, in this order, for an entry type, the
  // purchase flag and a movement type.
  struct Campos {
    const char* tipLanc;
    bool compra;
    const char* tipMov;
    bool qtd, unit, tot;
  };
  // A filled entry type decides by itself: "A" opens quantity and unit value, "V" quantity and
  // total. With an empty one the others decide: a purchase opens the three fields, movement "T"
  // the unit value, and a plain "V" none.
  const Campos campos[] = {{"Q", false, "V", true, false, false}, {"A", false, "V", true, true, false},
                           {"V", false, "V", true, false, true},  {"U", false, "V", false, true, false},
                           {"T", false, "V", false, false, true}, {"", false, "T", false, true, false},
                           {"", true, "C", true, true, true},     {"", false, "V", false, false, false}};
  for (const Campos& c : campos) {
    const TCamposEditaveisLocal r = CamposEditaveisItensLocal(QLatin1String(c.tipLanc), c.compra, QLatin1String(c.tipMov));
    EXPECT_EQ(std::tuple(r.qtdNeg, r.vlrUnit, r.vlrTot), std::tuple(c.qtd, c.unit, c.tot)) << c.tipLanc << c.tipMov;
  }

  // The arguments are the generated and the refused counts. With none generated the refused count
  // is not mentioned; otherwise a second part, after a carriage return, appears when some were
  // refused. Singular and plural are chosen separately for the two counts, as the (2, 1) and (1,
  // 2) cases show.
  const QString nenhum = QString::fromUtf8("Nenhum item foi gerado.\rVerifique a \"Quantidade\" e o \"Valor unitário\".");
  EXPECT_EQ(MensagemItensGerados(0, 3), nenhum);
  EXPECT_EQ(MensagemItensGerados(1, 0), QStringLiteral("1 item foi gerado."));
  EXPECT_EQ(MensagemItensGerados(2, 1),
            QString::fromUtf8("2 itens foram gerados.\r1 item não foi gerado, verifique a quantidade e o valor unitário."));
  EXPECT_EQ(MensagemItensGerados(1, 2),
            QString::fromUtf8("1 item foi gerado.\r2 itens não foram gerados, verifique a quantidade e o valor unitário."));
}

// The dialog writes its result into the memory tables of this fixture, so the tests can inspect
// the generated items without saving a note.
class ItensLocalDbHeaderDialogs : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    ParamComerciais.UtilizaControle = true;
    for (int loc : {1, 2})
      Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", loc}, {"DESCRLOCAL", QStringLiteral("LOCAL %1").arg(loc)}});
    // Entry type "V" makes quantity and total editable and the unit value calculated, rounded to
    // the two decimals of DECVLR.
    Produto(40, {{"TIPLANCNOTA", "V"}, {"DECVLR", 2}, {"TIPCONTEST", " "}});
    // Arguments are company, product and location. The position of company 2 is there to be left
    // out when company 1 is launched.
    Estoque(1, 40, 1);
    Estoque(1, 40, 2);
    Estoque(2, 40, 1);
    // Two replacement costs for the same key, 2.0 in January and 2.5 in June: the later date has
    // to win.
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 40}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSREP", 2.0}});
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 40}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2026, 6, 1)}, {"CUSREP", 2.5}});
    itens_local::PreparaItensETop(itens, top, QStringLiteral("R"));
  }
  void TearDown() override {
    TfrmItensLocal::ExecutaModal = [](TfrmItensLocal& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  void Estoque(int codEmp, int codProd, int codLocal, const QString& controle = QStringLiteral(" ")) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", codEmp}, {"CODPROD", codProd}, {"CODLOCAL", codLocal},
                                      {"CONTROLE", controle}, {"ATIVO", "S"}, {"ESTMIN", 9}, {"ESTMAX", 9}});
  }
  void Lanca(TfrmItensLocal& d, int codEmp, const QString& tipMov = QStringLiteral("V")) {
    // The 77 is found again as CODEXEC in the generated item. The tables are passed by address and
    // must outlive the dialog's run, which they do as members of the fixture.
    d.LancaItens(codEmp, 77, &itens, nullptr, &top, nullptr, tipMov, false);
  }
  // Types into one field of one row, counted from 1. Setting the field is what makes the dialog
  // recalculate the others, so values depend on the order in which fields are typed.
  static void Digita(TfrmItensLocal& f, int linha, const char* campo, double v) {
    f.queTGFEST->SetRecNo(linha);
    f.queTGFEST->Edit();
    f.queTGFEST->FieldByName(QLatin1String(campo)).SetAsFloat(v);
    f.queTGFEST->Post();
  }
  // Writes the grid as "location/control:quantity x unit=total" without the spaces, for instance
  // "1/:3x2.5=7.5". It walks to the end of the data set, so the caller must position the row again
  // before editing.
  static QString Grade(TfrmItensLocal& f) {
    QStringList r;
    for (f.queTGFEST->First(); !f.queTGFEST->Eof(); f.queTGFEST->Next()) {
      // Text fields are taken as they are and the rest as plain numbers with a decimal point,
      // which keeps the expected texts free of display formats.
      auto v = [&f](const char* c) {
        const db::Field& campo = f.queTGFEST->FieldByName(QLatin1String(c));
        return campo.DataType() == db::FieldType::String ? campo.AsString() : QString::number(campo.AsFloat());
      };
      r << v("CODLOCAL") + QLatin1Char('/') + v("CONTROLE").trimmed() + QLatin1Char(':') + v("QTDNEG") +
               QLatin1Char('x') + v("VLRUNIT") + QLatin1Char('=') + v("VLRTOT");
    }
    return r.join(QLatin1Char(' '));
  }
  db::MemoryTable itens, top;
  ui::ScopedScript ui_;
};

TEST_P(ItensLocalDbHeaderDialogs, AplicaDigitaEConfirma) {
  TfrmItensLocal d(*dm);
  TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
    EXPECT_TRUE(f.btnOK->isEnabled());
    f.PesProduto->setText(QStringLiteral("40"));
    f.btnAplicarClick();
    // Company 1's positions, priced at the latest replacement cost.
    EXPECT_EQ(Grade(f), QStringLiteral("1/:0x2.5=0 2/:0x2.5=0"));
    // Follows from the product's entry type "V".
    EXPECT_FALSE(f.queTGFEST->FieldByName(QStringLiteral("QTDNEG")).ReadOnly);
    EXPECT_TRUE(f.queTGFEST->FieldByName(QStringLiteral("VLRUNIT")).ReadOnly);
    // The total is recalculated from the quantity: 3 × 2.5 = 7.5.
    Digita(f, 1, "QTDNEG", 3);
    EXPECT_EQ(Grade(f), QStringLiteral("1/:3x2.5=7.5 2/:0x2.5=0"));
    // A total on a row without quantity is refused.
    f.queTGFEST->SetRecNo(2);
    f.queTGFEST->Edit();
    // The unit value comes from total / quantity, so a total on a row with quantity 0 has no unit
    // value to give.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.queTGFEST->FieldByName(QStringLiteral("VLRTOT")).SetAsFloat(10); }),
              QStringLiteral("Quantidade zero."));
    // The refused value leaves the row in edit; cancelling restores it before the next row is
    // typed.
    f.queTGFEST->Cancel();
    // A total gives the unit value to DECVLR decimals.
    Digita(f, 1, "VLRTOT", 10);
    // 10 / 3 rounds to 3.33, and the total stays at the typed 10 instead of being recalculated as
    // 9.99.
    EXPECT_EQ(Grade(f), QStringLiteral("1/:3x3.33=10 2/:0x2.5=0"));
    Foto(f, "itenslocal.png");
    // Row 1 has quantity and value and becomes an item; row 2 still has quantity 0 and is counted
    // as not generated.
    f.btnOKClick();
    EXPECT_EQ(ui_.script.Last().text,
              QString::fromUtf8("1 item foi gerado.\r1 item não foi gerado, verifique a quantidade e o valor unitário."));
    // The generated row leaves the grid; the dialog stays open.
    EXPECT_EQ(Grade(f), QStringLiteral("2/:0x2.5=0"));
    EXPECT_NE(f.result(), int(QDialog::Accepted));
    return 0;
  };
  Lanca(d, 1);
  ASSERT_EQ(itens.RecordCount(), 1);
  itens.First();
  EXPECT_EQ(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger(), 40);
  EXPECT_EQ(itens.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger(), 1);
  EXPECT_EQ(itens.FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral(" "));
  EXPECT_DOUBLE_EQ(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), 3);
  EXPECT_DOUBLE_EQ(itens.FieldByName(QStringLiteral("VLRUNIT")).AsFloat(), 3.33);
  // The typed total reaches the item as well, not 3 × 3.33.
  EXPECT_DOUBLE_EQ(itens.FieldByName(QStringLiteral("VLRTOT")).AsFloat(), 10);
  EXPECT_EQ(itens.FieldByName(QStringLiteral("CODEXEC")).AsInteger(), 77);
}

// The same dialog is launched twice, so the state of the OK button must be set anew on each
// launch: off for company 0, on again for company 1.
TEST_P(ItensLocalDbHeaderDialogs, EmpresaZeroESemEstoque) {
  Produto(41);
  TfrmItensLocal d(*dm);
  bool habilitado = true;
  TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
    habilitado = f.btnOK->isEnabled();
    return 0;
  };
  Lanca(d, 0);
  EXPECT_FALSE(habilitado);
  TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
    habilitado = f.btnOK->isEnabled();
    f.PesProduto->setText(QStringLiteral("41"));
    f.btnAplicarClick();
    // Product 41 has no position in TGFEST, so outside the list mode there is no row to offer, and
    // OK reports that nothing was generated.
    EXPECT_EQ(f.queTGFEST->RecordCount(), 0);
    f.btnOKClick();
    return 0;
  };
  Lanca(d, 1);
  EXPECT_TRUE(habilitado);
  EXPECT_EQ(ui_.script.Last().text,
            QString::fromUtf8("Nenhum item foi gerado.\rVerifique a \"Quantidade\" e o \"Valor unitário\"."));
  EXPECT_EQ(itens.RecordCount(), 0);
}

TEST_P(ItensLocalDbHeaderDialogs, ModoListaTodosOsValoresEQuantidadeInicial) {
  // Setting 2 with the movement "V" that Lanca sends turns the list mode on.
  Parametro(QStringLiteral("USALISCTRLG"), {{"INTEIRO", 2}});
  struct Caso {
    double agrupMin;
    const char* esperado;
  };
  // No stock for B nor C: the list offers them all the same. The quantity
  // is not editable (TIPLANCNOTA U): it starts at AGRUPMIN, or 1. Without
  // UTILIZALOCAL the location picker is cleared: location 0.
  const Caso casos[] = {{0, "0/A:1x0=0 0/B:1x0=0 0/C:1x0=0"}, {4, "0/A:4x0=0 0/B:4x0=0 0/C:4x0=0"}};
  int codProd = 50;
  // A new product code for each case, so the inserts do not collide with those of the case before.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.agrupMin);
    ++codProd;
    // The allowed control values are kept one per line in LISCONTEST, and TITCONTEST gives the
    // label, shown with a colon. An AGRUPMIN of 0 counts as not set, which gives the starting
    // quantity 1.
    Produto(codProd, {{"TIPLANCNOTA", "U"}, {"TIPCONTEST", "S"}, {"TITCONTEST", "Cor"},
                      {"LISCONTEST", "A\r\nB\r\nC"}, {"AGRUPMIN", c.agrupMin}});
    Estoque(1, codProd, 1, QStringLiteral("A"));
    TfrmItensLocal d(*dm);
    TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
      EXPECT_TRUE(f.ModoLista());
      f.PesProduto->setText(QString::number(codProd));
      f.pesLocal->setText(QStringLiteral("1"));
      f.btnAplicarClick();
      EXPECT_EQ(Grade(f), QLatin1String(c.esperado));
      EXPECT_EQ(f.lblControle->text(), QStringLiteral("Cor:"));
      EXPECT_TRUE(f.queTGFEST->FieldByName(QStringLiteral("CONTROLE")).ReadOnly);
      // Only the listing inserts rows.
      EXPECT_EQ(dvtest::MensagemDe([&] { f.queTGFEST->Append(); }), QString());
      // The Append above was ignored without a message, so the three listed rows are still the
      // only ones.
      EXPECT_EQ(f.queTGFEST->RecordCount(), 3);
      // One chosen value lists only that value.
      f.cbxControle->setCurrentText(QStringLiteral("B"));
      f.btnAplicarClick();
      EXPECT_EQ(f.queTGFEST->RecordCount(), 1);
      EXPECT_EQ(f.queTGFEST->FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral("B"));
      return 0;
    };
    Lanca(d, 1);
  }
}

// Product 60 is filtered by a typed lot and product 61 by a combo, two separate controls. A filter
// left over from the first would silently hide rows of the second.
TEST_P(ItensLocalDbHeaderDialogs, OutroProdutoDescartaFiltroDeOutroTipoDeControle) {
  Produto(60, {{"TIPCONTEST", "L"}});
  Estoque(1, 60, 1, QStringLiteral("L1"));
  Estoque(1, 60, 1, QStringLiteral("L2"));
  Produto(61, {{"TIPCONTEST", "S"}, {"LISCONTEST", "L1"}});
  Estoque(1, 61, 1, QStringLiteral("L1"));
  Estoque(1, 61, 2, QStringLiteral("L9"));
  TfrmItensLocal d(*dm);
  TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
    f.PesProduto->setText(QStringLiteral("60"));
    f.btnAplicarClick();
    EXPECT_EQ(f.lblControle->text(), QStringLiteral("Lote:"));
    f.edLote->setText(QStringLiteral("L2"));
    f.btnAplicarClick();
    EXPECT_EQ(Grade(f), QStringLiteral("1/L2:1x0=0"));
    // Product 61 is filtered by its list combo: the lot typed for 60 goes.
    f.PesProduto->setText(QStringLiteral("61"));
    // With "L2" still in force the grid would be empty, as product 61 has no such control. "L9"
    // appears although it is not in the product's list, because outside the list mode the rows
    // come from the stock positions.
    f.LocalizaProduto();
    f.btnAplicarClick();
    EXPECT_EQ(Grade(f), QStringLiteral("1/L1:1x0=0 2/L9:1x0=0"));
    return 0;
  };
  Lanca(d, 1);
}

TEST_P(ItensLocalDbHeaderDialogs, ItemRecusadoParaNaLinhaEMantemOsAnteriores) {
  int posts = 0;
  // Lets the first item through and refuses the second, to stop the generation halfway.
  itens.BeforePost = [&](db::DataSet&) {
    if (++posts == 2) throw Exception(QStringLiteral("recusado"));
  };
  TfrmItensLocal d(*dm);
  TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
    f.PesProduto->setText(QStringLiteral("40"));
    f.btnAplicarClick();
    Digita(f, 1, "QTDNEG", 1);
    Digita(f, 2, "QTDNEG", 2);
    EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QStringLiteral("recusado"));
    // Row 1 was generated and has left the grid, so a second OK would not create it twice; the
    // refused row stays with its values for correction.
    EXPECT_EQ(Grade(f), QStringLiteral("2/:2x2.5=5"));
    return 0;
  };
  Lanca(d, 1);
  ASSERT_EQ(itens.RecordCount(), 1);
  // The refused insertion was cancelled: the table is back in browse, with the first item kept and
  // no half-filled row pending.
  EXPECT_EQ(itens.State(), db::DataSetState::Browse);
}

DV_DB_TEST_SUITE(ItensLocalDbHeaderDialogs);

}  // namespace itens_dialogos_test
