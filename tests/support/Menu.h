#pragma once
// Opening a screen as a user does: its entry of the main window's menu,
// found by the form class it opens, triggered; the screen is the widget of
// the window's active sub-window then (nullptr when no entry opens it).
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "base/forms/frmPrincipal.h"

namespace dvtest {

inline QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) {
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == classe) {
      a->trigger();
      QApplication::processEvents();
      QMdiSubWindow* sub = principal.mdiArea->activeSubWindow();
      return sub ? sub->widget() : nullptr;
    }
  return nullptr;
}

}  // namespace dvtest
