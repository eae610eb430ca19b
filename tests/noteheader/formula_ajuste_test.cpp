// The sale by formula grid, the note-level progressive discount, the
// dimensions an item keeps in its observation, the entry adjustment's
// refusals and lookup exit, and the multiplier's decimals parameter.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QToolButton>

#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "base/servicos/IDmGeraFin.h"
#include "commercial/noteheader/filDimensoes.h"
#include "commercial/noteheader/frmAjusteDeEntrada.h"
#include "commercial/noteheader/frmDescontoProgressivo.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmVendaPorFormula.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace formula_ajuste_test {

using dvtest::Foto;


// ---- sale by composition formula: the grid ----------------------------------------------

class FormulaGradeHeaderDialogs : public ResumoTest {
 protected:
  // Product 20 is the formula and 21 and 22 are its raw materials, each at 0.5 of the mixture per
  // unit sold. Selling 10 units must therefore offer 10 x 0.5 = 5 of each.
  void SetUp() override {
    ResumoTest::SetUp();
    Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 0}, {"DESCRLOCAL", "SEM LOCAL"}});
    Produto(20, {{"USOPROD", "D"}});
    Produto(21);
    Produto(22);
    // The ingredient rows below repeat this row's product, location, control and variation.
    // Changing one of the four in a single place would detach the ingredients from their formula.
    Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 20}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                      {"FORMPRINCIPAL", "S"}});
    for (int mp : {21, 22})
      Insere(QStringLiteral("TGFICP"), {{"CODPROD", 20}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                        {"CODMATPRIMA", mp}, {"CODLOCALMP", 0}, {"CONTROLEMP", " "},
                                        {"CODETAPA", 0}, {"QTDMISTURA", 0.5}, {"CODVOL", "KG"}});
  }
  // Both hooks are static and outlive the test, while the lambda put in ExecutaModal captures the
  // test's locals by reference. Left in place, it would run in a later test on variables that no
  // longer exist.
  void TearDown() override {
    TfrmVendaPorFormula::ExecutaModal = [](TfrmVendaPorFormula& d) { return d.exec(); };
    TfrmVendaPorFormula::IncluirItensFormula = padrao_;
    ResumoTest::TearDown();
  }
  // Copied while the fixture is being constructed, before a test body can replace the hook, so
  // TearDown has the real function to put back.
  std::function<void(TDmTSI&, db::DataSet&, qint64, const QString&, const QString&, int, int)> padrao_ =
      TfrmVendaPorFormula::IncluirItensFormula;
  // Joins the quantities in row order with a space between them. The cursor is left past the last
  // row, so a caller that needs a current row must position it again.
  static QString Quantidades(db::DataSet& q) {
    QStringList r;
    for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("QTDNEG")).AsString();
    return r.join(QLatin1Char(' '));
  }
};

// The navigator's refresh reopens the grid (typed quantities are dropped and
// the formula is offered again); only the quantity column can be changed.
TEST_P(FormulaGradeHeaderDialogs, AtualizarReabreEColunasFixas) {
  TfrmVendaPorFormula d(*dm);
  QString depois;
  QStringList fixas;
  // Takes the place of exec(): the window is driven by direct calls with no modal loop, and the
  // value returned here is what the sale receives as the modal result.
  TfrmVendaPorFormula::ExecutaModal = [&](TfrmVendaPorFormula& f) {
    db::Query& q = *f.queTGFICP;
    q.First();
    q.Edit();
    // 9 differs from the 5 the formula offers, so finding 5 again after the refresh shows that the
    // grid was reloaded. The change is posted first, so it is a finished edit that gets dropped
    // and not a pending one.
    q.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(9);
    q.Post();
    auto* atualizar = f.dbnMateriaPrima->findChild<QToolButton*>(QStringLiteral("nbRefresh"));
    EXPECT_TRUE(atualizar && atualizar->isEnabled());
    // EXPECT_TRUE does not stop the test, and the ASSERT macros cannot be used in a lambda that
    // returns a value, so a missing button needs this guard.
    if (atualizar) atualizar->click();
    depois = Quantidades(q);
    for (int c = 0; c < f.griMateriaPrima->Modelo()->columnCount(); ++c)
      if (CelulaSomenteLeitura(*f.griMateriaPrima, c)) fixas << f.griMateriaPrima->CampoDaColuna(c)->FieldName();
    f.btnOKClick();
    return f.result();
  };
  // OK would otherwise pass the formula's items on to be included; an empty hook keeps the test to
  // the grid and the window's result.
  TfrmVendaPorFormula::IncluirItensFormula = [](auto&&...) {};
  d.VenderPorFormula(5, 1, QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("SEM LOCAL"),
                     QStringLiteral("PRODUTO 20"), QStringLiteral(" "), 10, 1, 0, 20);
  EXPECT_EQ(depois, QStringLiteral("5 5"));
  EXPECT_FALSE(fixas.contains(QStringLiteral("QTDNEG")));
  EXPECT_TRUE(fixas.contains(QStringLiteral("CODPROD")));
  EXPECT_TRUE(fixas.contains(QStringLiteral("DESCRPROD")));
  EXPECT_EQ(d.result(), int(ui::mrOk));
}

DV_DB_TEST_SUITE(FormulaGradeHeaderDialogs);

// ---- progressive discount of a whole note, as the header asks it ------------------------

class DescontoNotaHeaderDialogs : public ResumoTest {
 protected:
  // The hook is static and the test's lambdas refer to its locals and loop variable, so the real
  // exec() has to be back before another test opens this window.
  void TearDown() override {
    TfrmDescontoProgressivo::ExecutaModal = [](TfrmDescontoProgressivo& d) { return d.exec(); };
    ResumoTest::TearDown();
  }
  // Steps typed through the navigator's insert and post.
  static void Passo(TfrmDescontoProgressivo& f, double p) {
    // The value goes straight into the dataset between the two clicks: the insert must come first
    // to open a new row, and the post stores it before the next step is added.
    f.dbnPercentuais->BtnClick(QStringLiteral("nbInsert"));
    f.queTGFIDA->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(p);
    f.dbnPercentuais->BtnClick(QStringLiteral("nbPost"));
  }
};

// Steps compound, each taken from what the previous ones left: 1000 less 10 % is 900, less 5 % is
// 855. The discount is 145,00, or 14.5 % of the base, and not the 15 % that adding the steps would
// give.
TEST_P(DescontoNotaHeaderDialogs, PercentualDoCabecalho) {
  TfrmDescontoProgressivo d(*dm);
  QStringList visiveis;
  // The window is not shown at this point, so isVisible() would be false for each button.
  // isVisibleTo() tells which ones would appear if it were. The comparison also fixes their order.
  for (QToolButton* b : d.dbnPercentuais->findChildren<QToolButton*>())
    if (b->isVisibleTo(&d)) visiveis << b->objectName();
  EXPECT_EQ(visiveis, (QStringList{QStringLiteral("nbInsert"), QStringLiteral("nbDelete"), QStringLiteral("nbEdit"),
                                   QStringLiteral("nbPost")}));

  QString titulo, desconto;
  TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
    titulo = f.lblTitulo->text();
    Passo(f, 10);
    Passo(f, 5);
    desconto = f.edtDesconto->text();
    f.btnOKClick();
    return f.result();
  };
  // No valid answer is negative, so -1 shows whether the call wrote to the variable at all.
  double percentual = -1;
  ASSERT_TRUE(d.InformarDescontoNota(40, 1000.0, percentual));
  EXPECT_EQ(titulo, QStringLiteral("Nota Fiscal"));
  EXPECT_EQ(desconto, QStringLiteral("145,00"));
  EXPECT_DOUBLE_EQ(percentual, 14.5);
  // The steps are stored under the note's number with sequence 0, which stands here for the whole
  // note and not for one of its items.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = 40 AND SEQUENCIA = 0")).toInt(), 2);

  // A base of 0 gives 0 %, and 100 % of steps the whole value; a cancel
  // leaves the percentage alone.
  struct Caso {
    double base;
    double passo;  // 0: none added
    bool ok;
    double percentual;
  };
  const Caso casos[] = {{0, 0, true, 0}, {333.33, 85, true, 100}, {500, 0, false, -1}};
  // Steps stay in TGFIDA under the note's number, so each case takes a new note; reusing one could
  // bring the earlier case's steps into the calculation.
  qint64 nota = 41;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.base);
    // Replaced on each pass because it captures the loop's case by reference. The same window
    // object serves all the cases, so the result of one must not leak into the next.
    TfrmDescontoProgressivo::ExecutaModal = [&](TfrmDescontoProgressivo& f) {
      if (c.passo > 0) {
        Passo(f, c.passo);
        Passo(f, c.passo);  // 85 % then 85 % of the rest: 97.75 %
        Passo(f, 100);
      }
      if (c.ok) f.btnOKClick();
      else f.btnCancelaClick();
      return f.result();
    };
    // Without this reset the cancelled case would start from the 100 left by the case before it,
    // and an untouched percentage could not be told from a stale one.
    percentual = -1;
    EXPECT_EQ(d.InformarDescontoNota(nota++, c.base, percentual), c.ok);
    EXPECT_DOUBLE_EQ(percentual, c.percentual);
  }
}

DV_DB_TEST_SUITE(DescontoNotaHeaderDialogs);

// ---- dimensions kept in an item's observation -----------------------------------------

TEST(DimensoesObservacaoHeaderDialogs, LeituraEEscrita) {
  // The texts below use a decimal comma, so the regional settings must be in a known state before
  // a number is read or written.
  os::ResetRegional();
  struct Caso {
    const char* nome;
    const char* texto;
    double esp, larg, comp;
  };
  // Lines may end in CR LF or LF alone, come in a different order, and lack a final line break. A
  // dimension that is absent, empty or unreadable gives 0 without spoiling the others:
  // "Espessura=abc" still lets "Comprimento=2" be read.
  const Caso casos[] = {
      {"as tres", "Espessura=2\r\nLargura=1000\r\nComprimento=3,5\r\n", 2, 1000, 3.5},
      {"so LF e outra ordem", "Comprimento=1,25\nEspessura=0,5", 0.5, 0, 1.25},
      {"valor ilegivel", "Espessura=abc\r\nLargura=\r\nComprimento=2", 0, 0, 2},
      {"texto livre", "entregar pela manha", 0, 0, 0},
      {"vazio", "", 0, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const TDimensoesItem d = DimensoesDaObservacao(QString::fromUtf8(c.texto));
    EXPECT_DOUBLE_EQ(d.espessura, c.esp);
    EXPECT_DOUBLE_EQ(d.largura, c.larg);
    EXPECT_DOUBLE_EQ(d.comprimento, c.comp);
  }
  TDimensoesItem d;
  d.espessura = 2.5;
  d.largura = 1000;
  d.comprimento = 3;
  // Writing has one fixed form: thickness, width, length, each line closed by CR LF, and no
  // decimals on whole numbers. Reading that text back must return the same three values.
  const QString texto = ObservacaoDasDimensoes(d);
  EXPECT_EQ(texto, QStringLiteral("Espessura=2,5\r\nLargura=1000\r\nComprimento=3\r\n"));
  const TDimensoesItem volta = DimensoesDaObservacao(texto);
  EXPECT_DOUBLE_EQ(volta.espessura, 2.5);
  EXPECT_DOUBLE_EQ(volta.largura, 1000);
  EXPECT_DOUBLE_EQ(volta.comprimento, 3);
}

// ---- entry adjustment: refusals before writing and the note lookup's exit --------------

class SemTitulos : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  // Does nothing on purpose, so an adjustment in these tests cannot create financial titles.
  void GeraFinanceiro(qint64, int, int, const QString&) override {}
};

// Confirmed purchase 700 of today; TOP 11 returns, TOP 12 complements.
class AjusteRecusasHeaderDialogs : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Motor();
    Parceiro(1);
    Produto(1);
    TOP(10, QStringLiteral("C"));
    TOP(11, QStringLiteral("E"), {{"ATUALFIN", 0}});
    TOP(12, QStringLiteral("C"), {{"ATUALFIN", 0}});
    Nota(700, 10, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"DTNEG", QVariant(QDate::currentDate())}});
    RegistroDmGeraFin::Registra([] { return new SemTitulos(nullptr); });
  }
  void TearDown() override {
    // The registry outlives the fixture; an empty factory stops later tests from being given the
    // stub.
    RegistroDmGeraFin::Registra({});
    ResumoTest::TearDown();
  }
  // Both operation types are filled in beforehand, leaving the note and the difference as the
  // parts each test supplies.
  std::unique_ptr<TfrmAjusteDeEntrada> Janela() {
    auto j = std::make_unique<TfrmAjusteDeEntrada>(*dm);
    j->pesTOPDev->SetText(QStringLiteral("11"));
    j->pesTOPComp->SetText(QStringLiteral("12"));
    return j;
  }
};

// A note whose items cannot take the difference is refused before anything
// is written, and the window keeps the note for another try.
TEST_P(AjusteRecusasHeaderDialogs, NotaSemItensOuSemQuantidade) {
  struct Caso {
    const char* nome;
    double qtd;       // of the note's one item
    const char* uso;  // its product use
    const char* erro;
  };
  // The first item has a quantity of 10 and is still refused, because an item with use "D" does
  // not count as one that can be adjusted. The second has an accepted use, so its refusal comes
  // from the zero quantity alone.
  const Caso casos[] = {
      {"so itens de formula", 10, "D", "Nota de entrada não possui itens."},
      {"quantidade zero", 0, "R", "Quantidade zero."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The database is shared by the cases of this test, so the previous item is removed to leave
    // the note with exactly one.
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Item(700, 1, 1, c.qtd, 1, {{"USOPROD", c.uso}});
    auto j = Janela();
    j->CarregaNota(700);
    j->calReal->setText(QStringLiteral("5"));
    // Setting the text does not move the focus, so the exit handler is called by hand; the
    // generate button is expected to be enabled after it.
    j->calRealExit();
    ASSERT_TRUE(j->btnGerar->isEnabled());
    // Drops whatever was shown while loading the note, so the count below covers the generate
    // click alone.
    ui_.script.shown.clear();
    EXPECT_EQ(dvtest::MensagemDe([&] { j->btnGerarClick(); }), QString::fromUtf8(c.erro));
    EXPECT_EQ(ui_.script.shown.size(), 1u);  // only the question
    // The one header left is purchase 700 itself: neither a return nor a complement was created,
    // and TGFVAR has no link rows.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")).toInt(), 0);
    EXPECT_TRUE(j->EmAjuste());
    EXPECT_TRUE(j->isEnabled());
  }
}

// Leaving the note lookup while a note can be chosen applies it; once
// applied, leaving it again does nothing.
TEST_P(AjusteRecusasHeaderDialogs, SairDaNotaAplica) {
  Item(700, 1, 1, 40, 1);
  auto j = Janela();
  TTovEdit* chave = j->pesNota->EditChave();
  ASSERT_TRUE(chave->OnExit);
  // With the lookup empty, leaving it still tries to apply, and the refusal must not put the
  // window into adjustment.
  EXPECT_EQ(dvtest::MensagemDe([&] { chave->OnExit(); }),
            QStringLiteral("\"Número da Nota/Pedido\" deve ser informado."));
  EXPECT_FALSE(j->EmAjuste());
  j->pesNota->SetText(QStringLiteral("700"));
  chave->OnExit();
  EXPECT_TRUE(j->EmAjuste());
  EXPECT_DOUBLE_EQ(j->TotalQtdNeg(), 40);
  EXPECT_FALSE(j->btnAplicar->isEnabled());
  // The apply button is now disabled, so the exit handler has nothing to trigger: no message
  // appears and the adjustment under way is kept.
  EXPECT_EQ(dvtest::MensagemDe([&] { chave->OnExit(); }), QString());
  EXPECT_TRUE(j->EmAjuste());
  Foto(*j, "frmAjusteDeEntrada_aplicado.png");
}

DV_DB_TEST_SUITE(AjusteRecusasHeaderDialogs);

// ---- multiplier: the decimals parameter ---------------------------------------------------

class MultiplicadorDecimaisHeaderDialogs : public ResumoTest {};

// A DECMULTIP row without a number means no decimals (only a missing row
// means 2).
TEST_P(MultiplicadorDecimaisHeaderDialogs, LinhaSemNumero) {
  Parametro(QStringLiteral("DECMULTIP"), {});
  TfrmMultiplicador d(*dm);
  d.ModoMultiplicador();
  EXPECT_EQ(d.Decimais(), 0);
  EXPECT_EQ(d.lblDecimais->text(), QStringLiteral("Zero decimais"));
  // With no decimals 1,255 becomes 1, whereas the default of 2 would have kept a fraction. The
  // exit handler does the rounding and is called by hand because setText does not leave the field.
  d.calMultiplicador->setText(QStringLiteral("1,255"));
  d.calMultiplicadorExit();
  EXPECT_DOUBLE_EQ(d.Multiplicador(), 1);
}

DV_DB_TEST_SUITE(MultiplicadorDecimaisHeaderDialogs);

}  // namespace formula_ajuste_test
