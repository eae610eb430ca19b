#pragma once
// "Ajustes da Apuração": the adjustment rows of a company's monthly
// assessment (the company, month, state, tax, line, sequence and standard
// observation, the adjustment kind and process), with the notes that make
// each one up below it. A new adjustment takes its key from the counters; a
// new note carries its adjustment's key and the next order in it.
#include "base/f1DBSD.h"

class TTovGrade;
class TTovQuery;
class TdmLIV;
class TModeloMenu;

class TfrmAjustesApuracao : public Tf1DBSD {
  Q_OBJECT
 public:
  explicit TfrmAjustesApuracao(QWidget* parent = nullptr);
  ~TfrmAjustesApuracao() override;

  void FormCreate() override;
  void dsetSingleBeforePost() override;
  // Opens the notes of the current adjustment.
  void AbreNotas();

  TTovQuery* queNotas = nullptr;
  TTovGrade* griNotas = nullptr;
  TdmLIV* dmLIV = nullptr;
};

namespace fiscal {
// Registers the adjustments window in the menu model and the class registry.
void RegistraTelaAjustesApuracao(TModeloMenu& modelo);
}  // namespace fiscal
