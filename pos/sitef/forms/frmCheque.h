#pragma once
// "Leitura dos dados do cheque": the cheque typed field by field or read
// by the reader (CMC-7).
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmCheque : public QDialog {
  Q_OBJECT
 public:
  TfrmCheque(QWidget* parent, int tipoLeitura);
  QGroupBox* rgpLeitura = nullptr;
  QRadioButton* radManual = nullptr;
  QRadioButton* radLeitora = nullptr;
  QWidget* pnlDigita = nullptr;
  QWidget* pnlCMC7 = nullptr;
  QLineEdit *edtComp = nullptr, *edtBanco = nullptr, *edtAgencia = nullptr, *edtC1 = nullptr, *edtConta = nullptr,
            *edtC2 = nullptr, *edtNumCheque = nullptr, *edtC3 = nullptr, *edtCMC7 = nullptr;
  QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnRetornar = nullptr;
  int TipoLeitura = 0;
  QString DadosCheque;

  void FormShow();
  void rgpLeituraClick();
  void btnOKClick();
};
