#pragma once
// "Configurações": how the road scale is reached, by access mode: the
// serial port settings (direct access), the vendor library's port, or the
// TCP scale server's host, port, model and digits. Only the mode's tab is
// shown; OK writes the mode's keys into the settings file (the other
// modes' keys stay).
#include <QDialog>

#include "logistics/weighing/balanca.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TfrmConfig : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConfig(QWidget* parent = nullptr);

  int TipoAcesso = 0;
  QString ArquivoConfig = balanca::kArquivoPadrao;
  balanca::ConfigBalanca Config;

  // Reads the settings file; shows the dialog only when it cannot be read
  // (or the barcode reader's file lacks a choice). QDialog::Accepted when
  // settings are available.
  int Executa();
  // Shows the mode's tab filled from Config.
  void Mostra();
  void btnOKClick();

  QTabWidget* pagConfig = nullptr;
  QButtonGroup *rdgPorta = nullptr, *gruPortaSerial = nullptr;
  QComboBox *cboVelocidade = nullptr, *cboDados = nullptr, *cboParidade = nullptr, *cboParada = nullptr,
            *cboFluxo = nullptr, *cmbBalanca = nullptr;
  QLineEdit* ediIP = nullptr;
  QSpinBox *spiPorta = nullptr, *spiDigitos = nullptr;
  QPushButton* btnOK = nullptr;
  QCheckBox* chkSimulador = nullptr;  // the program's simulated scale
};
