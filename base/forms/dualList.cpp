/*
 * Moves items between an available and a chosen QListWidget, through free routines, an embeddable
 * panel and an OK/Cancel dialog. The same QListWidgetItem objects pass from one list to the other,
 * so an attached value travels with its text and ownership follows the list. A move of selected
 * items notes the first selected row, transfers the items, reselects near that row and refreshes
 * the buttons from the item counts. The field dialog builds on the generic one, keeps field
 * addresses in its items and writes visibility back only on OK.
 */
#include "base/forms/dualList.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"

namespace {

void HabilitaDL(QPushButton* b, bool v) {
  if (b) b->setEnabled(v);
}

// The selected rows of a list, top to bottom.
std::vector<int> LinhasSelecionadasDL(const QListWidget* lista) {
  std::vector<int> r;
  for (int i = 0; i < lista->count(); ++i)
    if (lista->item(i)->isSelected()) r.push_back(i);
  return r;
}

int PrimeiraSelecionadaDL(const QListWidget* lista) {
  for (int i = 0; i < lista->count(); ++i)
    if (lista->item(i)->isSelected()) return i;
  return -1;
}

// Selects only the item at the index, clamped to the list (-1 becomes 0).
void SelecionaIndiceDL(QListWidget* lista, int indice) {
  // std::clamp needs a lower bound that is not above the upper one; an empty list would give 0 and
  // -1.
  if (lista->count() == 0) return;
  indice = std::clamp(indice, 0, lista->count() - 1);
  lista->clearSelection();
  lista->setCurrentRow(indice, QItemSelectionModel::ClearAndSelect);
}

// Takes the selected items out of `origem`, top to bottom.
QList<QListWidgetItem*> TiraSelecionadosDL(QListWidget* origem) {
  QList<QListWidgetItem*> itens;
  const auto linhas = LinhasSelecionadasDL(origem);
  // Taking from the bottom up keeps the remaining row numbers valid, and prepend restores the
  // top-to-bottom order. With rows 1 and 3 selected, row 3 goes first and row 1 is still row 1;
  // going downwards, old row 3 would have become row 2. takeItem also gives up ownership, so the
  // caller must put each item in a list.
  for (auto it = linhas.rbegin(); it != linhas.rend(); ++it) itens.prepend(origem->takeItem(*it));
  return itens;
}

void FocaDL(QListWidget* lista) {
  Ignora("listas duplas", "a lista pode não aceitar o foco (janela oculta)", [&] { lista->setFocus(); });
}

// The index is read before the items leave, because the selection leaves with them. With rows 1
// and 2 of four selected, indice is 1 and two items remain, so the former row 3 is selected, now
// at row 1.
void MoveSelecaoDL(QListWidget* origem, QListWidget* destino) {
  const int indice = PrimeiraSelecionadaDL(origem);
  for (QListWidgetItem* item : TiraSelecionadosDL(origem)) destino->addItem(item);
  FocaDL(origem);
  SelecionaIndiceDL(origem, indice);
}

void MoveTudoDL(QListWidget* origem, QListWidget* destino) {
  while (origem->count() > 0) destino->addItem(origem->takeItem(0));
}

QListWidgetItem* NovoItemDL(const QString& texto, const QVariant& valor) {
  auto* item = new QListWidgetItem(texto);
  if (valor.isValid()) item->setData(Qt::UserRole, valor);
  return item;
}

void PreencheListaDL(QListWidget* lista, const QStringList& itens, const QVariantList& valores) {
  lista->clear();
  // valores may be shorter than itens: with three texts and one value, the last two items get an
  // invalid QVariant, and NovoItemDL attaches nothing to them.
  for (int i = 0; i < itens.size(); ++i) lista->addItem(NovoItemDL(itens.at(i), i < valores.size() ? valores.at(i) : QVariant()));
}

QStringList TextosDaDL(const QListWidget* lista) {
  QStringList r;
  for (int i = 0; i < lista->count(); ++i) r << lista->item(i)->text();
  return r;
}

QPushButton* BotaoDL(QWidget* pai, const char* nome, const QString& texto, bool simbolo = false) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QLatin1String(nome));
  b->setFixedSize(29, 24);
  // The arrows are plain characters of the system's fonts; a symbol font
  // lays its own glyphs over those code points and shows nothing.
  QFont f = simbolo ? b->font() : QFont(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(13);
  f.setBold(true);
  b->setFont(f);
  QPalette p = b->palette();
  p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  b->setPalette(p);
  return b;
}

QListWidget* ListaDL(QWidget* pai, const char* nome, bool ordenada) {
  auto* l = new QListWidget(pai);
  l->setObjectName(QLatin1String(nome));
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->setSortingEnabled(ordenada);
  return l;
}

}  // namespace

// ---- routines -----------------------------------------------------------------------

void AtualizaBotoesListas(const TListasDuplas& l) {
  // Only the item counts decide, not the selection, so this has to run after items move across or
  // a list is refilled.
  const bool temOrigem = l.Origem->count() > 0;
  const bool temDestino = l.Destino->count() > 0;
  HabilitaDL(l.Inclui, temOrigem);
  HabilitaDL(l.IncluiTodos, temOrigem);
  HabilitaDL(l.Exclui, temDestino);
  HabilitaDL(l.ExcluiTodos, temDestino);
}

void IncluiSelecionados(const TListasDuplas& l) {
  MoveSelecaoDL(l.Origem, l.Destino);
  AtualizaBotoesListas(l);
}

void ExcluiSelecionados(const TListasDuplas& l) {
  MoveSelecaoDL(l.Destino, l.Origem);
  AtualizaBotoesListas(l);
}

void IncluiTodos(const TListasDuplas& l) {
  MoveTudoDL(l.Origem, l.Destino);
  l.Origem->clearSelection();
  AtualizaBotoesListas(l);
}

void ExcluiTodos(const TListasDuplas& l) {
  MoveTudoDL(l.Destino, l.Origem);
  l.Destino->clearSelection();
  AtualizaBotoesListas(l);
}

// Works from the top down so that a selected block moves as one: in A, B, C with B and C selected,
// B goes to row 0 (B, A, C), then C to row 1 (B, C, A). takeItem drops the selection, so it is set
// again for the next click. The list must be unsorted, because a sorting QListWidget picks the row
// of an inserted item itself.
void SobeSelecionados(QListWidget* lista) {
  if (lista->count() == 0 || lista->item(0)->isSelected()) return;
  for (int i = 1; i < lista->count(); ++i) {
    if (!lista->item(i)->isSelected()) continue;
    QListWidgetItem* item = lista->takeItem(i);
    lista->insertItem(i - 1, item);
    item->setSelected(true);
  }
}

void DesceSelecionados(QListWidget* lista) {
  const int n = lista->count();
  if (n == 0 || lista->item(n - 1)->isSelected()) return;
  // Bottom up, the mirror of SobeSelecionados: in A, B, C with A and B selected, B goes to row 2
  // (A, C, B), then A to row 1 (C, A, B). From the top down, A would be met again at row 1 and
  // carried on to the end.
  for (int i = n - 2; i >= 0; --i) {
    if (!lista->item(i)->isSelected()) continue;
    QListWidgetItem* item = lista->takeItem(i);
    lista->insertItem(i + 1, item);
    item->setSelected(true);
  }
}

// Walks from the bottom so that a removal does not shift rows still to be visited. Each match uses
// up one available entry: with A, B available and a, x, A chosen, the lower A takes A out of the
// available list, then x and a find nothing and leave, so A stays chosen and B available. Items
// are deleted here because takeItem only detaches them.
void SeparaEscolhidosDaLista(QListWidget* disponiveis, QListWidget* escolhidos) {
  for (int i = escolhidos->count() - 1; i >= 0; --i) {
    const QString texto = escolhidos->item(i)->text();
    int achado = -1;
    for (int j = 0; j < disponiveis->count() && achado < 0; ++j)
      if (disponiveis->item(j)->text().compare(texto, Qt::CaseInsensitive) == 0) achado = j;
    if (achado < 0) delete escolhidos->takeItem(i);
    else delete disponiveis->takeItem(achado);
  }
}

// Same matching as SeparaEscolhidosDaLista, also for duplicates, but on plain text lists, where
// removeAt is enough.
void SeparaEscolhidos(QStringList& disponiveis, QStringList& escolhidos) {
  for (qsizetype i = escolhidos.size() - 1; i >= 0; --i) {
    qsizetype achado = -1;
    for (qsizetype j = 0; j < disponiveis.size() && achado < 0; ++j)
      if (disponiveis.at(j).compare(escolhidos.at(i), Qt::CaseInsensitive) == 0) achado = j;
    if (achado < 0) escolhidos.removeAt(i);
    else disponiveis.removeAt(achado);
  }
}

// ---- TOrigemDestino -------------------------------------------------------------------

TOrigemDestino::TOrigemDestino(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("OrigemDestino"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splDivisao = new QSplitter(Qt::Horizontal, this);
  splDivisao->setObjectName(QStringLiteral("splDivisao"));
  splDivisao->setHandleWidth(3);
  layout->addWidget(splDivisao);

  // Left: the available items.
  auto* esquerda = new QWidget(splDivisao);
  auto* le = new QVBoxLayout(esquerda);
  le->setContentsMargins(4, 4, 4, 4);
  lblDisponiveis = new QLabel(QStringLiteral("Campos &Disponíveis:"), esquerda);
  lblDisponiveis->setObjectName(QStringLiteral("lblDisponiveis"));
  // This list sorts itself, so items moved back fall into place; the chosen list is created
  // unsorted because the arrows and drops set its order.
  lstDisponiveis = ListaDL(esquerda, "lstDisponiveis", true);
  lblDisponiveis->setBuddy(lstDisponiveis);
  le->addWidget(lblDisponiveis);
  le->addWidget(lstDisponiveis);

  // Right: the button column, a separator and the chosen items.
  auto* direita = new QWidget(splDivisao);
  direita->setMinimumWidth(297);
  auto* ld = new QHBoxLayout(direita);
  ld->setContentsMargins(0, 0, 0, 0);
  ld->setSpacing(0);
  auto* colunaBotoes = new QWidget(direita);
  colunaBotoes->setFixedWidth(40);
  btnInclui = BotaoDL(colunaBotoes, "btnInclui", QStringLiteral(">"));
  btnIncluiTodos = BotaoDL(colunaBotoes, "btnIncluiTodos", QStringLiteral(">>"));
  btnExclui = BotaoDL(colunaBotoes, "btnExclui", QStringLiteral("<"));
  btnExcluiTodos = BotaoDL(colunaBotoes, "btnExcluiTodos", QStringLiteral("<<"));
  btnInclui->move(6, 37);
  btnIncluiTodos->move(6, 67);
  btnExclui->move(6, 97);
  btnExcluiTodos->move(6, 127);
  ld->addWidget(colunaBotoes);
  auto* separador = new QFrame(direita);
  separador->setFrameShape(QFrame::VLine);
  separador->setFrameShadow(QFrame::Sunken);
  separador->setFixedWidth(3);
  ld->addWidget(separador);
  auto* painel = new QWidget(direita);
  auto* lp = new QVBoxLayout(painel);
  lp->setContentsMargins(4, 4, 4, 4);
  lblEscolhidos = new QLabel(QStringLiteral("Campos &Escolhidos:"), painel);
  lblEscolhidos->setObjectName(QStringLiteral("lblEscolhidos"));
  lstEscolhidos = ListaDL(painel, "lstEscolhidos", false);
  lblEscolhidos->setBuddy(lstEscolhidos);
  auto* faixa = new QWidget(painel);
  faixa->setFixedHeight(29);
  btnSobe = BotaoDL(faixa, "btnSobe", QString(QChar(0x21D1)), true);
  btnDesce = BotaoDL(faixa, "btnDesce", QString(QChar(0x21D3)), true);
  btnSobe->move(90, 4);
  btnDesce->move(126, 4);
  lp->addWidget(lblEscolhidos);
  lp->addWidget(lstEscolhidos);
  lp->addWidget(faixa);
  ld->addWidget(painel, 1);
  splDivisao->setStretchFactor(0, 1);
  splDivisao->setStretchFactor(1, 0);

  for (QListWidget* l : {lstDisponiveis, lstEscolhidos}) {
    l->setDragEnabled(true);
    l->setAcceptDrops(true);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    // Qt delivers the drag and drop events of a scroll area to its viewport, so the filter goes
    // there and not on the list. It is installed once both lists exist, since eventFilter asks for
    // both viewports.
    l->viewport()->installEventFilter(this);
  }
  connect(btnInclui, &QPushButton::clicked, this, [this] { Protegido([this] { IncluiClick(); }); });
  connect(btnIncluiTodos, &QPushButton::clicked, this, [this] { Protegido([this] { IncluiTodosClick(); }); });
  connect(btnExclui, &QPushButton::clicked, this, [this] { Protegido([this] { ExcluiClick(); }); });
  connect(btnExcluiTodos, &QPushButton::clicked, this, [this] { Protegido([this] { ExcluiTodosClick(); }); });
  connect(btnSobe, &QPushButton::clicked, this, [this] { Protegido([this] { SobeClick(); }); });
  connect(btnDesce, &QPushButton::clicked, this, [this] { Protegido([this] { DesceClick(); }); });
  connect(lstDisponiveis, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { IncluiClick(); }); });
  connect(lstEscolhidos, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { ExcluiClick(); }); });
  AtualizaBotoes();
}

void TOrigemDestino::SetAlterado(bool valor) {
  // The flag is stored before OnChange runs, so a callback that reads Alterado sees the new value.
  alterado_ = valor;
  if (valor && OnChange) OnChange(*this);
}

QStringList TOrigemDestino::Disponiveis() const { return TextosDaDL(lstDisponiveis); }
QStringList TOrigemDestino::Escolhidos() const { return TextosDaDL(lstEscolhidos); }

void TOrigemDestino::SetDisponiveis(const QStringList& itens, const QVariantList& valores) {
  PreencheListaDL(lstDisponiveis, itens, valores);
  AtualizaBotoes();
}

void TOrigemDestino::SetEscolhidos(const QStringList& itens, const QVariantList& valores) {
  PreencheListaDL(lstEscolhidos, itens, valores);
  AtualizaBotoes();
  alterado_ = false;
}

QString TOrigemDestino::DisponiveisCaption() const { return lblDisponiveis->text(); }
QString TOrigemDestino::EscolhidosCaption() const { return lblEscolhidos->text(); }
void TOrigemDestino::SetDisponiveisCaption(const QString& texto) { lblDisponiveis->setText(texto); }
void TOrigemDestino::SetEscolhidosCaption(const QString& texto) { lblEscolhidos->setText(texto); }
bool TOrigemDestino::DisponiveisSorted() const { return lstDisponiveis->isSortingEnabled(); }
bool TOrigemDestino::EscolhidosSorted() const { return lstEscolhidos->isSortingEnabled(); }
void TOrigemDestino::SetDisponiveisSorted(bool v) { lstDisponiveis->setSortingEnabled(v); }

void TOrigemDestino::AtualizaBotoes() {
  // The braces fill TListasDuplas by position, so the order must follow its fields; with the lists
  // swapped, each pair of buttons would watch the wrong one.
  AtualizaBotoesListas({lstDisponiveis, lstEscolhidos, btnInclui, btnIncluiTodos, btnExclui, btnExcluiTodos});
}

// Unlike in MoveSelecaoDL, the moved items become the destination's selection, so the opposite
// button can send them straight back. With rows 1 and 3 of five selected, three items remain in
// the origin and its row 1, the former row 2, is selected.
void TOrigemDestino::Move(QListWidget* origem, QListWidget* destino) {
  const int indice = PrimeiraSelecionadaDL(origem);
  destino->clearSelection();
  for (QListWidgetItem* item : TiraSelecionadosDL(origem)) {
    destino->addItem(item);
    item->setSelected(true);
  }
  if (origem->count() > 0 && indice >= 0) {
    FocaDL(origem);
    SelecionaIndiceDL(origem, indice);
  }
  AtualizaBotoes();
  SetAlterado(true);
}

void TOrigemDestino::MoveTodos(QListWidget* origem, QListWidget* destino) {
  MoveTudoDL(origem, destino);
  destino->clearSelection();
  // The first row may hold an item that was there before the move; in an empty list item(0) would
  // be null.
  if (destino->count() > 0) destino->item(0)->setSelected(true);
  AtualizaBotoes();
  SetAlterado(true);
}

void TOrigemDestino::IncluiClick() {
  if (EscolhidosMax > 0 && lstEscolhidos->count() >= EscolhidosMax)
    throw Exception(QStringLiteral("Não é permitido a escolha de mais de ") + QString::number(EscolhidosMax));
  Move(lstDisponiveis, lstEscolhidos);
}
void TOrigemDestino::IncluiTodosClick() { MoveTodos(lstDisponiveis, lstEscolhidos); }
void TOrigemDestino::ExcluiClick() { Move(lstEscolhidos, lstDisponiveis); }
void TOrigemDestino::ExcluiTodosClick() { MoveTodos(lstEscolhidos, lstDisponiveis); }

void TOrigemDestino::SobeClick() {
  SobeSelecionados(lstEscolhidos);
  SetAlterado(true);
}

void TOrigemDestino::DesceClick() {
  DesceSelecionados(lstEscolhidos);
  SetAlterado(true);
}

// Items land in front of the drop row and keep their order. For an empty list count - 1 is -1, so
// the row becomes 0. While a list sorts itself, it chooses the rows and posicao has no effect on
// them.
void TOrigemDestino::SoltaItens(QListWidget* origem, QListWidget* destino, int posicao) {
  if (posicao < 0 || posicao >= destino->count()) posicao = std::max(0, destino->count() - 1);
  if (origem == destino) {
    // Selected items above the drop row shift it up once they are taken out.
    int acima = 0;
    for (int linha : LinhasSelecionadasDL(origem))
      if (linha < posicao) ++acima;
    const auto itens = TiraSelecionadosDL(origem);
    // p is the number of unselected rows above the drop row. In A, B, C, D, E with A and C
    // selected and dropped on D, posicao is 3 and acima 2, so p is 1, and the remaining B, D, E
    // becomes B, A, C, D, E.
    int p = std::clamp(posicao - acima, 0, static_cast<int>(origem->count()));
    for (QListWidgetItem* item : itens) {
      origem->insertItem(p++, item);
      item->setSelected(true);
    }
  } else {
    destino->clearSelection();
    int p = destino->count() == 0 ? 0 : posicao;
    for (QListWidgetItem* item : TiraSelecionadosDL(origem)) {
      destino->insertItem(p++, item);
      item->setSelected(true);
    }
  }
  AtualizaBotoes();
  SetAlterado(true);
}

// Returning true keeps the QListWidget from also handling the drop, which would insert its own
// copies of the items. Other events and objects go on to QFrame.
bool TOrigemDestino::eventFilter(QObject* obj, QEvent* ev) {
  QListWidget* alvo = obj == lstDisponiveis->viewport() ? lstDisponiveis
                      : obj == lstEscolhidos->viewport() ? lstEscolhidos
                                                         : nullptr;
  if (!alvo) return QFrame::eventFilter(obj, ev);
  auto origemDe = [this](QDropEvent* e) -> QListWidget* {
    // source() is null for a drag from another application, and the cast gives null for a source
    // that is no list; the comparison then keeps out lists of other panels.
    auto* s = qobject_cast<QListWidget*>(e->source());
    return (s == lstDisponiveis || s == lstEscolhidos) ? s : nullptr;
  };
  switch (ev->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* e = static_cast<QDropEvent*>(ev);
      if (origemDe(e)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(ev);
      QListWidget* origem = origemDe(e);
      if (!origem) return true;
      QListWidgetItem* item = alvo->itemAt(e->position().toPoint());
      // A drop on blank space finds no item and passes -1, which SoltaItens turns into the last
      // row.
      const int posicao = item ? alvo->row(item) : -1;
      Protegido([&] { SoltaItens(origem, alvo, posicao); });
      e->setDropAction(Qt::IgnoreAction);  // the items were moved here; the source must not delete them
      e->accept();
      return true;
    }
    default:
      return QFrame::eventFilter(obj, ev);
  }
}

// ---- TfTovDualList --------------------------------------------------------------------

TfTovDualList::TfTovDualList(QWidget* parent) : TfTovDualList(parent, SemCriacao{}) { FormCreate(); }

// Builds the widgets without calling FormCreate, so that a derived class can first change captions
// and then call it itself, as TfilCamposVisiveis does.
TfTovDualList::TfTovDualList(QWidget* parent, SemCriacao) : TfTovOkCan(parent) {
  Monta();
}

void TfTovDualList::Monta() {
  setWindowTitle(QString());
  HelpContext = 40;
  auto* layout = new QHBoxLayout(pnlCentro);
  auto* esquerda = new QVBoxLayout;
  SrcLabel = new QLabel(QStringLiteral("&Disponíveis"), pnlCentro);
  SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
  SrcList = ListaDL(pnlCentro, "SrcList", true);
  SrcLabel->setBuddy(SrcList);
  esquerda->addWidget(SrcLabel);
  esquerda->addWidget(SrcList);
  auto* botoes = new QVBoxLayout;
  auto botao = [this](const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, pnlCentro);
    b->setObjectName(QLatin1String(nome));
    b->setFixedSize(29, 24);
    return b;
  };
  IncludeBtn = botao("IncludeBtn", QStringLiteral(">"));
  IncAllBtn = botao("IncAllBtn", QStringLiteral(">>"));
  ExcludeBtn = botao("ExcludeBtn", QStringLiteral("<"));
  ExAllBtn = botao("ExAllBtn", QStringLiteral("<<"));
  ExcludeBtn->setEnabled(false);
  ExAllBtn->setEnabled(false);
  botoes->addStretch();
  for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) botoes->addWidget(b);
  botoes->addStretch();
  auto* direita = new QVBoxLayout;
  DstLabel = new QLabel(QStringLiteral("&Escolhidos"), pnlCentro);
  DstLabel->setObjectName(QStringLiteral("DstLabel"));
  DstList = ListaDL(pnlCentro, "DstList", false);
  DstLabel->setBuddy(DstList);
  direita->addWidget(DstLabel);
  direita->addWidget(DstList);
  layout->addLayout(esquerda, 1);
  layout->addLayout(botoes);
  layout->addLayout(direita, 1);

  connect(IncludeBtn, &QPushButton::clicked, this, [this] { Protegido([this] { IncludeBtnClick(); }); });
  connect(IncAllBtn, &QPushButton::clicked, this, [this] { Protegido([this] { IncAllBtnClick(); }); });
  connect(ExcludeBtn, &QPushButton::clicked, this, [this] { Protegido([this] { ExcludeBtnClick(); }); });
  connect(ExAllBtn, &QPushButton::clicked, this, [this] { Protegido([this] { ExAllBtnClick(); }); });
  connect(SrcList, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { IncludeBtnClick(); }); });
  connect(DstList, &QListWidget::itemDoubleClicked, this, [this] { Protegido([this] { ExcludeBtnClick(); }); });
  // The lambda calls the virtual btnOKClick at click time, so an override decides whether the
  // dialog closes.
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
}

// Going upwards keeps unvisited rows in place but reverses the order in an unsorted destination: A
// and C selected in A, B, C arrive in DstList as C, A. SrcList is created sorted, so there the
// order of arrival does not show.
void TfTovDualList::MoveSelected(QListWidget* lista, QListWidget* destino) {
  for (int i = lista->count() - 1; i >= 0; --i)
    if (lista->item(i)->isSelected()) destino->addItem(lista->takeItem(i));
}

int TfTovDualList::GetFirstSelection(QListWidget* lista) const { return PrimeiraSelecionadaDL(lista); }

void TfTovDualList::SetButtons() {
  AtualizaBotoesListas({SrcList, DstList, IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn});
}

// Belongs after a move: indice is the row noted before it, and the buttons depend on the new
// counts. An empty list gets no selection.
void TfTovDualList::SetItem(QListWidget* lista, int indice) {
  FocaDL(lista);
  SelecionaIndiceDL(lista, indice);
  SetButtons();
}

// The index has to be read before MoveSelected, which leaves SrcList without a selection. When
// rows 2 and 3 of four have gone, index 2 is beyond the two left, so SetItem selects row 1.
void TfTovDualList::IncludeBtnClick() {
  const int indice = GetFirstSelection(SrcList);
  MoveSelected(SrcList, DstList);
  SetItem(SrcList, indice);
}

void TfTovDualList::ExcludeBtnClick() {
  const int indice = GetFirstSelection(DstList);
  MoveSelected(DstList, SrcList);
  SetItem(DstList, indice);
}

void TfTovDualList::IncAllBtnClick() {
  MoveTudoDL(SrcList, DstList);
  SetItem(SrcList, 0);
}

void TfTovDualList::ExAllBtnClick() {
  MoveTudoDL(DstList, SrcList);
  SetItem(DstList, 0);
}

void TfTovDualList::btnOKClick() { accept(); }

// The lists can be filled directly between construction and show, so the button states are worked
// out again here.
void TfTovDualList::showEvent(QShowEvent* e) {
  TfTovOkCan::showEvent(e);
  SetButtons();
}

// ---- TfilCamposVisiveis ---------------------------------------------------------------

TfilCamposVisiveis::TfilCamposVisiveis(QWidget* parent) : TfTovDualList(parent, SemCriacao{}) {
  setWindowTitle(QStringLiteral("Campos dos Itens"));
  SrcLabel->setText(QStringLiteral("&Visíveis"));
  DstLabel->setText(QStringLiteral("&Invisíveis"));
  btnHelp->setVisible(false);
  FormCreate();
}

namespace {
bool TagEscolhivelDL(int tag) { return tag == 0 || tag == 8 || tag == 9; }
}  // namespace

void TfilCamposVisiveis::PreencheCampos(db::DataSet& query, const QHash<QString, int>& tags) {
  SrcList->clear();
  DstList->clear();
  for (int i = 0; i < query.FieldCount(); ++i) {
    db::Field& f = query.Fields(i);
    // A field with another tag appears in neither list, so btnOKClick leaves its Visible as it is.
    if (!TagEscolhivelDL(tags.value(f.FieldName(), 0))) continue;
    auto* item = new QListWidgetItem(f.DisplayName());
    // The item holds the field's address as an integer, not a copy, so the field objects must stay
    // alive and in place until btnOKClick has run. Captions may repeat; the address still tells
    // the fields apart.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&f)));
    (f.Visible ? SrcList : DstList)->addItem(item);
  }
  SetButtons();
}

// By the time exec returns, btnOKClick has already written the fields; on Cancel none is touched,
// since PreencheCampos only reads them.
bool TfilCamposVisiveis::EscolheCamposVisiveis(db::DataSet& query, const QHash<QString, int>& tags) {
  PreencheCampos(query, tags);
  return exec() == ui::mrOk;
}

void TfilCamposVisiveis::btnOKClick() {
  if (SrcList->count() == 0) {
    ui::ShowMessage(QStringLiteral("Coloque pelo menos um campo Visível!"));
    return;
  }
  auto campo = [](QListWidgetItem* item) {
    return reinterpret_cast<db::Field*>(item->data(Qt::UserRole).value<quintptr>());
  };
  // Only the list an item stands in counts; its row has no effect on the fields.
  for (int i = 0; i < SrcList->count(); ++i) campo(SrcList->item(i))->Visible = true;
  for (int i = 0; i < DstList->count(); ++i) campo(DstList->item(i))->Visible = false;
  accept();
}
