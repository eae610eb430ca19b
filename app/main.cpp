// Entry of the import program: the application object, the central data
// module first, then the import data module, then the main window, then the
// message loop until the main window closes.
#include "app/Ganchos.h"
#include "app/dmLodvar.h"
#include "app/frmImportador.h"
#include "app/modulos/RegistraModulos.h"
#include "base/DmTSI.h"
#include "platform/os/Regional.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Datavarro"));
  QApplication::setApplicationDisplayName(QStringLiteral("Datavarro"));
  // The login compares it with the data model's version (VERSAOATUALDB).
  QApplication::setApplicationVersion(QStringLiteral(DATAVARRO_VERSION));
  app.Title = QStringLiteral("Datavarro");
  // Qt's own dialogs and buttons in Portuguese too.
  ui::InstalaTraducoesQt();
  os::ResetRegional();

  TDmTSI dmTSI;
  RegistraModulos(dmTSI);
  TdmLodvar dmLodvar;
  LigaGanchos(dmLodvar);
  TfrmImportador frmImportador;
  frmImportador.show();
  return app.exec();
}
