// The program as it starts: central data module, main window, first show
// connecting to a fresh embedded database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QPixmap>

#include "app/frmImportador.h"
#include "base/DmTSI.h"
#include "platform/db/Catalogue.h"

TEST(JanelaPrincipal, FirstShowCreatesAndOpensTheEmbeddedDatabase) {
  QTemporaryDir dir;
  const QByteArray old = qgetenv("DATAVARRO_HOME");
  qputenv("DATAVARRO_HOME", dir.path().toUtf8());
  {
    TDmTSI dm;
    EXPECT_FALSE(dm.dba.Connected());
    TfrmImportador frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Importador"));
    frm.show();
    QApplication::processEvents();
    ASSERT_TRUE(dm.dba.Connected());
    EXPECT_EQ(dm.dba.DatabaseName(), QStringLiteral("DBNNorux"));
    EXPECT_TRUE(dm.dba.Catalog().TableExists(QStringLiteral("TSIUSU")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("datavarro.db"))));
    const QPixmap shot = frm.grab();
    EXPECT_FALSE(shot.isNull());
    const QString out = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (!out.isEmpty()) shot.save(out + QStringLiteral("/janela_principal.png"));
  }
  if (old.isEmpty()) qunsetenv("DATAVARRO_HOME");
  else qputenv("DATAVARRO_HOME", old);
}
