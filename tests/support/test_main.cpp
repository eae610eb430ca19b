// Entry of every test program: an offscreen application object (widgets and
// the grid model need one) with the Brazilian regional settings pinned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Erros.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"
#include "tests/support/TestDb.h"

int main(int argc, char** argv) {
  // An offscreen screen of 1366×768, the smallest the screens are laid out
  // for: a maximized window gets that size, and a screen taller than it
  // fails the screen walks.
  QTemporaryDir tela;
  QByteArray plataforma("offscreen");
  if (tela.isValid()) {
    QFile config(tela.filePath(QStringLiteral("tela.json")));
    if (config.open(QIODevice::WriteOnly)) {
      config.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
                   R"({"name": "Tela", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96,)"
                   R"( "logicalBaseDpi": 96, "dpr": 1}]})");
      config.close();
      plataforma += ":configfile=" + config.fileName().toUtf8();
    }
  }
  qputenv("QT_QPA_PLATFORM", plataforma);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // A test that closes its last window must not stop the application: a
  // quit outside its message loop would leave every later modal dialog
  // returning at once.
  QApplication::setQuitOnLastWindowClosed(false);
  // Each test process keeps its workstation settings in a folder of its own:
  // processes that run side by side would otherwise rewrite one settings
  // file over each other's values (and the developer's own settings stay
  // untouched).
  QTemporaryDir configuracao;
  if (!configuracao.isValid()) return 2;
  qputenv("DATAVARRO_CONFIG", configuracao.path().toUtf8());
  os::ResetRegional();
  // As in the program: what a handler throws reaches the error box of the
  // dialog seam (the scripted one where a test installs it).
  SetErrorHandler([](const std::exception& e) { ui::ShowException(e); });
  const int result = RUN_ALL_TESTS();
  // A reset that left something behind fails the run (DV_TEST_PG_CONFERE).
  return dvtest::ReleaseTestDatabases() > 0 ? 1 : result;
}
