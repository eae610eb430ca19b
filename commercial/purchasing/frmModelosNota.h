#pragma once
// The note-model dialog of purchasing: a plain list of the document models
// (TGFMON) with OK and Cancel.
#include <QDialog>

#include "base/servicos/frmModelosNota.h"

class QListWidget;
class TDmTSI;

class TdlgModelosNota : public QDialog {
 public:
  TdlgModelosNota(TDmTSI& dm, QWidget* parent = nullptr);
  QListWidget* lista = nullptr;
  // The template file of the selected model (empty when none is selected).
  QString CaminhoEscolhido() const;
};

class TfrmModelosNotaCompras : public TfrmModelosNota {
 public:
  TfrmModelosNotaCompras(TDmTSI& dm, QObject* dono = nullptr) : TfrmModelosNota(dono), dm_(dm) {}
  bool Escolhe(QString& caminho) override;

 private:
  TDmTSI& dm_;
};

// Installs the purchasing dialog as the note-model dialog (program start).
void RegistraModelosNotaCompras(TDmTSI& dm);
