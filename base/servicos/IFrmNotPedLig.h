#pragma once
// "Notas\Pedidos Ligados": the notes and orders linked to a note through its
// item links, offered to the note header's "Exibir Notas/Pedidos
// Ligados...". The central subsystem registers its window; the default
// shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TfrmNotPedLig : public QObject {
 public:
  explicit TfrmNotPedLig(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmNotPedLig")); }
  // Lists the notes linked to the note and shows the window, not modal; it
  // frees itself when closed.
  virtual void Exibir(qint64 nuNota, QWidget* dono) { Q_UNUSED(nuNota); Q_UNUSED(dono); }
};
using RegistroFrmNotPedLig = TRegistroServico<TfrmNotPedLig>;
