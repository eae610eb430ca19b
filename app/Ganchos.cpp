/*
 * Connects the import data module and the workbook formats to the screen through callbacks, which
 * must be set before either uses them.
 */
#include "app/Ganchos.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "app/dmLodvar.h"
#include "app/frmImpDepara.h"
#include "platform/xls/XLSFormats.h"

void LigaGanchos(TdmLodvar& dmLodvar) {
  dmLodvar.MostraDePara = TfrmImpDepara::Mostra;
  xls::TDisplayMetrics::ScreenDpi = [] {
    // Asked at each call; without a GUI application or a screen, 96 stands in.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      if (const QScreen* screen = QGuiApplication::primaryScreen())
        return static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    return 96;
  };
}
