#pragma once
// "Preferências - Movimentação Financeira": the due-date interval the
// financial movement window opens with (today, the current week, the
// current month, everything, or the last and next days typed) and whether
// it opens when the user enters the system, kept in the user's form
// settings under the window's key.
#include <functional>

#include "base/TovOkCan.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

class TfrmPrefFinan : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPrefFinan(QWidget* parent = nullptr);

  QCheckBox* chkMostraTela = nullptr;
  QComboBox* cboTipoPref = nullptr;
  QGroupBox* grpPersonalizado = nullptr;
  QSpinBox *spiUltimos = nullptr, *spiProximos = nullptr;

  // The preferences of the key (read when shown).
  void Carrega(const QString& chave);
  // The day fields are editable only for "Personalizado".
  void cboTipoPrefChange();
  // Refuses negative days; saves the key's lines and closes with OK.
  void btnOKClick();

  // Shows the preferences of the window key modally; OK saves them.
  static int Executa(const QString& chave);
  // How the dialog is shown (tests answer without a person).
  static std::function<int(TfrmPrefFinan&)> ExecutaModal;

 private:
  QString chave_;
};
