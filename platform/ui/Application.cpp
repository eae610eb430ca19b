#include "platform/ui/Application.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  SetErrorHandler([](const std::exception& e) { ShowException(e); });
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
  }
  return false;
}

bool InstalaTraducoesQt() {
  static QTranslator* traducao = nullptr;
  if (traducao) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  traducao = t;
  return true;
}

void ShowException(const std::exception& e) {
  if (dynamic_cast<const ESessaoEncerrada*>(&e)) {
    EncerraSessao();
    return;
  }
  if (dynamic_cast<const EAbort*>(&e)) return;
  // What the person is told is also kept in the log (the engine's text of a
  // database error included).
  qCWarning(lcErros, "error shown: %s", qPrintable(MensagemDe(e).replace(QLatin1Char('\n'), QLatin1String(" | "))));
  Ui().ShowError(MensagemDe(e));
  // A save refused because another user saved first: the rows are read
  // again once the user has closed the message.
  db::Query::ReadAgainAfterConflicts();
}

void EncerraSessao() {
  Ui().ShowMessage(QStringLiteral("O sistema será encerrado."));
  // A normal close: the windows close and the event loop ends.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->closeAllWindows();
  QCoreApplication::exit(0);
}

void ProcessMessages() { QCoreApplication::processEvents(); }

Ampulheta::Ampulheta() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

Ampulheta::~Ampulheta() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
}

}  // namespace ui
