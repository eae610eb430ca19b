#pragma once
// The ROI file window: the state file window in ROI mode (exits only, the
// file named after the company and the moment) with the transfer of a ROI
// file to the state's FTP server from its pop-up menu.
#include "fiscal/forms/frmSintegra.h"

class QAction;

class TfrmROI : public TfrmSintegra {
  Q_OBJECT
 public:
  explicit TfrmROI(QWidget* parent = nullptr);

  void FormCreate() override;
  sintegra::TOpcoesSintegra PreparaConsultas() override;
  // Writes the ROI file of the options.
  QString GeraRegistros(const sintegra::TOpcoesSintegra& o) override;
  // Offers to send the file just written.
  void AposGeracao(const QString& arquivo) override;
  // Sends a ROI file chosen in the folder.
  void mnuTransferirArquivoClick();
  // Sends the file; renamed ".transferido" only when the upload succeeded.
  bool TransfereArquivo(const QString& arquivo);

  QAction* mnuTransferirArquivo = nullptr;

 private:
  // Exits only, no optional registers or file name, the ROI caption.
  void AjustaROI();
};

namespace fiscal {
// "Fiscal" > "ROI..." (17123) and the class by name.
void RegistraTelaROI(TModeloMenu& modelo);
}  // namespace fiscal
