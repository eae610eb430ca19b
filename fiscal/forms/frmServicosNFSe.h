#pragma once
// The service-invoice dialogs over the company's web services: the voiding
// of a range of RPS numbers ("Inutilização de Numeração") and the fetching
// of a company's authorisations of a date ("Buscar Autorização por
// Empresa/Data").
#include "base/TovOkCan.h"

class QPushButton;
class QSpinBox;
class QLineEdit;
class QLabel;
class TPesqDuplo;
class TCalendarioEdit;
class TdmNFEFiscal;
class TModeloMenu;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmNFDeServicoEletronica : public TfTovOkCan {
  Q_OBJECT
 public:
  static constexpr int kCodigoTela = 16104;
  explicit TfrmNFDeServicoEletronica(QWidget* parent = nullptr);

  TPesqDuplo* pesEmpresa = nullptr;
  QSpinBox* spiNotaInicial = nullptr;
  QSpinBox* spiNotaFinal = nullptr;
  QLineEdit* ediJustificativa = nullptr;
  QLabel* lblJustificativa = nullptr;
  QPushButton* btnEnviar = nullptr;
  // The module the calls go to (the program's one unless a test sets it).
  TdmNFEFiscal* Modulo = nullptr;

  void ValidaCampos();
  void btnEnviarClick();
  void LimpaCampos();

 private:
  db::MemoryTable* memCampos_ = nullptr;
  db::Query* queEmpresas_ = nullptr;
};

class TfrmAutorizacaoEmpData : public TfTovOkCan {
  Q_OBJECT
 public:
  static constexpr int kCodigoTela = 16140;
  explicit TfrmAutorizacaoEmpData(QWidget* parent = nullptr);

  TPesqDuplo* pesEmpresa = nullptr;
  TCalendarioEdit* calDtMov = nullptr;
  QPushButton* btnEnviar = nullptr;
  TdmNFEFiscal* Modulo = nullptr;

  void btnEnviarClick();

 private:
  db::MemoryTable* memCampos_ = nullptr;
  db::Query* queEmpresas_ = nullptr;
};

namespace fiscalforms {
// The two dialogs' menu entries and the module's ways to open them.
void RegistraTelasServicosNFSe(TModeloMenu& modelo);
}  // namespace fiscalforms
