#pragma once
// The counting of a purchase note by bar code, batch by batch, and the
// split of its items by the counted batches ("Conferência e
// Desmembramento"), which the note header opens for a purchase not yet
// approved. The central subsystem registers its window; the default has no
// window and changes nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmConfereDesmenb : public QObject {
 public:
  explicit TfrmConfereDesmenb(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmConfereDesmenb"));
  }
  // Shows the window for the note; true when the conference was concluded
  // (the header then reads the note again).
  virtual bool ConfereNota(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
};
using RegistroFrmConfereDesmenb = TRegistroServico<TfrmConfereDesmenb>;
