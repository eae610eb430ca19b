#pragma once
// "Gerar Arquivo XML Assinado de NF-e para Diretório": the processed XML of
// the approved (or, in the cancelled mode, the cancelled) notes a filter
// finds, written to a folder as "<key>-nfe.xml", "-cce.xml" or "-can.xml",
// with progress and a stop. The folder and the date kind are kept per user
// under "ESTUEXNFE".
#include "base/TovOkCan.h"

class QLineEdit;
class QSpinBox;
class QRadioButton;
class QProgressBar;
class QLabel;
class TPesqDuplo;
class TCalendarioEdit;
namespace db {
class MemoryTable;
class Query;
}  // namespace db

class TfrmExportacaoNFE : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmExportacaoNFE(QWidget* parent = nullptr);
  ~TfrmExportacaoNFE() override;

  TPesqDuplo *pesEmpresa = nullptr, *pesTOP = nullptr, *pesParceiro = nullptr;
  QLineEdit *ediChaveNFE = nullptr, *ediSerie = nullptr, *ediDiretorio = nullptr;
  QSpinBox* spiNota = nullptr;
  TCalendarioEdit *datIni = nullptr, *datFim = nullptr;
  QRadioButton* radDatas[4] = {};
  QPushButton *btnGerar = nullptr, *btnParar = nullptr, *btnDiretorio = nullptr;
  QProgressBar* barProgresso = nullptr;
  QLabel* lblProgresso = nullptr;
  db::MemoryTable* memFiltro = nullptr;  // one row: CODEMP, CODTIPOPER, CODPARC
  db::Query *queEmpresas = nullptr, *queTOPs = nullptr, *queParceiros = nullptr;

  // Cancelled notes (date "Cancelamento", no operation type) or approved ones.
  void ModoCanceladas(bool canceladas);
  bool Canceladas() const { return canceladas_; }
  void btnGerarClick();
  // Asks the running export to stop after the note in hand.
  void btnPararClick() { parar_ = true; }
  int ArquivosGerados() const { return arquivos_; }

  static constexpr int kCodigoTela = 16143;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void SalvaPreferencias();
  bool canceladas_ = false, parar_ = false;
  int arquivos_ = 0;
};

class TModeloMenu;
namespace fiscalforms {
// The NF-e screens of the menu: the XML export and the item complement editor.
void RegistraTelasNFe(TModeloMenu& modelo);
}  // namespace fiscalforms
