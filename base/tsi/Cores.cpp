// Colours of the point-of-sale windows: the colour names of the parameters
// CORFUNDO and CORFRENTE (the user's own row wins), read once, applied to a
// control's palette.
#include "base/tsi/Cores.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include "base/DmTSI.h"
#include "platform/db/Query.h"

namespace {
// Reads the configured background and text colours from TSIPAR and paints them onto widgets
// through their palettes. The first AplicaCores call made while connected fills CorFundo and
// CorFonte in the shared TDmTSI, and later calls reuse them. Colours are integers with red in the
// lowest byte, so 255 is pure red, and a negative value means none is set.
QColor CorWindows(int valor) { return QColor(valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF); }
}  // namespace

tsi::TCores::TCores(TDmTSI& dm) : dm_(dm) {
  queCores = new db::Query(&dm, &dm.dba);
  queCores->setObjectName(QStringLiteral("queCores"));
  queCores->SQL = {QStringLiteral("SELECT"), QStringLiteral("  *"), QStringLiteral("FROM"), QStringLiteral("  TSIPAR"),
                   QStringLiteral("WHERE"), QStringLiteral("  CHAVE = 'CORFRENTE'"), QStringLiteral("  OR CHAVE = 'CORFUNDO'")};
}

void tsi::TCores::AplicaCores(QWidget* controle) {
  // Without a connection the flag stays false, so a later call tries the reading again.
  if (!coresLidas_ && dm_.dba.Connected()) {
    // The colour names of the parameters; the user's own row wins.
    queCores->Close();
    queCores->Open();
    int fundo = -1, fonte = -1;
    bool fundoUsuario = false, fonteUsuario = false;
    for (queCores->First(); !queCores->Eof(); queCores->Next()) {
      const int usuario = static_cast<int>(queCores->FieldByName(QStringLiteral("CODUSU")).AsInteger());
      if (usuario != 0 && usuario != dm_.CodUsuLogado) continue;
      const bool doUsuario = usuario != 0;
      const int cor = dm_.CorPeloNome(queCores->FieldByName(QStringLiteral("TEXTO")).AsString(), -1);
      if (queCores->FieldByName(QStringLiteral("CHAVE")).AsString().trimmed() == QLatin1String("CORFUNDO")) {
        // The user's row wins in whatever order rows arrive: it always overwrites, while a general
        // row (CODUSU 0) is taken only until a user row has been seen.
        if (doUsuario || !fundoUsuario) {
          fundo = cor;
          fundoUsuario = doUsuario;
        }
      } else if (doUsuario || !fonteUsuario) {
        fonte = cor;
        fonteUsuario = doUsuario;
      }
    }
    queCores->Close();
    // A colour already set in the module is kept; only a negative one is filled from the table.
    if (dm_.CorFundo < 0) dm_.CorFundo = fundo;
    if (dm_.CorFonte < 0) dm_.CorFonte = fonte;
    coresLidas_ = true;
  }
  if (!controle) return;
  // Without configured colours the control keeps its own (never black on black).
  QPalette p = controle->palette();
  const bool fundo = dm_.CorFundo >= 0, fonte = dm_.CorFonte >= 0;
  if (qobject_cast<QLabel*>(controle) || qobject_cast<QGroupBox*>(controle) || qobject_cast<QRadioButton*>(controle)) {
    if (fonte) p.setColor(QPalette::WindowText, CorWindows(dm_.CorFonte));
    if (fundo) p.setColor(QPalette::Window, CorWindows(dm_.CorFundo));
  } else if (qobject_cast<QAbstractItemView*>(controle)) {
    // Item views draw their rows on Base, not Window. Highlight gets the same colour, so a
    // selected row keeps the configured background.
    if (fundo) {
      p.setColor(QPalette::Base, CorWindows(dm_.CorFundo));
      p.setColor(QPalette::Highlight, CorWindows(dm_.CorFundo));
    }
  } else if (fundo) {
    p.setColor(QPalette::Window, CorWindows(dm_.CorFundo));
  }
  controle->setPalette(p);
  // Qt child widgets do not paint their Window colour by themselves, so without this the new
  // background would not show.
  if (fundo && !qobject_cast<QAbstractItemView*>(controle)) controle->setAutoFillBackground(true);
  controle->update();
}

