#pragma once
// "Geração do Arquivo de Movimentos": the movement file of one of the
// company's printers and a period, written and signed, with its progress
// and a button that stops it.
#include "base/TovOkCan.h"

class QComboBox;
class QLabel;
class QPushButton;
class TCalendarioEdit;

class TfrmGeraArquivoMovto : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmGeraArquivoMovto(QWidget* parent = nullptr);

  QComboBox* pesqImpressora = nullptr;
  TCalendarioEdit* calDataInicial = nullptr;
  TCalendarioEdit* calDataFinal = nullptr;
  QLabel* lblProgresso = nullptr;
  QPushButton* btnParar = nullptr;

  // Lists the printers of the company of the user's coupon model.
  void CarregaImpressoras();
  void SelecionaImpressora(int codMaq);
  int CodMaquina() const;
  // "MF" from the dialog (named after today), "RZ" after a Z reduction
  // (named after the printer's last reduction day).
  QString GerarArquivo(const QString& tipo, bool interativo);
  void btnOKClick();

 private:
  int codEmp_ = 0;
  QString erroEmpresa_;
  bool parar_ = false;
};
