#pragma once
// The analysis-report window ("Laudo de Análise") of the storage and
// weighing subsystem, as the note header opens it for the note's products
// that take a report. The logistics subsystem registers its window; until
// it does, the default finds no such product.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/ui/Dialogs.h"

class QWidget;

class TfrmLaudo : public QObject {
 public:
  explicit TfrmLaudo(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmLaudo")); }
  // Loads the note's products that take a report; true when there is any.
  virtual bool CarregaNota(qint64 nuNota) { Q_UNUSED(nuNota); return false; }
  // Shows the window modally.
  virtual int Exibe(QWidget* dono) { Q_UNUSED(dono); return ui::mrCancel; }
};
using RegistroFrmLaudo = TRegistroServico<TfrmLaudo>;
