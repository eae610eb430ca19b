#pragma once
// The edit menu bar of the data-entry windows: one "&Editar" menu whose items
// edit the clipboard through the focused control of the menu's window and
// drive a bound dataset (include, delete, alter, post, cancel, navigate),
// plus search and grid layout. The dataset items are enabled by the
// dataset's state and by the three rights flags of the owner; every dataset
// item does nothing while no dataset is bound or the bound one is closed.
#include <QMenuBar>
#include <QPointer>
#include "base/componentes/PesqEdit.h"

class QAction;
class QMenu;
namespace db {
class DataSet;
}

class TMenuEdicao : public QMenuBar {
  Q_OBJECT
 public:
  explicit TMenuEdicao(QWidget* parent = nullptr);

  db::DataSet* DataSource() const { return dataSet_; }
  void SetDataSource(db::DataSet* dataSet);
  bool PodeIncluir() const { return podeIncluir_; }
  bool PodeAlterar() const { return podeAlterar_; }
  bool PodeExcluir() const { return podeExcluir_; }
  void SetPodeIncluir(bool pode);
  void SetPodeAlterar(bool pode);
  void SetPodeExcluir(bool pode);
  // The search edit "Locali&zar..." opens; enables that item exactly when
  // one is given.
  TPesqDBEdit* CampoPesquisa() const { return campoPesquisa_; }
  void SetCampoPesquisa(TPesqDBEdit* campo);

  // Refreshes: everything (the menu, then navigation and edit items), the
  // navigation items (from the dataset's ends), the edit items (from its
  // state and the rights), and the clipboard items (from the focused control
  // of the menu's window; run when the menu opens).
  void AtualizaItens();
  void AtualizaNavegacao();
  void AtualizaEdicao();
  void AtualizaAreaTransferencia();

  // The items' actions.
  void Recortar();
  void Copiar();
  void Colar();
  void Incluir();
  void Excluir();  // asks "Exclui o registro?"
  void Alterar();
  void Ok();
  void Cancelar();
  void Inicio();
  void Anterior();
  void Proximo();
  void Fim();
  // With a search edit, opens its search (when the edit is enabled);
  // otherwise clicks the window's "btnPesquisa" when it is enabled, and
  // disables the item when that button is disabled.
  void Localizar();
  // Clicks the window's "btnLayout" when it exists and is enabled;
  // otherwise disables the item.
  void Layout();

  QMenu* mnuEditar = nullptr;
  QAction *actRecortar = nullptr, *actCopiar = nullptr, *actColar = nullptr;
  QAction *actIncluir = nullptr, *actExcluir = nullptr, *actAlterar = nullptr, *actOk = nullptr,
          *actCancelar = nullptr;
  QAction *actInicio = nullptr, *actAnterior = nullptr, *actProximo = nullptr, *actFim = nullptr;
  QAction *actAtualizar = nullptr, *actLocalizar = nullptr, *actLayout = nullptr;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  db::DataSet* Ativo() const;      // the bound dataset while it is open
  QWidget* ControleAtivo() const;  // the focused control of the menu's window
  void Envia(const char* metodo);  // runs cut(), copy() or paste() on it

  QPointer<db::DataSet> dataSet_;
  QPointer<TPesqDBEdit> campoPesquisa_;
  QList<QMetaObject::Connection> ligacoes_;
  bool podeIncluir_ = true, podeAlterar_ = true, podeExcluir_ = true;
};
