#pragma once
// The card-client library's field reading: one of four panels (a text with
// its mask, supervisor and password, a choice of two, an amount), with
// "&OK", "&Cancelar" and "&Retornar". The rules are sitef::TRegrasLeitura.
#include <QDialog>

#include "pos/sitef/regrasSiTEF.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmLeitura : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLeitura(QWidget* parent = nullptr);
  QWidget* pnlEdit = nullptr;
  QWidget* pnlSenha = nullptr;
  QWidget* pnlTipoDocumento = nullptr;
  QWidget* pnlValor = nullptr;
  QLabel* lblPrompt = nullptr;
  QLineEdit* edtLeitura = nullptr;
  QLineEdit* edtSupervisor = nullptr;
  QLineEdit* edtSenha = nullptr;
  QGroupBox* grpTipoDocumento = nullptr;
  QRadioButton* radTipo1 = nullptr;
  QRadioButton* radTipo2 = nullptr;
  QLineEdit* edtValor = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnRetornar = nullptr;

  // Shows the panel the rules chose, emptied and focused.
  void Prepara(sitef::TRegrasLeitura& regras);
  void btnOKClick();
  QString Valor, Supervisor;
  // The Qt input mask of a mask as the library's screens write it.
  static QString MascaraQt(const QString& mascara);

 private:
  void MostraPainel(QWidget* painel);
  sitef::TRegrasLeitura* regras_ = nullptr;
};
