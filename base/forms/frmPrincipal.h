#pragma once
// The business library's main window: a multiple-document window whose menus
// list the screens of the menu model that the logged user may open, grouped
// as the model groups them (one main-menu item per module, the service
// centrals with their entries), plus the "Janelas" menu with the screens
// opened from inside other screens. A screen whose class is not registered
// (its module does not exist yet) is not listed. The import program opens it
// from its "Lançamentos" button.
#include <QSet>

#include "platform/ui/JanelaPrincipal.h"

class QAction;
class QMenu;
struct TItemMenu;
class TModeloMenu;

class TfrmPrincipal : public ui::TJanelaPrincipalMdi {
  Q_OBJECT
 public:
  explicit TfrmPrincipal(QWidget* parent = nullptr, TModeloMenu* modelo = nullptr);

  // Rebuilds the main menu from the model and the logged user's rights
  // (called at creation and whenever the window is shown again, so that a
  // new login or new rights show at once).
  void MontaMenus();

  // Opens the screen of the class inside the window, as a menu entry does:
  // the maximum of open screens (TDmTSI::MaximoTelasAbertas) is checked
  // first. nullptr when refused or not registered.
  QWidget* AbreTela(const QString& classe);

  // The menu entries that open a screen (their "NomeClasse" property holds
  // the class), in menu order.
  QList<QAction*> EntradasDeTela() const;
  // Entries a menu shows at most before they are split into submenus of
  // that many each (so that no menu is taller than a 768-pixel screen).
  static constexpr int kEntradasPorMenu = 25;
  // Splits a menu of more entries than kEntradasPorMenu into submenus named
  // after their first and last entries.
  static void DivideMenuLongo(QMenu* menu);

  QMenu* mnuJanelas = nullptr;
  QAction* actCascata = nullptr;
  QAction* actLadoALado = nullptr;
  QAction* actFecharTodas = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Adds the entries of `itens` under `menu`; false when nothing was added.
  bool AdicionaItens(QMenu* menu, const std::vector<TItemMenu>& itens);
  bool PodeAbrir(const TItemMenu& item) const;
  void AtualizaJanelas();
  // The open-screens list holds the screens open in this window.
  void AtualizaTelasAbertas();
  TModeloMenu* modelo_;
  QSet<QString> listadas_;  // classes this window put in the open-screens list
};
