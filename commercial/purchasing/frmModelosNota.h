#pragma once
// The note-model dialog of purchasing ("Modelos de Nota Fiscal/Duplicatas/
// Boletos"): the print models (TGFMON) by code, name and template path, read
// only, with OK (also a double click) and Cancel. OK leaves the chosen model
// as the current row of queTGFMON.
#include "base/TovOkCan.h"
#include "base/servicos/IFrmModelosNota.h"

class TDmTSI;
class TTovGrade;
namespace db {
class Query;
}

class TdlgModelosNota : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TdlgModelosNota(TDmTSI& dm, QWidget* parent = nullptr);
  db::Query* queTGFMON = nullptr;
  TTovGrade* griModelos = nullptr;
  // OK: accepts (with an empty list too: no model, an empty path; Cancel or
  // the close box give no model).
  void btnOKClick();
  // The template file (CAMINHO) of the current model; empty when none.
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
