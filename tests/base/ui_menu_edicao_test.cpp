// The edit menu: its items, the enabling table over the dataset's state and
// the rights, the delete confirmation, search and layout through the
// window's buttons, and the clipboard items on the focused control.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/componentes/PesqEdit.h"
#include "base/menuEdicao.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"

namespace {

// Fixture with a window holding the menu, a table with one integer column, and scripted answers
// for the dialogs. The table starts closed and unbound, so each test chooses when to bind it and
// can check the menu before that. The menu is created with the window as its parent, so m is not
// deleted here.
class MenuEdicao : public ::testing::Test {
 protected:
  void SetUp() override {
    janela.setObjectName(QStringLiteral("frmTeste"));
    auto* l = new QVBoxLayout(&janela);
    m = new TMenuEdicao(&janela);
    l->setMenuBar(m);
    t.FieldDefs = {{QStringLiteral("COD"), db::FieldType::Integer, 0, false}};
  }
  // Appends rows with COD from 1 to n and goes back to the first, since the navigation flags the
  // tests expect depend on the current row.
  void Linhas(int n) {
    t.Open();
    for (int i = 1; i <= n; ++i) {
      t.Append();
      t.FieldByName("COD").SetAsInteger(i);
      t.Post();
    }
    t.First();
  }
  // Enabled items, as "IAE OC  <>" style flags: Incluir Alterar Excluir Ok
  // Cancelar, Início Anterior Próximo Fim.
  QString Estado() {
    // The blank sits at index 5, so left(5) gives the record actions alone, for checks that leave
    // navigation out.
    QString s;
    for (QAction* a : {m->actIncluir, m->actAlterar, m->actExcluir, m->actOk, m->actCancelar})
      s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    s += QLatin1Char(' ');
    for (QAction* a : {m->actInicio, m->actAnterior, m->actProximo, m->actFim})
      s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
  }
  QWidget janela;
  TMenuEdicao* m = nullptr;
  db::MemoryTable t;
  // Answers are queued with Push, and the dialogs asked are kept in shown, so a test can also
  // check that no question came up.
  ui::ScopedScript script;
};

TEST_F(MenuEdicao, ItensAtalhosEOrdem) {
  // An empty text stands for a separator, which has neither text nor shortcut to compare.
  const struct {
    const char* texto;
    QKeySequence atalho;
  } itens[] = {{"Recor&tar", Qt::CTRL | Qt::Key_X},
               {"&Copiar", Qt::CTRL | Qt::Key_C},
               {"Co&lar", Qt::CTRL | Qt::Key_V},
               {"", {}},
               {"&Incluir", Qt::Key_Insert},
               {"&Excluir", Qt::CTRL | Qt::Key_Delete},
               {"&Alterar", Qt::CTRL | Qt::Key_E},
               {"&Ok", Qt::CTRL | Qt::Key_Return},
               {"Ca&ncelar", Qt::CTRL | Qt::Key_N},
               {"", {}},
               {"Início &da tabela", Qt::CTRL | Qt::Key_Home},
               {"&Registro anterior", Qt::CTRL | Qt::Key_Up},
               {"&Próximo registro", Qt::CTRL | Qt::Key_Down},
               {"&Fim da tabela", Qt::CTRL | Qt::Key_End},
               {"", {}},
               {"&Atualizar tabelas", Qt::Key_F5},
               {"", {}},
               {"Locali&zar...", Qt::CTRL | Qt::Key_L},
               {"Layo&ut", Qt::CTRL | Qt::Key_A}};
  EXPECT_EQ(m->mnuEditar->title(), QStringLiteral("&Editar"));
  const QList<QAction*> acoes = m->mnuEditar->actions();
  // This has to stop the test on a mismatch, because the loop below uses the action's index to
  // read itens and would run past its end.
  ASSERT_EQ(acoes.size(), static_cast<int>(std::size(itens)));
  for (int i = 0; i < acoes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(acoes[i]->isSeparator(), QString::fromUtf8(itens[i].texto).isEmpty());
    if (acoes[i]->isSeparator()) continue;
    EXPECT_EQ(acoes[i]->text(), QString::fromUtf8(itens[i].texto));
    EXPECT_EQ(acoes[i]->shortcut(), itens[i].atalho);
  }
  // "Atualizar tabelas" stays disabled whatever the dataset does.
  Linhas(2);
  m->SetDataSource(&t);
  EXPECT_FALSE(m->actAtualizar->isEnabled());
}

TEST_F(MenuEdicao, HabilitacaoPeloEstadoEDireitos) {
  EXPECT_FALSE(m->mnuEditar->isEnabled());  // nothing bound
  m->SetDataSource(&t);
  EXPECT_FALSE(m->mnuEditar->isEnabled());  // closed
  m->Incluir();                             // nothing on a closed dataset
  EXPECT_FALSE(t.Active());

  t.Open();  // empty
  EXPECT_TRUE(m->mnuEditar->isEnabled());
  // With no row to change, delete or move to, only Incluir is on, and it goes off with the right
  // to insert.
  EXPECT_EQ(Estado(), QStringLiteral("10000 0000"));
  m->SetPodeIncluir(false);
  EXPECT_EQ(Estado(), QStringLiteral("00000 0000"));
  m->SetPodeIncluir(true);
  m->Excluir();  // empty: nothing asked
  EXPECT_TRUE(script.script.shown.empty());

  // Inserting into the empty dataset, then three rows.
  m->Incluir();
  EXPECT_EQ(Estado().left(5), QStringLiteral("10011"));
  m->Cancelar();
  t.Close();
  Linhas(3);
  // The table was bound before these rows existed, and the menu follows without being bound again.
  // On the first of three rows only the forward moves are on; the second row turns on all four,
  // and the last only the backward ones.
  EXPECT_EQ(Estado(), QStringLiteral("11100 0011"));
  m->Proximo();
  EXPECT_EQ(Estado(), QStringLiteral("11100 1111"));
  m->Fim();
  EXPECT_EQ(Estado(), QStringLiteral("11100 1100"));
  m->Inicio();
  EXPECT_EQ(Estado(), QStringLiteral("11100 0011"));

  // Editing: Ok and Cancel, and Include while insertion is allowed.
  m->Alterar();
  EXPECT_EQ(t.State(), db::DataSetState::Edit);
  EXPECT_EQ(Estado().left(5), QStringLiteral("10011"));
  // Withdrawing the right to insert in the middle of an edit leaves Ok and Cancelar on, so the
  // edit can still be finished.
  m->SetPodeIncluir(false);
  EXPECT_EQ(Estado().left(5), QStringLiteral("00011"));
  t.FieldByName("COD").SetAsInteger(10);
  m->Ok();
  EXPECT_EQ(t.State(), db::DataSetState::Browse);
  EXPECT_EQ(t.FieldByName("COD").AsInteger(), 10);
  // Back in browse, Alterar and Excluir return, but Incluir stays off because its right was
  // withdrawn during the edit.
  EXPECT_EQ(Estado().left(5), QStringLiteral("01100"));

  // Rights act at once.
  m->SetPodeExcluir(false);
  EXPECT_EQ(Estado().left(5), QStringLiteral("01000"));
  m->SetPodeAlterar(false);
  EXPECT_EQ(Estado().left(5), QStringLiteral("00000"));

  // Closing disables the whole menu again.
  t.Close();
  EXPECT_FALSE(m->mnuEditar->isEnabled());
}

TEST_F(MenuEdicao, ExcluirPerguntaAntes) {
  Linhas(2);
  m->SetDataSource(&t);
  // The answer must be queued before the trigger, since the question is asked while the action
  // runs. After No both rows remain; after Yes the row with COD 1 goes and the next one becomes
  // current.
  script.script.Push(ui::mrNo);
  m->actExcluir->trigger();
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Exclui o registro?"));
  EXPECT_EQ(t.RecordCount(), 2);
  script.script.Push(ui::mrYes);
  m->actExcluir->trigger();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("COD").AsInteger(), 2);
}

// Counts the requests to open the search in place of opening it, so the test can tell whether the
// menu went to the field or to the button.
class PesquisaContada : public TPesqDBEdit {
 public:
  using TPesqDBEdit::TPesqDBEdit;
  void AbrePesquisa() override { ++aberturas; }
  int aberturas = 0;
};

TEST_F(MenuEdicao, LocalizarELayoutPelosBotoesDaJanela) {
  // Without buttons: search does nothing, layout disables itself.
  m->Localizar();
  EXPECT_TRUE(m->actLocalizar->isEnabled());
  m->Layout();
  EXPECT_FALSE(m->actLayout->isEnabled());

  auto* pesquisa = new QPushButton(&janela);
  // The menu finds the buttons by object name, so these names must match exactly. They are created
  // after the menu, which shows that the lookup is not done once at construction.
  pesquisa->setObjectName(QStringLiteral("btnPesquisa"));
  auto* layout = new QPushButton(&janela);
  layout->setObjectName(QStringLiteral("btnLayout"));
  int pesquisas = 0, layouts = 0;
  QObject::connect(pesquisa, &QPushButton::clicked, [&] { ++pesquisas; });
  QObject::connect(layout, &QPushButton::clicked, [&] { ++layouts; });
  m->actLocalizar->trigger();
  // The earlier Layout call disabled this action, and triggering a disabled QAction does nothing,
  // so it is turned on again first.
  m->actLayout->setEnabled(true);
  m->actLayout->trigger();
  EXPECT_EQ(pesquisas, 1);
  EXPECT_EQ(layouts, 1);
  pesquisa->setEnabled(false);
  layout->setEnabled(false);
  // The methods are called directly so that they run whatever the state of their actions. A
  // disabled button is not clicked and its action goes off, whereas with no button at all
  // Localizar left its action on.
  m->Localizar();
  m->Layout();
  EXPECT_EQ(pesquisas, 1);
  EXPECT_EQ(layouts, 1);
  EXPECT_FALSE(m->actLocalizar->isEnabled());
  EXPECT_FALSE(m->actLayout->isEnabled());

  // A search edit takes over from the button, while it is enabled.
  PesquisaContada campo(&janela);
  // Setting the field turns the search action back on. The button is then enabled too, so its
  // count staying at 1 shows that the field comes first.
  m->SetCampoPesquisa(&campo);
  EXPECT_TRUE(m->actLocalizar->isEnabled());
  pesquisa->setEnabled(true);
  m->actLocalizar->trigger();
  EXPECT_EQ(campo.aberturas, 1);
  EXPECT_EQ(pesquisas, 1);
  campo.setEnabled(false);
  m->Localizar();
  EXPECT_EQ(campo.aberturas, 1);
  // Clearing the field leaves the action off even though btnPesquisa is enabled. It also takes
  // campo out of the menu before this local object is destroyed.
  m->SetCampoPesquisa(nullptr);
  EXPECT_FALSE(m->actLocalizar->isEnabled());
}

TEST_F(MenuEdicao, AreaDeTransferenciaNoControleComFoco) {
  auto* edit = new QLineEdit(QStringLiteral("abcdef"), &janela);
  auto* botao = new QPushButton(QStringLiteral("b"), &janela);
  janela.layout()->addWidget(edit);
  janela.layout()->addWidget(botao);
  // The window is shown so that its controls can take the focus. The clipboard is shared by the
  // whole application, so it is emptied to give Colar a known start.
  janela.show();
  QApplication::clipboard()->clear();

  edit->setFocus();
  edit->deselect();
  // The states are refreshed by this call, so it is repeated after each change of selection,
  // clipboard or focus before they are checked.
  m->AtualizaAreaTransferencia();
  EXPECT_FALSE(m->actRecortar->isEnabled());
  EXPECT_FALSE(m->actCopiar->isEnabled());
  EXPECT_FALSE(m->actColar->isEnabled());

  edit->setSelection(0, 3);
  m->AtualizaAreaTransferencia();
  EXPECT_TRUE(m->actRecortar->isEnabled());
  EXPECT_TRUE(m->actCopiar->isEnabled());
  m->actRecortar->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("def"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
  m->AtualizaAreaTransferencia();
  EXPECT_TRUE(m->actColar->isEnabled());
  // The cursor goes to the end of "def", so pasting "abc" there gives "defabc".
  edit->setCursorPosition(3);
  m->actColar->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("defabc"));

  // A button takes no clipboard: cut and copy off, paste as it was.
  botao->setFocus();
  m->AtualizaAreaTransferencia();
  EXPECT_FALSE(m->actRecortar->isEnabled());
  EXPECT_FALSE(m->actCopiar->isEnabled());
  EXPECT_TRUE(m->actColar->isEnabled());
  m->actColar->trigger();  // nothing to paste into
  EXPECT_EQ(edit->text(), QStringLiteral("defabc"));
}

}  // namespace
