#pragma once
// The note-model dialog ("Modelos de Nota Fiscal/Duplicatas/Boletos"): the
// user picks a document model (TGFMON) and the caller prints with its
// template file. The default offers no model, as a Cancel would.
#include <QObject>
#include <QString>

#include "base/servicos/RegistroServico.h"

class TfrmModelosNota : public QObject {
 public:
  explicit TfrmModelosNota(QObject* dono = nullptr) : QObject(dono) {}
  // Shows the models modally; true on OK with the chosen model's template
  // file (CAMINHO) in caminho, false on Cancel.
  virtual bool Escolhe(QString& caminho) {
    Q_UNUSED(caminho);
    return false;
  }
};
using RegistroModelosNota = TRegistroServico<TfrmModelosNota>;
