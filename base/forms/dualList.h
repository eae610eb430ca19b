#pragma once
// Two lists side by side, "available" on the left and "chosen" on the right,
// with buttons that move the selected items (">", "<") or all of them (">>",
// "<<") across. Every move keeps an item's text together with the value
// attached to it (Qt::UserRole of the list item).
//
// - the routines below drive two lists and four buttons placed on any form;
// - TOrigemDestino is a self-contained panel (with a limit on the chosen
//   items, up and down arrows and drag and drop);
// - TfTovDualList is an OK/Cancel dialog, and TfilCamposVisiveis, derived from
//   it, chooses the visible columns of a dataset.
#include <QFrame>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
namespace db {
class DataSet;
}

// The two lists and the four buttons the routines work on.
struct TListasDuplas {
  QListWidget* Origem = nullptr;       // available
  QListWidget* Destino = nullptr;      // chosen
  QPushButton* Inclui = nullptr;       // ">"
  QPushButton* IncluiTodos = nullptr;  // ">>"
  QPushButton* Exclui = nullptr;       // "<"
  QPushButton* ExcluiTodos = nullptr;  // "<<"
};

// ">" and ">>" enabled when the available list has items, "<" and "<<" when
// the chosen list has items (a missing button is skipped).
void AtualizaBotoesListas(const TListasDuplas& l);
// Move the selected items from the available to the chosen list, or back;
// the list they left selects the item at the index of its first selected one
// (-1 becomes 0, beyond the end the last item).
void IncluiSelecionados(const TListasDuplas& l);
void ExcluiSelecionados(const TListasDuplas& l);
// Move all items across, in order.
void IncluiTodos(const TListasDuplas& l);
void ExcluiTodos(const TListasDuplas& l);
// Move each selected item one place up (down); nothing when the first (last)
// item is selected.
void SobeSelecionados(QListWidget* lista);
void DesceSelecionados(QListWidget* lista);
// Reconciles a stored choice with what is available: a chosen entry that is
// not available (compared without regard to case) leaves the chosen list, one
// that is available leaves the available list.
void SeparaEscolhidosDaLista(QListWidget* disponiveis, QListWidget* escolhidos);
void SeparaEscolhidos(QStringList& disponiveis, QStringList& escolhidos);

// The self-contained dual-list panel.
class TOrigemDestino : public QFrame {
  Q_OBJECT
 public:
  explicit TOrigemDestino(QWidget* parent = nullptr);

  bool Alterado() const { return alterado_; }
  // Writing True notifies OnChange, also when it was True already.
  void SetAlterado(bool valor);
  QStringList Disponiveis() const;
  QStringList Escolhidos() const;
  // Copies the texts (and the values, position by position) in and refreshes
  // the buttons; writing the chosen list also clears Alterado silently.
  void SetDisponiveis(const QStringList& itens, const QVariantList& valores = {});
  void SetEscolhidos(const QStringList& itens, const QVariantList& valores = {});
  QString DisponiveisCaption() const;
  QString EscolhidosCaption() const;
  void SetDisponiveisCaption(const QString& texto);
  void SetEscolhidosCaption(const QString& texto);
  bool DisponiveisSorted() const;
  bool EscolhidosSorted() const;
  void SetDisponiveisSorted(bool v);
  int EscolhidosMax = 0;  // 0: no limit
  std::function<void(TOrigemDestino&)> OnChange;

  void AtualizaBotoes();
  // The buttons' handlers. IncluiClick raises "Não é permitido a escolha de
  // mais de " followed by EscolhidosMax when the chosen list is full.
  void IncluiClick();
  void IncluiTodosClick();
  void ExcluiClick();
  void ExcluiTodosClick();
  void SobeClick();
  void DesceClick();
  // Drop of the selected items of `origem` on `destino` at row `posicao`
  // (-1 or beyond the end: the last item).
  void SoltaItens(QListWidget* origem, QListWidget* destino, int posicao);

  QListWidget* lstDisponiveis = nullptr;
  QListWidget* lstEscolhidos = nullptr;
  QLabel* lblDisponiveis = nullptr;
  QLabel* lblEscolhidos = nullptr;
  QPushButton* btnInclui = nullptr;
  QPushButton* btnIncluiTodos = nullptr;
  QPushButton* btnExclui = nullptr;
  QPushButton* btnExcluiTodos = nullptr;
  QPushButton* btnSobe = nullptr;
  QPushButton* btnDesce = nullptr;
  QSplitter* splDivisao = nullptr;

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void Move(QListWidget* origem, QListWidget* destino);
  void MoveTodos(QListWidget* origem, QListWidget* destino);
  bool alterado_ = false;
};

// The dual-list OK/Cancel dialog.
class TfTovDualList : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfTovDualList(QWidget* parent = nullptr);

  QLabel* SrcLabel = nullptr;
  QLabel* DstLabel = nullptr;
  QListWidget* SrcList = nullptr;
  QListWidget* DstList = nullptr;
  QPushButton* IncludeBtn = nullptr;
  QPushButton* IncAllBtn = nullptr;
  QPushButton* ExcludeBtn = nullptr;
  QPushButton* ExAllBtn = nullptr;

  // Moves the selected items, from the bottom of the list upwards, to the end
  // of the destination.
  void MoveSelected(QListWidget* lista, QListWidget* destino);
  int GetFirstSelection(QListWidget* lista) const;
  void SetButtons();
  void SetItem(QListWidget* lista, int indice);
  void IncludeBtnClick();
  void IncAllBtnClick();
  void ExcludeBtnClick();
  void ExAllBtnClick();
  // OK closes the dialog with OK.
  virtual void btnOKClick();

 protected:
  struct SemCriacao {};
  TfTovDualList(QWidget* parent, SemCriacao);
  void showEvent(QShowEvent* e) override;

 private:
  void Monta();
};

// Chooses which fields of a dataset are visible.
class TfilCamposVisiveis : public TfTovDualList {
  Q_OBJECT
 public:
  explicit TfilCamposVisiveis(QWidget* parent = nullptr);

  // Lists the fields whose tag (by field name in `tags`, 0 when absent) is
  // 0, 8 or 9 by display label, visible ones on the left and hidden ones on
  // the right, and shows the dialog modally; OK makes the left fields
  // visible and the right ones hidden. Returns whether OK was chosen.
  bool EscolheCamposVisiveis(db::DataSet& query, const QHash<QString, int>& tags = {});
  // The first steps of EscolheCamposVisiveis: fill the lists.
  void PreencheCampos(db::DataSet& query, const QHash<QString, int>& tags = {});
  // Refuses an empty left list with "Coloque pelo menos um campo Visível!"
  // (the dialog stays open); otherwise applies the choice and closes with OK.
  void btnOKClick() override;
};
