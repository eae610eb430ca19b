/*
 * Checks two dialogs without a person at the screen: the quantity multiplier's rounding and
 * limits, and the editor of an item's other taxes, down to the rows it stores. The cases type into
 * the fields and call the event handlers directly. Where the tax dialog would wait for a person, a
 * replaceable static function answers instead, and the fixture puts the real one back afterwards.
 * Refusals are read as message text, an empty text meaning that nothing was refused.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "base/componentes/CalculadoraEdit.h"
#include "base/frmPesq.h"
#include "commercial/notes/frmMultiplicador.h"
#include "commercial/notes/frmOutrosImpostos.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/ResumoTest.h"
#include "tests/support/Erros.h"

namespace {

// Does nothing unless DV_SCREENSHOT_DIR is set. The folder must exist, since save does not create
// it, and a failed save goes unnoticed. A repeated name overwrites the file, so the loop of
// multiplier cases leaves the picture of its last one.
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
  // The ties show rounding half up, not to even: 1,25 at one decimal gives 1.3 and 2,5 at none
  // gives 3. 1,255 must give 1.26 although the nearest double lies just under 1.255.
  const Caso casos[] = {
      {"sem parametro", -1, "1,255", 1.26, "2 decimais"},
      {"uma decimal", 1, "1,25", 1.3, "Uma decimal"},
      {"zero decimais", 0, "2,5", 3, "Zero decimais"},
      {"quatro", 4, "1,00005", 1.0001, "4 decimais"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Clears the previous case's row and any seeded one, for all users; the first case needs the
    // setting to be absent.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DECMULTIP'"));
    if (c.decMultip >= 0) ParamInteiro(QStringLiteral("DECMULTIP"), c.decMultip);
    TfrmMultiplicador d(*dm);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Multiplicador de Quantidade"));
    EXPECT_EQ(d.calMultiplicador->text(), QStringLiteral("2"));
    EXPECT_EQ(d.lblDecimais->text(), QStringLiteral("Zero decimais"));
    d.ModoMultiplicador();
    EXPECT_EQ(d.lblDecimais->text(), QString::fromUtf8(c.rotulo));
    d.calMultiplicador->setText(QString::fromUtf8(c.digitado));
    // Leaving the field is what rounds. No focus moves in the test, so the handler is called by
    // hand, and both the result and the edit must then hold the rounded value.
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
  // 0,001 is above zero as typed but counts as zero once rounded to the mode's decimals. In
  // repetition mode 1,4 rounds to 1, under the limit of two, while 1,5 rounds to 2 and passes.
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
    // An empty expected message means the dialog must be accepted. Repeticoes still answers after
    // a refusal (1 for a typed 1), so a caller has to look at the result first.
    EXPECT_EQ(d.result() == QDialog::Accepted, !*c.erro);
    EXPECT_EQ(d.Repeticoes(), c.repeticoes);
  }
}

// ---- other taxes of an item ------------------------------------------------------------------

// Item 1 of note 500 with one typed tax; tax 10 is ordinary, tax 20 is
// computed on a monthly base.
class HeaderDialogsD41cImpostosTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    TOP(20, QStringLiteral("V"));
    Nota(500, 20, QStringLiteral("V"));
    Item(500, 1, 1, 1, 200);
    Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 10}, {"NOMEIMP", "A TAXA"}, {"ATIVO", "S"}, {"CALCBASEMENSAL", "N"}});
    Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 20}, {"NOMEIMP", "B MENSAL"}, {"ATIVO", "S"}, {"CALCBASEMENSAL", "S"}});
    // DIGITADO starts as N, so that a test can see an edit turn it to S.
    Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 30}, {"BASE", 100}, {"VALOR", 1},
                                      {"ALIQUOTA", 1}, {"TIPIMP", 1}, {"CODCID", 0}, {"DIGITADO", "N"}});
  }
  void TearDown() override {
    // Both functions are static and outlive the test; the search one may still hold a reference to
    // a dialog already destroyed.
    TfrmOutrosImpostos::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos& d) { return d.exec(); };
    ResumoTest::TearDown();
  }
  // The search answers OK on the given tax.
  static void Escolhe(TfrmOutrosImpostos& d, int codImp) {
    // Locate moves the tax list itself, as a person's choice would, and a tax that is not there
    // answers cancel. The dialog is captured by reference, so it must live as long as the hook is
    // used.
    TfrmOutrosImpostos::MostraPesquisa = [&d, codImp](TfrmPesq&) {
      return d.queTGFIMC->Locate(QStringLiteral("CODIMP"), {codImp}) ? int(ui::mrOk) : int(ui::mrCancel);
    };
  }
};

TEST_P(HeaderDialogsD41cImpostosTest, TaxaSobreBaseDaOValorEMarcaDigitado) {
  TfrmOutrosImpostos d(*dm);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Lançamentos de Outros Impostos"));
  EXPECT_TRUE(d.btnCancela->isHidden());
  d.AbreImpostos(500, 1, true);
  db::Query& q = *d.queTGFIMN;
  q.Append();
  EXPECT_EQ(q.FieldByName(QStringLiteral("DIGITADO")).AsString(), QStringLiteral("S"));
  Escolhe(d, 10);
  d.looImpCustomDlg();
  q.FieldByName(QStringLiteral("BASE")).SetText(QStringLiteral("200,00"));
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("5"));
  // 200 * 5 / 100 = 10, computed before the post.
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 10.0);
  q.Post();
  EXPECT_TRUE(d.Alterado());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFIMN WHERE NUNOTA = 500 AND CODIMP = 10")).toDouble(), 10.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DIGITADO FROM TGFIMN WHERE NUNOTA = 500 AND CODIMP = 10")).toString(),
            QStringLiteral("S"));
  // An edit of a computed row marks it typed as well.
  ASSERT_TRUE(q.Locate(QStringLiteral("CODIMP"), {30}));
  q.Edit();
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("2,5"));
  q.Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT DIGITADO FROM TGFIMN WHERE CODIMP = 30")).toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFIMN WHERE CODIMP = 30")).toDouble(), 2.5);
  Captura(d, "frmOutrosImpostos");
}

TEST_P(HeaderDialogsD41cImpostosTest, PostagemRecusaLinhasInvalidas) {
  struct Caso {
    int codImp;
    double base, aliquota, valor;
    const char* erro;
  };
  // Each row is refused for a different field. The last one must report its zero value, not its
  // rate of 0.
  const Caso casos[] = {
      {0, 100, 1, 1, "Código Imposto inválido."},
      {10, 100, -1, 1, "Alíquota inválida."},
      {10, 0, 1, 1, "Base inválida."},
      {10, 100, 0, 0, "Valor inválido."},
  };
  TfrmOutrosImpostos d(*dm);
  d.AbreImpostos(500, 1, true);
  Escolhe(d, 10);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.erro);
    db::Query& q = *d.queTGFIMN;
    q.Append();
    q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(c.codImp);
    q.FieldByName(QStringLiteral("BASE")).SetAsFloat(c.base);
    q.FieldByName(QStringLiteral("ALIQUOTA")).SetAsFloat(c.aliquota);
    // Written after base and rate because the dialog derives VALOR from them; this way the base 0
    // case keeps its value of 1 and tests the base alone.
    q.FieldByName(QStringLiteral("VALOR")).SetAsFloat(c.valor);
    EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), QString::fromUtf8(c.erro));
    // Drops the refused row, so that the next case appends afresh and the count below stays at the
    // one seeded row.
    q.Cancel();
  }
  EXPECT_FALSE(d.Alterado());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIMN")).toInt(), 1);
}

TEST_P(HeaderDialogsD41cImpostosTest, ImpostoDeBaseMensalNaoEntra) {
  TfrmOutrosImpostos d(*dm);
  d.AbreImpostos(500, 1, true);
  db::Query& q = *d.queTGFIMN;
  q.Append();
  // The refusal leaves the code empty, but the list stays on tax 20, and the post further down is
  // refused because of that position.
  Escolhe(d, 20);
  d.looImpCustomDlg();
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela"));
  EXPECT_TRUE(q.FieldByName(QStringLiteral("CODIMP")).IsNull());
  // Even with a code typed, the monthly tax current in the list refuses the post.
  q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(20);
  q.FieldByName(QStringLiteral("BASE")).SetText(QStringLiteral("100"));
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }),
            QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela"));
}

TEST_P(HeaderDialogsD41cImpostosTest, ResultadoLeituraEOrdem) {
  {
    // A deletion turns a cancelled dialog into OK for the caller.
    TfrmOutrosImpostos d(*dm);
    // The row is gone from the table by the time the dialog is cancelled, so ExibeImpostosItem has
    // to report a change.
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos& f) {
      f.queTGFIMN->Delete();
      return int(ui::mrCancel);
    };
    EXPECT_EQ(d.ExibeImpostosItem(500, 1, true), ui::mrOk);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIMN")).toInt(), 0);
  }
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 30}, {"BASE", 100}, {"VALOR", 1},
                                    {"ALIQUOTA", 1}, {"TIPIMP", 1}, {"CODCID", 0}, {"DIGITADO", "N"}});
  // These values tell the orders apart: tax 30 comes first by CODIMP descending and by BASE
  // ascending (100 before 300), and tax 5 comes first when either direction is reversed.
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 5}, {"BASE", 300}, {"VALOR", 3},
                                    {"ALIQUOTA", 1}, {"TIPIMP", 0}, {"CODCID", 0}, {"DIGITADO", "N"}});
  {
    // Read only: unchanged result, grey grid, no edits.
    TfrmOutrosImpostos d(*dm);
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos&) { return int(ui::mrCancel); };
    EXPECT_EQ(d.ExibeImpostosItem(500, 1, false), ui::mrCancel);
    EXPECT_NE(d.griImposto->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_FALSE(dvtest::MensagemDe([&] { d.queTGFIMN->Edit(); }).isEmpty());
    // The list opens by CODIMP ascending, so the current row is tax 5, whose TIPIMP 0 is shown as
    // a word.
    EXPECT_EQ(d.queTGFIMN->FieldByName(QStringLiteral("TIPIMP")).Text(), QStringLiteral("Incluso"));
    // Sorting: same column toggles, another starts ascending.
    d.griImpostoTitleButtonClick(QStringLiteral("CODIMP"));
    EXPECT_TRUE(d.OrdemDescendente());
    d.queTGFIMN->First();
    EXPECT_EQ(d.queTGFIMN->FieldByName(QStringLiteral("CODIMP")).AsInteger(), 30);
    d.griImpostoTitleButtonClick(QStringLiteral("BASE"));
    EXPECT_FALSE(d.OrdemDescendente());
    EXPECT_EQ(d.ColunaOrdem(), QStringLiteral("BASE"));
    d.queTGFIMN->First();
    EXPECT_EQ(d.queTGFIMN->FieldByName(QStringLiteral("CODIMP")).AsInteger(), 30);
    d.FormClose();
  }
  // The sort column is kept per user; sorting during an edit is refused.
  TfrmOutrosImpostos d(*dm);
  EXPECT_EQ(d.ColunaOrdem(), QStringLiteral("BASE"));
  // Opened for editing, since a read-only list would refuse Edit before the sort is tried.
  d.AbreImpostos(500, 1, true);
  d.queTGFIMN->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { d.griImpostoTitleButtonClick(QStringLiteral("VALOR")); }),
            QStringLiteral("Não é possível ordenar a Tabela, pois está em Edição."));
}

// TEST_P cases run only for an instantiated suite, so a new fixture here needs its own line.
DV_DB_TEST_SUITE(HeaderDialogsD41cTest);
DV_DB_TEST_SUITE(HeaderDialogsD41cImpostosTest);

}  // namespace
