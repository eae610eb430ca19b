#pragma once
// "Configurações SiTEF": the terminal's server, store, terminal, PIN-pad
// text, cheque reading and PIN-pad libraries' folder.
#include "base/TovOkCan.h"
#include "pos/sitef/regrasSiTEF.h"

class QGroupBox;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TfrmConfigSiTEF : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfigSiTEF(QWidget* parent = nullptr);
  QLineEdit* edtEnderecoIP = nullptr;
  QLineEdit* edtCodLoja = nullptr;
  QLineEdit* edtNumeroTerminal = nullptr;
  QLineEdit* edtMensagem = nullptr;
  QGroupBox* rgpLeitura = nullptr;
  QRadioButton* radManual = nullptr;
  QRadioButton* radLeitora = nullptr;
  QLineEdit* edtPathDLLs = nullptr;
  QCheckBox* chkSimulador = nullptr;
  QToolButton* btnPathDLLs = nullptr;
  int TipoLeituraCheque = 0;
  QString ParamAdic;

  void FormCreate() override;
  void FormShow();
  void btnOKClick();
};

class TModeloMenu;
namespace pos {
// The card-client library's windows: the menu entry of the settings and the
// SiTEF window the transactions use.
void RegistraTelasSiTEF(TModeloMenu& modelo);
}  // namespace pos
