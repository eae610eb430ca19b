#pragma once
// The label dialogs over the partners ("Etiquetas por Parceiro") and the
// serial numbers ("Etiquetas por Série") of notes. The purchasing subsystem
// registers its dialogs; the defaults show nothing.
#include <QList>
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmEtiquetaSelPar : public QObject {
 public:
  explicit TfrmEtiquetaSelPar(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmEtiquetaSelPar"));
  }
  // Shows the dialog modally for the notes (NUNOTA).
  virtual void MostraNotas(const QList<qint64>& notas) { Q_UNUSED(notas); }
};
using RegistroFrmEtiquetaSelPar = TRegistroServico<TfrmEtiquetaSelPar>;

class TfrmEtiquetaSelProSerie : public QObject {
 public:
  explicit TfrmEtiquetaSelProSerie(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmEtiquetaSelProSerie"));
  }
  virtual void MostraNotas(const QList<qint64>& notas) { Q_UNUSED(notas); }
};
using RegistroFrmEtiquetaSelProSerie = TRegistroServico<TfrmEtiquetaSelProSerie>;
