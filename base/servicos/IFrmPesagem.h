#pragma once
// The weighing window ("Pesagem") of the storage and weighing subsystem, as
// the note header and the item tabs open it: loaded with a note (or one of
// its items) and shown modally. The logistics subsystem registers its
// window; until it does, the default answers as a weighing the user
// cancelled.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"
#include "platform/ui/Dialogs.h"

class QWidget;

class TfrmPesagem : public QObject {
 public:
  explicit TfrmPesagem(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmPesagem")); }
  // Loads the note's weighings for the header's movement type.
  virtual void CarregaNota(qint64 nuNota, const QString& tipMov) { Q_UNUSED(nuNota); Q_UNUSED(tipMov); }
  // Loads the weighings of one item of the note.
  virtual void CarregaNotaItem(qint64 nuNota, qint64 sequencia, const QString& tipMov) {
    Q_UNUSED(nuNota); Q_UNUSED(sequencia); Q_UNUSED(tipMov);
  }
  // Shows the window modally: ui::mrOk when the weighing was stored.
  virtual int Exibe(QWidget* dono) { Q_UNUSED(dono); return ui::mrCancel; }
};
using RegistroFrmPesagem = TRegistroServico<TfrmPesagem>;
