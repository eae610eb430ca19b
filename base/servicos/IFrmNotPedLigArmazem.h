#pragma once
// "Notas\Pedidos Ligados (Armazém)": the storage view of the notes and
// orders linked to a note, with its contract and partner, offered to the
// note header's "Exibir Notas/Pedidos Ligados..." where the installation
// shows the storage information. The storage subsystem registers its
// window; the default shows nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TfrmNotPedLigArmazem : public QObject {
 public:
  explicit TfrmNotPedLigArmazem(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmNotPedLigArmazem"));
  }
  // Shows the window for the note, its contract and its partner, not modal.
  virtual void Exibir(qint64 nuNota, qint64 numContrato, const QString& nomeParc, qint64 codParc, QWidget* dono) {
    Q_UNUSED(nuNota); Q_UNUSED(numContrato); Q_UNUSED(nomeParc); Q_UNUSED(codParc); Q_UNUSED(dono);
  }
};
using RegistroFrmNotPedLigArmazem = TRegistroServico<TfrmNotPedLigArmazem>;
