#pragma once
// The main window as the screens of the library see it: it opens a screen
// by class name inside its multiple-document area, counts the screens open
// there, keeps the in-memory table and the menu of the screens the user
// opened from inside other screens, holds the service central's current
// record (a data link) and callback, and takes the window messages screens
// send it. One main window per process, reached through JanelaPrincipal().
//
// TJanelaPrincipalMdi is the implementation on a QMainWindow with a
// QMdiArea; run offscreen it is also what tests use.
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "platform/db/DataSet.h"
#include "platform/ui/Mensagens.h"

class QMdiArea;
class QMdiSubWindow;
class QAction;
class QMenu;
namespace db {
class MemoryTable;
}  // namespace db

namespace ui {

class TJanelaPrincipal : public TReceptorMensagens {
 public:
  // Creates the screen of that class (ClassRegistry) inside the window and
  // shows it; nullptr when the class is not registered.
  virtual QWidget* AbreTelaPorClasse(const QString& classe) = 0;
  // Screens open in the multiple-document area.
  virtual int QuantidadeTelas() const = 0;
  // The open-screens table: fields "memForm" (class name) and "memCaption"
  // (the caption listed, at most 100 characters).
  virtual db::MemoryTable& TelasAbertas() = 0;
  // The menu item whose entries are the open screens.
  virtual QMenu* MenuTelasAbertas() = 0;
  // The data link to the service central's current record.
  virtual db::DataSet* FontePrincipal() const = 0;
  virtual void SetFontePrincipal(db::DataSet* fonte) = 0;
  // The service central's callback: a routine and the object it belongs to
  // (an empty routine clears it).
  virtual void SetEventoPrincipal(std::function<void()> rotina, QObject* objeto) = 0;
  // Runs the callback; false when none is set or its object is gone.
  virtual bool ChamaEventoPrincipal() = 0;
};

// The process's main window; nullptr when there is none.
TJanelaPrincipal* JanelaPrincipal();

class TJanelaPrincipalMdi : public QMainWindow, public TJanelaPrincipal {
  Q_OBJECT
 public:
  // Becomes the process's main window when there is none yet, and stops
  // being it when destroyed.
  explicit TJanelaPrincipalMdi(QWidget* parent = nullptr);
  ~TJanelaPrincipalMdi() override;

  QMdiArea* mdiArea = nullptr;
  db::MemoryTable* memTelas = nullptr;  // open-screens table (open from the start)
  QMenu* mnuTelasAbertas = nullptr;

  QWidget* AbreTelaPorClasse(const QString& classe) override;
  int QuantidadeTelas() const override;
  db::MemoryTable& TelasAbertas() override { return *memTelas; }
  QMenu* MenuTelasAbertas() override { return mnuTelasAbertas; }
  db::DataSet* FontePrincipal() const override { return fonte_; }
  void SetFontePrincipal(db::DataSet* fonte) override;
  void SetEventoPrincipal(std::function<void()> rotina, QObject* objeto) override;
  bool ChamaEventoPrincipal() override;
  QObject* ObjetoEventoPrincipal() const { return objetoEvento_; }

  // Takes 1035 (add to favourites) and 1048 (grid double-click) and hands
  // them to the hooks below with the screen that sent them.
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  std::function<void(QWidget* tela)> AoAdicionarFavorito;
  std::function<void(QWidget* tela)> AoDuploCliqueGrade;

  // The active screen of the multiple-document area (nullptr when none).
  QWidget* TelaAtiva() const;

  // Puts the menu bar the active screen keeps hidden into the main menu.
  void MesclaMenu(QMdiSubWindow* sub);

 private:
  QList<QPointer<QAction>> mesclados_;
  QPointer<db::DataSet> fonte_;
  std::function<void()> eventoPrincipal_;
  QPointer<QObject> objetoEvento_;
  bool eventoComObjeto_ = false;
};

}  // namespace ui
