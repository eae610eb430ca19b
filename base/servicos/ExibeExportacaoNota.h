#pragma once
// The export window of a note with every row it depends on ("Exportação de
// Ped./Nota com suas dependências", service central): opened by the note
// header for its current note, the export already run. The default shows
// nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class QWidget;

class TExibeExportacaoNota : public QObject {
 public:
  explicit TExibeExportacaoNota(QObject* dono = nullptr) : QObject(dono) {}
  virtual void ExibeExportacao(qint64 nuNota, QWidget* parent) {
    Q_UNUSED(nuNota);
    Q_UNUSED(parent);
  }
};
using RegistroExibeExportacaoNota = TRegistroServico<TExibeExportacaoNota>;
