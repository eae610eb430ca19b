/*
 * Drives the quantity multiplier, the other taxes of an item, the entry adjustment and the
 * delivery provisions by calling their handlers directly, then compares the widgets and the stored
 * rows with expected figures. Raised messages come back through dvtest::MensagemDe, while shown
 * ones are read from ui_.script. Modal windows are answered through static hooks such as
 * ExecutaModal; these outlive a test, so whoever replaces one puts the real call back. The
 * fixtures store the notes and items first, because the windows load them from the database when
 * opened.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "base/TovQuery.h"
#include "base/componentes/CalculadoraEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/componentes/PesqEdit.h"
#include "base/frmPesq.h"
#include "base/servicos/IDmGeraFin.h"
#include "commercial/noteheader/frmAjusteDeEntrada.h"
#include "commercial/noteheader/frmMultiplicador.h"
#include "commercial/noteheader/frmOutrosImpostos.h"
#include "commercial/noteheader/frmProvEntrega.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {


// TEST_P groups cases by class name, so this empty type gives the multiplier cases a suite of
// their own, which is instantiated at the end.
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
  // Halves round up at the last decimal kept: 1,255 with two decimals gives 1.26, and 2,5 with
  // none gives 3, not the even 2. The double nearest to 1.255 lies slightly below it, so rounding
  // the raw binary value would give 1.25 and fail the first case.
  const Caso casos[] = {
      {"sem parametro", -1, "1,255", 1.26, "2 decimais"},
      {"uma decimal", 1, "1,25", 1.3, "Uma decimal"},
      {"zero decimais", 0, "2,5", 3, "Zero decimais"},
      {"quatro", 4, "1,00005", 1.0001, "4 decimais"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The row of the previous pass has to go, since the first case stands for a missing parameter,
    // where two decimals apply.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'DECMULTIP'"));
    if (c.decMultip >= 0) ParamInteiro(QStringLiteral("DECMULTIP"), c.decMultip);
    TfrmMultiplicador d(*dm);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Multiplicador de Quantidade"));
    // Until ModoMultiplicador is called the dialog asks for a count: it starts at 2 and takes no
    // decimals, whatever DECMULTIP says.
    EXPECT_EQ(d.calMultiplicador->text(), QStringLiteral("2"));
    EXPECT_EQ(d.lblDecimais->text(), QStringLiteral("Zero decimais"));
    d.ModoMultiplicador();
    EXPECT_EQ(d.lblDecimais->text(), QString::fromUtf8(c.rotulo));
    d.calMultiplicador->setText(QString::fromUtf8(c.digitado));
    // The text is set by code without any change of focus, so the exit handler that rounds it is
    // called by hand. Both the dialog's result and the edit's own value must then hold the rounded
    // number.
    d.calMultiplicadorExit();
    EXPECT_DOUBLE_EQ(d.Multiplicador(), c.esperado);
    EXPECT_DOUBLE_EQ(d.calMultiplicador->DoubleValue(), c.esperado);
    dvtest::Foto(d, "frmMultiplicador.png");
  }
}

TEST_P(HeaderDialogsD41cTest, MultiplicadorRecusaValoresDeCadaModo) {
  struct Caso {
    bool multiplicador;
    const char* digitado;
    const char* erro;  // empty: accepted
    int repeticoes;
  };
  // 0,001 is not zero as typed, yet it is refused like zero, so the check has to look at the
  // rounded value. The count of repetitions can be read after a refusal too: 1,5 leaves 1 there,
  // which is below the minimum of two, while 3,7 passes as 3.
  const Caso casos[] = {
      {true, "0", "Informe um valor maior que zero ou cancele a operação.", 0},
      {true, "0,001", "Informe um valor maior que zero ou cancele a operação.", 0},
      {true, "1", "", 1},
      {false, "1", "Informe um valor maior ou igual a dois ou cancele a operação.", 1},
      {false, "1,4", "Informe um valor maior ou igual a dois ou cancele a operação.", 1},
      // The count is the whole part, and it is the count that is checked.
      {false, "1,5", "Informe um valor maior ou igual a dois ou cancele a operação.", 1},
      {false, "3,7", "", 3},
      {false, "2", "", 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.digitado) + (c.multiplicador ? " multiplicador" : " repeticao"));
    TfrmMultiplicador d(*dm);
    if (c.multiplicador) d.ModoMultiplicador();
    d.calMultiplicador->setText(QString::fromUtf8(c.digitado));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QString::fromUtf8(c.erro));
    // An empty expected message stands for acceptance, so one column settles both the text and the
    // dialog's result.
    EXPECT_EQ(d.result() == QDialog::Accepted, !*c.erro);
    EXPECT_EQ(d.Repeticoes(), c.repeticoes);
  }
}

// The header's "Multiplicar...": the dialog asks a count of orders; a cancel
// stops the command, a count of 1 copies nothing.
TEST_P(HeaderDialogsD41cTest, CabecalhoPedeQuantidadeDeCopias) {
  Motor();
  TOP(10, QStringLiteral("P"));
  auto f = Cria('P');
  QString titulo, rotulo;
  // Replaces the modal loop, which would otherwise wait for a user. The lambda holds references to
  // the local strings, so it must not stay in the static hook after this test ends.
  TfrmMultiplicador::ExecutaModal = [&](TfrmMultiplicador& d) {
    titulo = d.windowTitle();
    rotulo = d.lblMultiplicador->text();
    return int(ui::mrCancel);
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popMultiplicarClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(titulo, QStringLiteral("Quantidade de Site"));
  EXPECT_EQ(rotulo, QStringLiteral("Quantidade:"));
  // The refusal is raised inside btnOKClick and travels through this hook and popMultiplicarClick
  // up to MensagemDe, so the return below it is not reached for 1,5. An error swallowed on the way
  // would fail the test.
  TfrmMultiplicador::ExecutaModal = [](TfrmMultiplicador& d) {
    d.calMultiplicador->setText(QStringLiteral("1,5"));
    d.btnOKClick();
    return d.result();
  };
  // Emptied here so that the check for no shown window covers just the second call.
  ui_.script.shown.clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popMultiplicarClick(); }),
            QStringLiteral("Informe um valor maior ou igual a dois ou cancele a operação."));
  EXPECT_TRUE(ui_.script.shown.empty());
  TfrmMultiplicador::ExecutaModal = [](TfrmMultiplicador& d) { return d.exec(); };
}

// ---- other taxes of an item ------------------------------------------------------------------

// Item 1 of note 500 with one typed tax; tax 10 is ordinary, tax 20 is
// computed on a monthly base.
class HeaderDialogsD41cImpostosTest : public ResumoTest {
 protected:
  // Tax 30 starts with DIGITADO "N", which lets a test see an edit turn it into "S". With a base
  // of 100 and a rate of 1 its value is 1. Taxes 10 and 20 are on offer in TGFIMC but have no row
  // on the item yet.
  void SetUp() override {
    ResumoTest::SetUp();
    TOP(20, QStringLiteral("V"));
    Nota(500, 20, QStringLiteral("V"));
    Item(500, 1, 1, 1, 200);
    Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 10}, {"NOMEIMP", "A TAXA"}, {"ATIVO", "S"}, {"CALCBASEMENSAL", "N"}});
    Insere(QStringLiteral("TGFIMC"), {{"CODIMP", 20}, {"NOMEIMP", "B MENSAL"}, {"ATIVO", "S"}, {"CALCBASEMENSAL", "S"}});
    Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 30}, {"BASE", 100}, {"VALOR", 1},
                                      {"ALIQUOTA", 1}, {"TIPIMP", 1}, {"CODCID", 0}, {"DIGITADO", "N"}});
  }
  void TearDown() override {
    // The replaced search hook captures a dialog that is local to its test, so leaving it in place
    // would keep a reference to a destroyed object.
    TfrmOutrosImpostos::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos& d) { return d.exec(); };
    ResumoTest::TearDown();
  }
  // The search answers OK on the given tax.
  static void Escolhe(TfrmOutrosImpostos& d, int codImp) {
    // Locate moves the cursor of the tax list, and the dialog takes the chosen tax from where that
    // cursor stands, so no search window is needed. A code missing from the list answers as a
    // cancel. The dialog must outlive every use of the hook.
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
  // SetText enters the values as a user would, with a decimal comma, and each entry sets off the
  // calculation. A base of 200 at 5 percent gives 10 before the row is posted.
  q.FieldByName(QStringLiteral("BASE")).SetText(QStringLiteral("200,00"));
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("5"));
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 10.0);
  // The kind chosen by name in the grid's list stores its code.
  q.FieldByName(QStringLiteral("TIPIMP")).SetText(QStringLiteral("Subtrair"));
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPIMP")).AsInteger(), -1);
  EXPECT_EQ(q.FieldByName(QStringLiteral("TIPIMP")).Text(), QStringLiteral("Subtrair"));
  q.Post();
  EXPECT_TRUE(d.Alterado());
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFIMN WHERE NUNOTA = 500 AND CODIMP = 10")).toDouble(), 10.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DIGITADO FROM TGFIMN WHERE NUNOTA = 500 AND CODIMP = 10")).toString(),
            QStringLiteral("S"));
  // An edit of a computed row marks it typed as well.
  ASSERT_TRUE(q.Locate(QStringLiteral("CODIMP"), {30}));
  // The same calculation runs on an existing row: the base stays 100, so a rate of 2,5 gives 2.5,
  // and the post changes DIGITADO from "N" to "S".
  q.Edit();
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("2,5"));
  q.Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT DIGITADO FROM TGFIMN WHERE CODIMP = 30")).toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFIMN WHERE CODIMP = 30")).toDouble(), 2.5);
  dvtest::Foto(d, "frmOutrosImpostos.png");
}

TEST_P(HeaderDialogsD41cImpostosTest, PostagemRecusaLinhasInvalidas) {
  struct Caso {
    int codImp;
    double base, aliquota, valor;
    const char* erro;
  };
  // Each row has a single fault, so the message shows which check fired. The last one has a rate
  // of 0 and is still refused for its value, which means that a zero rate passes its own check
  // while a negative one does not.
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
    // VALOR is written after the base and the rate because changes to those compute it; in another
    // order the case's own figure could be replaced before the post.
    q.FieldByName(QStringLiteral("VALOR")).SetAsFloat(c.valor);
    EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), QString::fromUtf8(c.erro));
    // A refused post leaves the row in insertion. Cancelling drops it, so the next case starts
    // from a new row and the dialog still counts as unchanged at the end.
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
  Escolhe(d, 20);
  d.looImpCustomDlg();
  // Picking a monthly tax in the search shows the message and leaves CODIMP null, whereas the same
  // message is raised when the row is posted, so the two are read in different ways.
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela"));
  EXPECT_TRUE(q.FieldByName(QStringLiteral("CODIMP")).IsNull());
  // A monthly tax typed into the row is refused at the post.
  q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(20);
  q.FieldByName(QStringLiteral("BASE")).SetText(QStringLiteral("100"));
  q.FieldByName(QStringLiteral("ALIQUOTA")).SetText(QStringLiteral("1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }),
            QStringLiteral("Imposto calculado com Base Mensal não pode ser digitado nesta tela"));
  // The row's own tax decides: an ordinary tax posts although the search
  // list still stands on the monthly one; a code above 32500 is refused.
  ASSERT_EQ(d.queTGFIMC->FieldByName(QStringLiteral("CODIMP")).AsInteger(), 20);
  // The refused row is still being inserted, so the code is corrected in place from 20 to 32501
  // and then to 10, without a new Append.
  q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(32501);
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), QStringLiteral("Código Imposto inválido."));
  q.FieldByName(QStringLiteral("CODIMP")).SetAsInteger(10);
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIMN WHERE CODIMP = 10")).toInt(), 1);
}

TEST_P(HeaderDialogsD41cImpostosTest, ResultadoLeituraEOrdem) {
  {
    // A deletion turns a cancelled dialog into OK for the caller.
    TfrmOutrosImpostos d(*dm);
    // The row is deleted while the dialog runs and the window is then cancelled. The caller must
    // still learn of the change, because the deletion has already reached the table, as the count
    // of 0 confirms.
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos& f) {
      f.queTGFIMN->Delete();
      return int(ui::mrCancel);
    };
    EXPECT_EQ(d.ExibeImpostosItem(500, 1, true), ui::mrOk);
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIMN")).toInt(), 0);
  }
  // The deletion above emptied the table, so two rows are stored whose orders cross: tax 5 has the
  // larger base, 300, and tax 30 the smaller, 100. Sorting by code and sorting by base thus put
  // different rows first.
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 30}, {"BASE", 100}, {"VALOR", 1},
                                    {"ALIQUOTA", 1}, {"TIPIMP", 1}, {"CODCID", 0}, {"DIGITADO", "N"}});
  Insere(QStringLiteral("TGFIMN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 5}, {"BASE", 300}, {"VALOR", 3},
                                    {"ALIQUOTA", 1}, {"TIPIMP", 0}, {"CODCID", 0}, {"DIGITADO", "N"}});
  {
    // Read only: unchanged result, grey grid, no edits.
    TfrmOutrosImpostos d(*dm);
    TfrmOutrosImpostos::ExecutaModal = [](TfrmOutrosImpostos&) { return int(ui::mrCancel); };
    EXPECT_EQ(d.ExibeImpostosItem(500, 1, false), ui::mrCancel);
    EXPECT_NE(d.griImposto->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_FALSE(dvtest::MensagemDe([&] { d.queTGFIMN->Edit(); }).isEmpty());
    // "Incluso" belongs to tax 5, whose TIPIMP is 0. Reading it without moving the cursor also
    // shows that the grid opens in ascending order of code.
    EXPECT_EQ(d.queTGFIMN->FieldByName(QStringLiteral("TIPIMP")).Text(), QStringLiteral("Incluso"));
    // Sorting: same column toggles, another starts ascending.
    QColor fundo, fonte, fundoAsc;
    EXPECT_TRUE(d.griImpostoCalcTitleAttributes(QStringLiteral("CODIMP"), fundoAsc, fonte));
    EXPECT_FALSE(d.griImpostoCalcTitleAttributes(QStringLiteral("BASE"), fundo, fonte));
    // CODIMP is already the sort column, so a click reverses it and tax 30 leads. The later click
    // on BASE starts ascending again, where tax 30 leads with its base of 100.
    d.griImpostoTitleButtonClick(QStringLiteral("CODIMP"));
    EXPECT_TRUE(d.OrdemDescendente());
    // Descending paints the title in another colour than ascending.
    EXPECT_TRUE(d.griImpostoCalcTitleAttributes(QStringLiteral("CODIMP"), fundo, fonte));
    EXPECT_NE(fundo, fundoAsc);
    d.queTGFIMN->First();
    EXPECT_EQ(d.queTGFIMN->FieldByName(QStringLiteral("CODIMP")).AsInteger(), 30);
    d.griImpostoTitleButtonClick(QStringLiteral("BASE"));
    EXPECT_FALSE(d.OrdemDescendente());
    EXPECT_EQ(d.ColunaOrdem(), QStringLiteral("BASE"));
    d.queTGFIMN->First();
    EXPECT_EQ(d.queTGFIMN->FieldByName(QStringLiteral("CODIMP")).AsInteger(), 30);
    // Called by hand because the window was never shown. It stores the chosen column, which the
    // next dialog has already read when its constructor ends, before any item is opened.
    d.FormClose();
  }
  // The sort column is kept per user; sorting during an edit is refused.
  TfrmOutrosImpostos d(*dm);
  EXPECT_EQ(d.ColunaOrdem(), QStringLiteral("BASE"));
  d.AbreImpostos(500, 1, true);
  d.queTGFIMN->Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { d.griImpostoTitleButtonClick(QStringLiteral("VALOR")); }),
            QStringLiteral("Não é possível ordenar a Tabela, pois está em Edição."));
}

// ---- entry adjustment ---------------------------------------------------------------------------

// Records the titles asked of the finance module.
class GeraFinGravado : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  // The failure is raised before the call is recorded, so a failed request leaves no entry in the
  // list. A successful one is kept as the note, the finance code and the provision flag, separated
  // by blanks.
  void GeraFinanceiro(qint64 nuNota, int atualFin, int, const QString& provisao) override {
    if (falha) throw Exception(QStringLiteral("falha nos títulos"));
    chamadas << QStringLiteral("%1 %2 %3").arg(nuNota).arg(atualFin).arg(provisao);
  }
  // The window gets its module from the registered factory, so the test never holds the instance.
  // Static fields let it read the calls and order a failure; SetUp resets both because they
  // survive from one test to the next.
  static inline QStringList chamadas;
  static inline bool falha = false;
};

// Confirmed purchase 700 of today: product 1 in items 1 and 3, product 2 in
// item 2, a consumption item that never counts; TOP 11 returns, TOP 12
// complements (and moves finance as a provision).
class HeaderDialogsD41cAjusteTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Motor();
    Parceiro(1);
    Produto(1);
    Produto(2);
    TOP(10, QStringLiteral("C"));
    // The return carries ATUALFIN 0 and the complement ATUALFIN 1 with TIPATUALFIN "P", so the two
    // directions of an adjustment can be told apart by whether the finance module was called.
    TOP(11, QStringLiteral("E"), {{"ATUALFIN", 0}, {"PENDENTE", "N"}});
    TOP(12, QStringLiteral("C"), {{"ATUALFIN", 1}, {"TIPATUALFIN", "P"}, {"PENDENTE", "S"}});
    Nota(700, 10, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"DTNEG", QVariant(QDate::currentDate())}});
    GeraFinGravado::chamadas.clear();
    GeraFinGravado::falha = false;
    RegistroDmGeraFin::Registra([] { return new GeraFinGravado(nullptr); });
  }
  void TearDown() override {
    // An empty registration removes the recorder, so that later tests do not get it from the
    // factory.
    RegistroDmGeraFin::Registra({});
    ResumoTest::TearDown();
  }
  // Opens the window on purchase 700 with both operation types set and the real quantity entered.
  // The items must be stored before the call, because CarregaNota reads them here. Setting the
  // text does not update the difference, so calRealExit is called as if the user had left the
  // field.
  std::unique_ptr<TfrmAjusteDeEntrada> Janela(double real) {
    auto j = std::make_unique<TfrmAjusteDeEntrada>(*dm);
    j->pesTOPDev->SetText(QStringLiteral("11"));
    j->pesTOPComp->SetText(QStringLiteral("12"));
    j->CarregaNota(700);
    j->calReal->setText(os::FormatFloat(QStringLiteral("0.0000"), real));
    j->calRealExit();
    return j;
  }
  // Reads the quantities in item order, so a list compared with the result checks both the shares
  // and their positions.
  QList<double> Quantidades(qint64 nuNota) {
    QList<double> r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :N ORDER BY SEQUENCIA")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    return r;
  }
};

TEST_P(HeaderDialogsD41cAjusteTest, DevolucaoEComplementoRepartemADiferenca) {
  Item(700, 1, 1, 500, 2);
  Item(700, 2, 2, 300, 1);
  Item(700, 3, 1, 200, 2);
  Item(700, 4, 2, 999, 1, {{"USOPROD", "D"}});
  struct Caso {
    double real, diferenca;
    int top;
    const char* tipMov;
    QList<double> qtds;  // in the new note's order: product 1's items, then product 2's
    QList<int> origens;
    bool atendida;
  };
  // The difference is the noted total less the real quantity, and its sign picks the operation:
  // 1000 - 980 = 20 is a return, 1000 - 1010 = -10 a complement. Each item gets its share of it:
  // 500 of 1000 gives 10, 200 gives 4 and 300 gives 6. Item 4 with its 999 stays out of the total.
  const Caso casos[] = {
      {980, 20, 11, "E", {10, 4, 6}, {1, 3, 2}, true},
      {1010, -10, 12, "C", {5, 2, 3}, {1, 3, 2}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.real);
    auto j = Janela(c.real);
    EXPECT_DOUBLE_EQ(j->TotalQtdNeg(), 1000);
    EXPECT_DOUBLE_EQ(j->TotalItens(), 3);
    EXPECT_DOUBLE_EQ(j->Diferenca(), c.diferenca);
    EXPECT_TRUE(j->btnGerar->isEnabled());
    EXPECT_EQ(j->edtDiferenca->palette().color(QPalette::Base), c.diferenca > 0 ? QColor(Qt::cyan) : QColor(Qt::red));
    dvtest::Foto(*j, "frmAjusteDeEntrada.png");
    // Cleared so that the list holds exactly the question and the closing message of this pass.
    ui_.script.shown.clear();
    j->btnGerarClick();
    const QStringList textos = ui_.script.Texts();
    ASSERT_EQ(textos.size(), 2) << textos.join(QLatin1Char('|')).toStdString();
    // The question names the kind of note and shows the quantity without its sign, so -10 appears
    // as 10,0000.
    EXPECT_EQ(textos[0], QStringLiteral("Confirma a Geração do Ajuste de Entrada com uma nota de %1\r\n com a quantidade de \"%2\"?")
                             .arg(c.diferenca > 0 ? QStringLiteral("Devolução de Entrada") : QStringLiteral("Complemento de Entrada"),
                                  c.diferenca > 0 ? QStringLiteral("20,0000") : QStringLiteral("10,0000")));
    const qint64 nova = j->NotaGerada();
    // The queries below need a valid note number, so the test stops here if none was created, and
    // prints the second message, which would carry the error.
    ASSERT_GT(nova, 0) << textos[1].toStdString();
    EXPECT_EQ(textos[1], QStringLiteral("Geração da nota de ajuste terminada com sucesso. Número Único: %1").arg(nova));
    EXPECT_EQ(Quantidades(nova), c.qtds);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = %1").arg(nova)).toInt(), c.top);
    EXPECT_EQ(Valor(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(nova)).toString(),
              QLatin1String(c.tipMov));
    EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(nova)).toString(),
              QStringLiteral("A"));
    for (int i = 0; i < c.qtds.size(); ++i) {
      // New items are numbered from 1, while SEQUENCIAORIG points back to the purchase's own item:
      // the second new item comes from item 3. A return records its full quantity as QTDATENDIDA,
      // a complement records 0.
      const QString w = QStringLiteral(" FROM TGFVAR WHERE NUNOTA = %1 AND SEQUENCIA = %2").arg(nova).arg(i + 1);
      EXPECT_EQ(Valor(QStringLiteral("SELECT SEQUENCIAORIG") + w).toInt(), c.origens[i]);
      EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA") + w).toDouble(), c.atendida ? c.qtds[i] : 0);
    }
    // Values follow the new quantities.
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(nova)).toDouble(),
                     c.qtds[0] * 2);
    // Back to choosing a note.
    EXPECT_FALSE(j->EmAjuste());
    EXPECT_FALSE(j->btnGerar->isEnabled());
  }
  // Only the complement's TOP moves finance, as a provision.
  ASSERT_EQ(GeraFinGravado::chamadas.size(), 1);
  EXPECT_TRUE(GeraFinGravado::chamadas[0].endsWith(QStringLiteral(" 1 S")));
}

TEST_P(HeaderDialogsD41cAjusteTest, UltimoItemLevaORestoEEntradasInvalidas) {
  // Three items of 1 make a total of 3, and a real quantity of 2 leaves 1 to share. A third is cut
  // to 0.3333 twice, and the last item takes 1 - 0.6666 = 0.3334, so the shares add up to the
  // difference exactly.
  for (int s = 1; s <= 3; ++s) Item(700, s, s == 3 ? 2 : 1, 1, 1);
  {
    auto j = Janela(2);
    j->btnGerarClick();
    ASSERT_GT(j->NotaGerada(), 0);
    EXPECT_EQ(Quantidades(j->NotaGerada()), (QList<double>{0.3333, 0.3333, 0.3334}));
  }
  // A real quantity equal to the total leaves no difference. The button is disabled, and the
  // handler refuses as well when it is called directly.
  auto j = Janela(3);
  EXPECT_FALSE(j->btnGerar->isEnabled());
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnGerarClick(); }),
            QStringLiteral("Não há diferênça para Geração do Ajuste de Entrada."));
  j->calReal->setText(QStringLiteral("-1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { j->calRealExit(); }),
            QStringLiteral("\"Peso/Quantidade Real\" não pode ser menor que zero."));
  // A "No" to the question writes nothing.
  j->calReal->setText(QStringLiteral("1"));
  j->calRealExit();
  // The scripted "No" answers the confirmation. The expected count of 2 is purchase 700 and the
  // note generated in the block above.
  ui_.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnGerarClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(), 2);
  // Clearing drops the loaded note, so applying next finds no number to look up.
  j->btnLimparClick();
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnAplicarClick(); }),
            QStringLiteral("\"Número da Nota/Pedido\" deve ser informado."));
  // An open note is no candidate.
  Nota(701, 10, QStringLiteral("C"), {{"DTNEG", QVariant(QDate::currentDate())}});
  j->pesNota->SetText(QStringLiteral("701"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { j->btnAplicarClick(); }).isEmpty());
  EXPECT_FALSE(j->EmAjuste());
}

TEST_P(HeaderDialogsD41cAjusteTest, FalhaDesfazTudo) {
  Item(700, 1, 1, 10, 1);
  Item(700, 2, 2, 10, 1);
  // A complement whose titles fail after the header, items and links were
  // written: nothing stays and the error is shown, not raised.
  GeraFinGravado::falha = true;
  // The real 25 against a total of 20 gives -5, a complement, which is the direction that calls
  // the finance module. A return would not reach the forced failure.
  auto j = Janela(25);
  ui_.script.shown.clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnGerarClick(); }), QString());
  EXPECT_EQ(ui_.script.Last().text,
            QStringLiteral("Geração da nota de ajuste foi interrompida pelo erro:\n\rfalha nos títulos"));
  EXPECT_EQ(j->NotaGerada(), 0);
  // One header, two items and no links are exactly the purchase itself, so the whole new note was
  // rolled back. The window is usable again but has to load a note anew.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")).toInt(), 0);
  EXPECT_TRUE(j->isEnabled());
  EXPECT_FALSE(j->EmAjuste());
}

// ---- delivery provisions --------------------------------------------------------------------

TEST(HeaderDialogsD41cProvisao, EstadoDoConfirmarPeloSaldo) {
  struct Caso {
    double provisionado;
    bool alguma, habilitado, vermelho;
  };
  // With 10 negotiated, confirming is allowed when there is no provision at all or when the sum is
  // exactly 10. A sum of 6 leaves a balance and 11 exceeds it, so both block it. Red starts once
  // the quantity is reached, which is why 10 is both enabled and red.
  const Caso casos[] = {{0, false, true, false}, {6, true, false, false}, {10, true, true, true}, {11, true, false, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.provisionado);
    const TEstadoConfirmar e = EstadoConfirmarProvisao(10, c.provisionado, c.alguma);
    EXPECT_EQ(e.habilitado, c.habilitado);
    EXPECT_EQ(e.vermelho, c.vermelho);
  }
}

class HeaderDialogsD41cProvisaoTest : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Produto(1, {{"CODVOL", "UN"}});
    TOP(1, QStringLiteral("P"));
    // The negotiation date is fixed, so the limits on the provision dates do not depend on the day
    // the test runs.
    Nota(800, 1, QStringLiteral("P"), {{"DTNEG", Dt(2026, 12, 1)}});
    Item(800, 1, 1, 10, 1, {{"CODVOL", "UN"}});
  }
  // Adds a provision the way the grid does. The quantity goes in as text, so it passes through the
  // unit conversion and rounding that a typed value gets, and the post then runs the row's checks.
  // Any message raised there goes up to the caller.
  void Linha(TfrmProvEntrega& d, const QDate& data, const char* qtd) {
    db::Query& q = *d.queTGFDTP;
    q.Append();
    q.FieldByName(QStringLiteral("DTPREVISTA")).SetAsDateTime(os::FromQDateTime(QDateTime(data, QTime(0, 0))));
    q.FieldByName(QStringLiteral("QTD")).SetText(QString::fromLatin1(qtd));
    q.Post();
  }
};

TEST_P(HeaderDialogsD41cProvisaoTest, ProvisoesNumeradasDatasESaldo) {
  TfrmProvEntrega d(*dm);
  d.Abre(800, 1, 1, QStringLiteral("PRODUTO 1"), QStringLiteral("UN"), QStringLiteral(" "), 10, QDate(2026, 12, 1),
         false);
  EXPECT_EQ(d.lblProduto->text(), QStringLiteral("Produto: 1 - PRODUTO 1 (1)"));
  EXPECT_EQ(d.lblQtdNeg->text(), QStringLiteral("Qtde. Neg.: 10 UN"));
  // One day before the negotiation is refused.
  db::Query& q = *d.queTGFDTP;
  q.Append();
  q.FieldByName(QStringLiteral("DTPREVISTA")).SetAsDateTime(os::EncodeDate(2026, 11, 30));
  q.FieldByName(QStringLiteral("QTD")).SetText(QStringLiteral("1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }),
            QStringLiteral("A Data de Previsão Não pode ser menor do que a Data de Negociação."));
  q.Cancel();
  // The day of the negotiation itself is accepted. 6 of the 10 units leaves a balance of 4, and a
  // partial provision can be neither confirmed nor left without a decision.
  Linha(d, QDate(2026, 12, 1), "6");
  EXPECT_FALSE(d.btnConfirmar->isEnabled());
  EXPECT_EQ(d.lblSaldo->text(), QStringLiteral("Saldo Disponível para Provisionamento: 4 UN"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.FormCloseQuery(); }),
            QStringLiteral("É preciso confirmar as informações antes de sair."));
  // The window is shown first so that its visibility can tell whether reject() was really stopped
  // by the close check.
  d.show();
  d.reject();
  EXPECT_TRUE(d.isVisible());
  d.hide();
  Linha(d, QDate(2026, 12, 20), "4");
  EXPECT_DOUBLE_EQ(d.Saldo(), 0);
  EXPECT_TRUE(d.btnConfirmar->isEnabled());
  EXPECT_EQ(d.btnConfirmar->palette().color(QPalette::ButtonText), QColor(Qt::red));
  // A zero quantity is only warned about.
  ui_.script.shown.clear();
  // The zero row is posted in spite of the warning, and it is the third of the rows counted after
  // the confirmation.
  Linha(d, QDate(2026, 12, 21), "0");
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Informe um valor maior que Zero!"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDTP")).toInt(), 0);  // cached until confirmed
  dvtest::Foto(d, "frmProvEntrega.png");
  d.btnConfirmarClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDTP WHERE NUNOTA = 800")).toInt(), 3);
  // The delivery numbers follow the order in which the rows were added: 6 is the first, 4 the
  // second and the zero row the third.
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQENTREGA FROM TGFDTP WHERE QTD = 4")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQENTREGA FROM TGFDTP WHERE QTD = 6")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SEQENTREGA FROM TGFDTP WHERE QTD = 0")).toInt(), 3);
  // Reopened: the numbers go on; an empty quantity is refused.
  TfrmProvEntrega e(*dm);
  e.Abre(800, 1, 1, QStringLiteral("PRODUTO 1"), QStringLiteral("UN"), QStringLiteral(" "), 10, QDate(2026, 12, 1),
         false);
  EXPECT_DOUBLE_EQ(e.Provisionado(), 10);
  // One more unit makes 11 against 10, so confirming is blocked again.
  Linha(e, QDate(2026, 12, 22), "1");
  EXPECT_FALSE(e.btnConfirmar->isEnabled());
  e.queTGFDTP->Edit();
  // An empty quantity is refused as soon as the text is set, without waiting for the post.
  EXPECT_EQ(dvtest::MensagemDe([&] { e.queTGFDTP->FieldByName(QStringLiteral("QTD")).SetText(QString()); }),
            QStringLiteral("Qtde. Negociada não foi informada."));
  e.queTGFDTP->Cancel();
  // Rejecting discards the cached row, which takes the sum from 11 back to the stored 10, and with
  // nothing left pending the close check raises nothing.
  e.btnRejeitarClick();
  EXPECT_DOUBLE_EQ(e.Provisionado(), 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { e.FormCloseQuery(); }), QString());
}

TEST_P(HeaderDialogsD41cProvisaoTest, EntregueOrdemEExclusao) {
  Nota(801, 1, QStringLiteral("P"), {{"DTNEG", Dt(2026, 12, 1)}, {"STATUSNOTA", "L"}});
  Item(801, 1, 1, 10, 1, {{"CODVOL", "UN"}});
  // The delivery numbers and the dates run against each other: number 1 is due on the 5th and
  // number 2, partly delivered, on the 3rd. The first row therefore shows whether the list is
  // sorted by date or by number.
  Insere(QStringLiteral("TGFDTP"), {{"NUNOTA", 801}, {"SEQUENCIA", 1}, {"SEQENTREGA", 1},
                                    {"DTPREVISTA", Dt(2026, 12, 5)}, {"QTD", 4}, {"QTDENTREGUE", 0}});
  Insere(QStringLiteral("TGFDTP"), {{"NUNOTA", 801}, {"SEQUENCIA", 1}, {"SEQENTREGA", 2},
                                    {"DTPREVISTA", Dt(2026, 12, 3)}, {"QTD", 6}, {"QTDENTREGUE", 2}});
  {
    TfrmProvEntrega d(*dm);
    d.Abre(801, 1, 1, QStringLiteral("PRODUTO 1"), QStringLiteral("UN"), QStringLiteral(" "), 10,
           QDate(2026, 12, 1), true);
    db::Query& q = *d.queTGFDTP;
    // By date: the delivered provision comes first and locks its row.
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("SEQENTREGA")).AsInteger(), 2);
    EXPECT_FALSE(d.navProvisao->isEnabled());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("QTD")).ReadOnly);
    q.Next();
    EXPECT_TRUE(d.navProvisao->isEnabled());
    // This row has delivered nothing itself, yet its deletion is refused: a delivery on another
    // provision of the same item is enough.
    EXPECT_EQ(dvtest::MensagemDe([&] { q.Delete(); }),
              QStringLiteral("Já existe Qtde. Entreque. Registro não pode ser excluido."));
    d.griProvisaoTitleClick(QStringLiteral("DTPREVISTA"));
    EXPECT_FALSE(d.OrdemCrescente());
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("SEQENTREGA")).AsInteger(), 1);
    // Sorting is refused for two separate reasons: first because the row is in edit, then, after
    // the post, because the change is still cached and not confirmed.
    q.Edit();
    EXPECT_EQ(dvtest::MensagemDe([&] { d.griProvisaoTitleClick(QStringLiteral("QTD")); }),
              QStringLiteral("É proibido reordenar enquanto em edição!"));
    q.FieldByName(QStringLiteral("QTD")).SetText(QStringLiteral("3"));
    q.Post();
    EXPECT_EQ(dvtest::MensagemDe([&] { d.griProvisaoTitleClick(QStringLiteral("QTD")); }),
              QStringLiteral("Não pode ordenar enquanto exitir(em) dado(s) pendênte(s)!"));
    // The pending quantity of 3 has to be discarded before the close check, which would otherwise
    // refuse. The sum of 10 found on reopening shows that the stored 4 was left as it was.
    d.btnRejeitarClick();
    d.FormCloseQuery();
  }
  // The sort is kept per user; without edits allowed the grid is off.
  TfrmProvEntrega d(*dm);
  d.Abre(801, 1, 1, QStringLiteral("PRODUTO 1"), QStringLiteral("UN"), QStringLiteral(" "), 10, QDate(2026, 12, 1),
         false);
  EXPECT_FALSE(d.OrdemCrescente());
  // Note 801 has STATUSNOTA "L", so the last argument of Abre decides here: the window opened with
  // true accepted edits, this one with false does not. Note 800 lacks that status and can be
  // edited with false.
  EXPECT_FALSE(d.griProvisao->isEnabled());
  EXPECT_DOUBLE_EQ(d.Provisionado(), 10);
}

// An item in boxes of 12 units: typed and shown in boxes, stored in units,
// typed quantities rounded to the product's decimals.
TEST_P(HeaderDialogsD41cProvisaoTest, UnidadeAlternativa) {
  Produto(2, {{"CODVOL", "UN"}, {"DECQTD", 1}});
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 2}, {"CODVOL", "CX"}, {"CONTROLE", " "}, {"QUANTIDADE", 12},
                                    {"DIVIDEMULTIPLICA", "M"}, {"ATIVO", "S"}});
  Item(800, 2, 2, 3, 1, {{"CODVOL", "CX"}});
  TfrmProvEntrega d(*dm);
  d.Abre(800, 2, 2, QStringLiteral("PRODUTO 2"), QStringLiteral("CX"), QStringLiteral(" "), 3, QDate(2026, 12, 1),
         false);
  // 1,04 boxes become 1 with the product's one decimal and are stored as 12 units. With the 2
  // boxes below, the sum is 3, exactly the item's quantity. Left unrounded it would be 3,04 and
  // confirming would be blocked.
  Linha(d, QDate(2026, 12, 2), "1,04");
  Linha(d, QDate(2026, 12, 3), "2");
  db::Query& q = *d.queTGFDTP;
  q.First();
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("QTD")).AsFloat(), 12);
  EXPECT_EQ(q.FieldByName(QStringLiteral("QTD")).Text(), QStringLiteral("1"));
  EXPECT_DOUBLE_EQ(d.Provisionado(), 3);
  EXPECT_TRUE(d.btnConfirmar->isEnabled());
}

TEST_P(HeaderDialogsD41cProvisaoTest, AvisoListaAComposicao) {
  Produto(2);
  Produto(3);
  // Material 3 is stored before material 2, so finding 2 first proves that the list is sorted and
  // does not follow the order of insertion.
  for (int mp : {3, 2})
    Insere(QStringLiteral("TGFICP"), {{"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 30000},
                                      {"CODMATPRIMA", mp}, {"QTDMISTURA", mp * 1.5}, {"CODVOL", "KG"}});
  // Same product and material under another VARIACAO. It must stay out of the list, which is why
  // two records are expected and not three.
  Insere(QStringLiteral("TGFICP"), {{"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                    {"CODMATPRIMA", 2}, {"QTDMISTURA", 9}, {"CODVOL", "KG"}});
  TfrmAviso a(*dm);
  TfrmAviso::ExecutaModal = [](TfrmAviso& f) {
    dvtest::Foto(f, "frmAviso.png");
    return int(ui::mrOk);
  };
  EXPECT_EQ(a.Exibe(1), ui::mrOk);
  TfrmAviso::ExecutaModal = [](TfrmAviso& f) { return f.exec(); };
  // The dataset stays open after the window returns, so its rows can still be read here. The
  // description comes from the product's own record, as TGFICP was given none.
  ASSERT_EQ(a.queComposicao->RecordCount(), 2);
  a.queComposicao->First();
  EXPECT_EQ(a.queComposicao->FieldByName(QStringLiteral("CODMATPRIMA")).AsInteger(), 2);
  EXPECT_EQ(a.queComposicao->FieldByName(QStringLiteral("DESCRPROD")).AsString(), QStringLiteral("PRODUTO 2"));
}

// A TEST_P suite needs an instantiation to run, so a new fixture class must be added to this list.
// The check of the confirm state is a plain TEST without a database and needs no entry.
DV_DB_TEST_SUITE(HeaderDialogsD41cTest);
DV_DB_TEST_SUITE(HeaderDialogsD41cProvisaoTest);
DV_DB_TEST_SUITE(HeaderDialogsD41cAjusteTest);
DV_DB_TEST_SUITE(HeaderDialogsD41cImpostosTest);

}  // namespace
