// Dual lists: the routines on two lists, the self-contained panel with its
// limit and drag and drop, the OK/Cancel dialog and the visible-columns dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QPushButton>

#include "base/forms/dualList.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// Runs the move, reorder, reconcile and drop routines on small lists and compares item order,
// selection and button state with literal expectations. Textos, Selecionados, Preenche and
// Seleciona read and write the list widgets, and Listas bundles two lists and four buttons into
// the TListasDuplas taken by the free routines. The panel and the dialogs are driven mostly by
// calling their click methods directly. Order matters inside a test: a selection is set just
// before the move that uses it, and later expectations build on the lists left by earlier moves.
QStringList Textos(const QListWidget* l) {
  QStringList r;
  for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
  return r;
}
// Walks the rows instead of asking Qt for the selected items, so the result comes in row order
// whatever order the rows were selected in.
QStringList Selecionados(const QListWidget* l) {
  QStringList r;
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->isSelected()) r << l->item(i)->text();
  return r;
}
// Stores the row number times ten beside the text, so "C" in {"A", "B", "C"} carries 20. The move
// test uses that number to see whether an item's data travelled with its text.
void Preenche(QListWidget* l, const QStringList& itens) {
  l->clear();
  for (int i = 0; i < itens.size(); ++i) {
    // Created without a list; addItem hands the ownership over, and the list deletes the item on
    // clear() or with itself.
    auto* item = new QListWidgetItem(itens.at(i));
    item->setData(Qt::UserRole, i * 10);
    l->addItem(item);
  }
}
// Replaces the previous selection. Items are matched by text, so equal texts are selected together
// and a name that is not in the list is ignored. The list needs a selection mode that allows
// several rows, or the last match alone would stay selected.
void Seleciona(QListWidget* l, const QStringList& itens) {
  l->clearSelection();
  for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(itens.contains(l->item(i)->text()));
}

struct Listas {
  // Must stay the first member: the lists and buttons below take its address as their parent while
  // they are built, and it deletes them when it goes.
  QWidget pai;
  QListWidget* origem = new QListWidget(&pai);
  QListWidget* destino = new QListWidget(&pai);
  QPushButton* b[4] = {new QPushButton(&pai), new QPushButton(&pai), new QPushButton(&pai), new QPushButton(&pai)};
  Listas() {
    origem->setSelectionMode(QAbstractItemView::ExtendedSelection);
    destino->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  // The buttons go in as b[0] to b[3], the same order in which Botoes writes its digits.
  TListasDuplas L() { return {origem, destino, b[0], b[1], b[2], b[3]}; }
  // One digit per button: "1100" means that the two include buttons are enabled and the two
  // exclude buttons are not, as expected when the destination is empty.
  QString Botoes() const {
    QString r;
    for (auto* x : b) r += x->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return r;
  }
};

TEST(ListasDuplas, MovesKeepTheValuesAndSelectTheItemAtTheFirstSelectedIndex) {
  struct Caso {
    const char* nome;
    QStringList origem, selecao;
    QStringList origemDepois, destinoDepois, selecionadoDepois;
    QString botoes;  // ">", ">>", "<", "<<" enabled
  };
  // In "two in order" the first selected row is 1; once "B" and "D" are gone row 1 holds "C",
  // which becomes selected. In "last item" row 2 no longer exists after the move, so the selection
  // falls back to the new last row, "B". With nothing selected no item moves, yet "A" ends up
  // selected.
  const Caso casos[] = {
      {"nothing selected", {"A", "B"}, {}, {"A", "B"}, {}, {"A"}, "1100"},
      {"only item", {"A"}, {"A"}, {}, {"A"}, {}, "0011"},
      {"two in order", {"A", "B", "C", "D"}, {"D", "B"}, {"A", "C"}, {"B", "D"}, {"C"}, "1111"},
      {"last item", {"A", "B", "C"}, {"C"}, {"A", "B"}, {"C"}, {"B"}, "1111"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Listas l;
    Preenche(l.origem, c.origem);
    Seleciona(l.origem, c.selecao);
    IncluiSelecionados(l.L());
    EXPECT_EQ(Textos(l.origem), c.origemDepois);
    EXPECT_EQ(Textos(l.destino), c.destinoDepois);
    EXPECT_EQ(Selecionados(l.origem), c.selecionadoDepois);
    EXPECT_EQ(l.Botoes(), c.botoes);
    // Recomputes the number from the starting row: "D" of "two in order" began at row 3 and must
    // still carry 30 in the destination.
    for (int i = 0; i < l.destino->count(); ++i)
      EXPECT_EQ(l.destino->item(i)->data(Qt::UserRole).toInt(),
                c.origem.indexOf(l.destino->item(i)->text()) * 10);
  }
}

TEST(ListasDuplas, MoveAllBackAndForth) {
  Listas l;
  Preenche(l.origem, {"A", "B"});
  Preenche(l.destino, {"Z"});
  // Appends after what is already there, so "Z" stays on top. Excluding "A" from row 1 then
  // selects "B", which takes that row. The last move appends "Z" and "B" after "A": the source
  // does not return to its first order.
  IncluiTodos(l.L());
  EXPECT_EQ(Textos(l.destino), (QStringList{"Z", "A", "B"}));
  EXPECT_EQ(l.Botoes(), QStringLiteral("0011"));
  Seleciona(l.destino, {"A"});
  ExcluiSelecionados(l.L());
  EXPECT_EQ(Textos(l.origem), QStringList{"A"});
  EXPECT_EQ(Selecionados(l.destino), QStringList{"B"});
  ExcluiTodos(l.L());
  EXPECT_EQ(Textos(l.origem), (QStringList{"A", "Z", "B"}));
  EXPECT_EQ(l.Botoes(), QStringLiteral("1100"));
}

TEST(ListasDuplas, UpAndDown) {
  struct Caso {
    const char* nome;
    bool sobe;
    QStringList selecao, depois;
  };
  // A selected row that is already at the edge holds the others back: with "A" and "C" selected,
  // up moves neither. In "down adjacent" the pair passes "C" as a block, which requires handling
  // "B" before "A"; the other way round the two would just swap with each other.
  const Caso casos[] = {
      {"up two", true, {"B", "D"}, {"B", "A", "D", "C"}},
      {"up with the first selected", true, {"A", "C"}, {"A", "B", "C", "D"}},
      {"down two", false, {"A", "C"}, {"B", "A", "D", "C"}},
      {"down with the last selected", false, {"B", "D"}, {"A", "B", "C", "D"}},
      {"down adjacent", false, {"A", "B"}, {"C", "A", "B", "D"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QListWidget l;
    l.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Preenche(&l, {"A", "B", "C", "D"});
    Seleciona(&l, c.selecao);
    if (c.sobe) SobeSelecionados(&l);
    else DesceSelecionados(&l);
    EXPECT_EQ(Textos(&l), c.depois);
    // The moved rows stay selected, so that pressing the button again carries the same rows
    // further.
    EXPECT_EQ(Selecionados(&l).size(), c.selecao.size());
  }
  QListWidget vazia;
  SobeSelecionados(&vazia);
  DesceSelecionados(&vazia);
}

TEST(ListasDuplas, StoredChoiceReconciledWithWhatIsAvailable) {
  QStringList disp{"Cliente", "Valor", "Data"};
  // Names are matched without regard to case and keep the stored spelling and order: "VALOR" and
  // "data" stay as written, while "Sumido" is dropped because it is not available. Each match also
  // leaves the available list.
  QStringList esc{"VALOR", "Sumido", "data"};
  SeparaEscolhidos(disp, esc);
  EXPECT_EQ(disp, QStringList{"Cliente"});
  EXPECT_EQ(esc, (QStringList{"VALOR", "data"}));

  QListWidget d, e;
  Preenche(&d, {"Cliente", "Valor", "Data"});
  Preenche(&e, {"Sumido", "valor"});
  SeparaEscolhidosDaLista(&d, &e);
  EXPECT_EQ(Textos(&d), (QStringList{"Cliente", "Data"}));
  EXPECT_EQ(Textos(&e), QStringList{"valor"});
}

TEST(OrigemDestino, LimitRefusesOnlyTheSingleMove) {
  TOrigemDestino p;
  EXPECT_EQ(p.DisponiveisCaption(), QStringLiteral("Campos &Disponíveis:"));
  EXPECT_EQ(p.EscolhidosCaption(), QStringLiteral("Campos &Escolhidos:"));
  EXPECT_TRUE(p.DisponiveisSorted());
  EXPECT_FALSE(p.EscolhidosSorted());
  p.EscolhidosMax = 3;
  p.SetDisponiveis({"E", "D", "C", "B", "A"});
  EXPECT_EQ(p.Disponiveis(), (QStringList{"A", "B", "C", "D", "E"}));
  // Two of the three places are taken, so one single move fits and the next would be the fourth.
  // The refused move leaves the chosen list at three; ">>" then adds the four remaining items,
  // giving seven.
  p.SetEscolhidos({"X", "Y"});
  Seleciona(p.lstDisponiveis, {"A"});
  p.IncluiClick();
  EXPECT_EQ(p.Escolhidos(), (QStringList{"X", "Y", "A"}));
  EXPECT_EQ(Selecionados(p.lstEscolhidos), QStringList{"A"});
  Seleciona(p.lstDisponiveis, {"B"});
  EXPECT_EQ(MensagemDe([&] { p.IncluiClick(); }), QStringLiteral("Não é permitido a escolha de mais de 3"));
  EXPECT_EQ(p.Escolhidos().size(), 3);
  p.IncluiTodosClick();  // ">>" knows no limit
  EXPECT_EQ(p.Escolhidos().size(), 7);
  EXPECT_EQ(Selecionados(p.lstEscolhidos), QStringList{"X"});
  EXPECT_FALSE(p.btnInclui->isEnabled());
  EXPECT_TRUE(p.btnExcluiTodos->isEnabled());
}

TEST(OrigemDestino, ChangedFlagAndItsNotice) {
  TOrigemDestino p;
  int avisos = 0;
  p.OnChange = [&](TOrigemDestino&) { ++avisos; };
  EXPECT_FALSE(p.Alterado());
  p.SetAlterado(true);
  // The repeated call counts too: the notice follows each call with true, not a change of the
  // flag.
  p.SetAlterado(true);
  EXPECT_EQ(avisos, 2);
  // Loading the list clears the flag without a notice, so avisos stays at 2.
  p.SetEscolhidos({"A"});
  EXPECT_FALSE(p.Alterado());
  EXPECT_EQ(avisos, 2);
  p.SetDisponiveis({"B", "C"});
  p.lstEscolhidos->item(0)->setSelected(true);
  p.ExcluiClick();
  EXPECT_TRUE(p.Alterado());
  EXPECT_EQ(avisos, 3);
  EXPECT_EQ(p.Disponiveis(), (QStringList{"A", "B", "C"}));
  EXPECT_FALSE(p.btnExclui->isEnabled());
  p.SetEscolhidos({"P", "Q", "R"});
  Seleciona(p.lstEscolhidos, {"R"});
  p.SobeClick();
  EXPECT_EQ(p.Escolhidos(), (QStringList{"P", "R", "Q"}));
  EXPECT_EQ(Selecionados(p.lstEscolhidos), QStringList{"R"});
  EXPECT_EQ(avisos, 4);
}

TEST(OrigemDestino, DropOnTheSameOrTheOtherList) {
  TOrigemDestino p;
  p.SetEscolhidos({"A", "B", "C", "D", "E"});
  Seleciona(p.lstEscolhidos, {"D", "E"});
  // "D" and "E" leave rows 3 and 4 and go in at row 1 in their own order, ahead of "B".
  p.SoltaItens(p.lstEscolhidos, p.lstEscolhidos, 1);
  EXPECT_EQ(p.Escolhidos(), (QStringList{"A", "D", "E", "B", "C"}));
  // A downward drop needs its target corrected: "B" is at row 3, but moves up to row 2 once "A"
  // leaves row 0, so "A" is inserted at 2.
  Seleciona(p.lstEscolhidos, {"A"});
  p.SoltaItens(p.lstEscolhidos, p.lstEscolhidos, 3);  // A lands above B's old row
  EXPECT_EQ(p.Escolhidos(), (QStringList{"D", "E", "A", "B", "C"}));
  EXPECT_TRUE(p.Alterado());

  // Turned off before the drop, since a sorted list would place the items by text and hide the
  // effect of the drop row.
  p.SetDisponiveisSorted(false);
  p.SetDisponiveis({"X", "Y"});
  Seleciona(p.lstEscolhidos, {"B", "D"});
  // The order of the rows counts, not the order of the names given to Seleciona: "D" is at row 0
  // and "B" at row 3, so "D" arrives first.
  p.SoltaItens(p.lstEscolhidos, p.lstDisponiveis, 1);
  EXPECT_EQ(p.Disponiveis(), (QStringList{"X", "D", "B", "Y"}));
  EXPECT_EQ(Selecionados(p.lstDisponiveis), (QStringList{"D", "B"}));
  EXPECT_EQ(p.Escolhidos(), (QStringList{"E", "A", "C"}));
  Seleciona(p.lstDisponiveis, {"X"});
  p.SoltaItens(p.lstDisponiveis, p.lstEscolhidos, -1);  // below the last item: at the last row
  EXPECT_EQ(p.Escolhidos(), (QStringList{"E", "A", "X", "C"}));
}

class DualListDialogo : public DmTSITest {};

TEST_P(DualListDialogo, MovesAndButtons) {
  TfTovDualList d;
  EXPECT_EQ(d.HelpContext, 40);
  EXPECT_TRUE(d.windowTitle().isEmpty());
  EXPECT_FALSE(d.ExcludeBtn->isEnabled());
  EXPECT_FALSE(d.ExAllBtn->isEnabled());
  // Without sorting, the destination shows the order of arrival, which the checks below depend on.
  d.DstList->setSortingEnabled(false);
  Preenche(d.SrcList, {"A", "B", "C", "D"});
  Seleciona(d.SrcList, {"B", "D"});
  EXPECT_EQ(d.GetFirstSelection(d.SrcList), 1);
  d.IncludeBtnClick();
  // Taken from the bottom up: they arrive in reverse order.
  EXPECT_EQ(Textos(d.DstList), (QStringList{"D", "B"}));
  EXPECT_EQ(Selecionados(d.SrcList), QStringList{"C"});
  EXPECT_TRUE(d.ExcludeBtn->isEnabled());
  d.SrcList->clearSelection();
  EXPECT_EQ(d.GetFirstSelection(d.SrcList), -1);
  d.IncAllBtnClick();
  EXPECT_EQ(Textos(d.DstList), (QStringList{"D", "B", "A", "C"}));
  EXPECT_FALSE(d.IncludeBtn->isEnabled());
  d.ExAllBtnClick();
  // The source list sorts what it gets back: the destination held D, B, A, C.
  EXPECT_EQ(Textos(d.SrcList), (QStringList{"A", "B", "C", "D"}));
  EXPECT_FALSE(d.ExAllBtn->isEnabled());
  d.btnOK->click();
  EXPECT_EQ(d.result(), ui::mrOk);
}

TEST_P(DualListDialogo, VisibleColumnsOnlyForTags089) {
  db::MemoryTable t;
  t.FieldDefs = {{"NOME", db::FieldType::String, 30}, {"VALOR", db::FieldType::Float},
                 {"OBS", db::FieldType::String, 10}, {"CHAVE", db::FieldType::Integer},
                 {"DATA", db::FieldType::Date}};
  t.Open();
  t.FieldByName("NOME").DisplayLabel = QStringLiteral("Nome");
  t.FieldByName("OBS").Visible = false;
  t.FieldByName("DATA").Visible = false;
  // NOME has no entry and counts as tag 0. It is listed together with tags 8 and 9, while CHAVE
  // and DATA appear in neither list.
  const QHash<QString, int> tags{{"VALOR", 8}, {"OBS", 9}, {"CHAVE", 3}, {"DATA", 5}};

  TfilCamposVisiveis d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Campos dos Itens"));
  EXPECT_EQ(d.SrcLabel->text(), QStringLiteral("&Visíveis"));
  EXPECT_EQ(d.DstLabel->text(), QStringLiteral("&Invisíveis"));
  EXPECT_TRUE(d.btnHelp->isHidden());
  d.PreencheCampos(t, tags);
  EXPECT_EQ(Textos(d.SrcList), (QStringList{"Nome", "VALOR"}));
  EXPECT_EQ(Textos(d.DstList), QStringList{"OBS"});

  // Everything hidden: refused, the dialog stays open and nothing changes.
  d.IncAllBtnClick();
  d.btnOKClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Coloque pelo menos um campo Visível!"));
  EXPECT_EQ(d.result(), 0);
  EXPECT_TRUE(t.FieldByName("NOME").Visible);

  // The invisible list now holds the three listed fields. Two are brought back, so VALOR alone is
  // hidden on OK.
  Seleciona(d.DstList, {"OBS", "Nome"});
  d.ExcludeBtnClick();
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  EXPECT_TRUE(t.FieldByName("NOME").Visible);
  EXPECT_TRUE(t.FieldByName("OBS").Visible);
  EXPECT_FALSE(t.FieldByName("VALOR").Visible);
  // Tags other than 0, 8 and 9 keep their visibility.
  EXPECT_TRUE(t.FieldByName("CHAVE").Visible);
  EXPECT_FALSE(t.FieldByName("DATA").Visible);
}

TEST_P(DualListDialogo, CancelChangesNothing) {
  db::MemoryTable t;
  t.FieldDefs = {{"A", db::FieldType::String, 5}, {"B", db::FieldType::String, 5}};
  t.Open();
  TfilCamposVisiveis d;
  // Must be queued before the dialog opens, because the call below blocks until it closes. The
  // timer fires inside the dialog's own event loop, where it is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* j = qobject_cast<TfilCamposVisiveis*>(QApplication::activeModalWidget());
    ASSERT_NE(j, nullptr);
    j->IncAllBtnClick();
    Seleciona(j->DstList, {"A"});
    j->ExcludeBtnClick();
    j->btnCancela->click();
  });
  // "B" was still in the invisible list when the dialog was cancelled, so its untouched visibility
  // shows that the lists are applied on OK alone.
  EXPECT_FALSE(d.EscolheCamposVisiveis(t));
  EXPECT_TRUE(t.FieldByName("B").Visible);
}

DV_DB_TEST_SUITE(DualListDialogo);

}  // namespace
