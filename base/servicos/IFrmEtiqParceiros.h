#pragma once
// Partner labels ("Etiquetas de Parceiros") for the partners of notes. The
// purchasing subsystem registers its dialog; the default shows nothing.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmEtiqParceiros : public QObject {
 public:
  explicit TfrmEtiqParceiros(QObject* dono = nullptr) : QObject(dono) {
    setObjectName(QStringLiteral("frmEtiqParceiros"));
  }
  // Opens the dialog modally with a label layout (0 to 8) for the partners
  // of the notes "(n1,n2,...)".
  virtual void Executa(int layout, const QString& notas) { Q_UNUSED(layout); Q_UNUSED(notas); }
};
using RegistroFrmEtiqParceiros = TRegistroServico<TfrmEtiqParceiros>;
