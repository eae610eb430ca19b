#include "platform/ui/Application.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/ErrorReport.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  SetErrorHandler([](const std::exception& e) { ShowException(e); });
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    Ui().ShowError(QStringLiteral("Erro desconhecido."));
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
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) {
    Ui().ShowError(ex->Message());
    return;
  }
  Ui().ShowError(QString::fromUtf8(e.what()));
}

void ProcessMessages() { QCoreApplication::processEvents(); }

Ampulheta::Ampulheta() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

Ampulheta::~Ampulheta() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
}

}  // namespace ui
