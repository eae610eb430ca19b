#pragma once
// The program's application object: an exception that leaves an event
// handler ends here and is shown in the standard error box instead of ending
// the program.
#include <QApplication>

#include "platform/ui/Ampulheta.h"

namespace ui {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  QString Title;
};

// Installs Qt's own Portuguese (Brazil) texts (file chooser, standard
// buttons, context menus) from the system's Qt translations; false when they
// are not installed (Debian: qt6-translations-l10n).
bool InstalaTraducoesQt();

// Shows the error box for an exception (nothing for EAbort; for
// ESessaoEncerrada, EncerraSessao).
void ShowException(const std::exception& e);
// Tells the user "O sistema será encerrado." and closes the program.
void EncerraSessao();

}  // namespace ui
