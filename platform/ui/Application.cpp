#include "platform/ui/Application.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QHash>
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

namespace Application_cpp {

// Texts of Qt that its Portuguese file leaves in English: the kinds of
// entry the file chooser's list shows ("Folder", "%1 File", ...).
class TraducoesQtFaltantes : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* contexto, const char* texto, const char* /*desambiguacao*/, int /*n*/) const override {
    if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0 || !texto) return QString();
    static const QHash<QByteArray, QString> textos{
        {"Folder", QStringLiteral("Pasta")},      {"File Folder", QStringLiteral("Pasta")},
        {"Drive", QStringLiteral("Unidade")},     {"File", QStringLiteral("Arquivo")},
        {"%1 File", QStringLiteral("Arquivo %1")}, {"Alias", QStringLiteral("Atalho")},
        {"Shortcut", QStringLiteral("Atalho")}};
    return textos.value(QByteArray(texto));
  }
  bool isEmpty() const override { return false; }
};

}  // namespace Application_cpp

bool InstalaTraducoesQt() {
  static QTranslator* traducao = nullptr;
  if (traducao) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  // Installed last, asked first: only the texts the file lacks.
  QCoreApplication::installTranslator(new Application_cpp::TraducoesQtFaltantes(QCoreApplication::instance()));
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
