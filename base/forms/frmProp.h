#pragma once
// "Propriedades": how new codes of a screen's table are numbered, edited on
// the table's TGFNUM counter row of one company: automatically from the
// counter ("Automática", AUTOMATICO "S", with the last code used) or typed
// by hand ("Manual", "N").
#include "base/TovOkCan.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class TLigacaoCampo;
class TTovDBEdit;
namespace db {
class Query;
}

class TfrmProp : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmProp(QWidget* parent = nullptr);
  ~TfrmProp() override;

  // The dialog a screen has open, nullptr when none is.
  static TfrmProp* Instancia();
  // What the screen does: opens the counter row of the table and company
  // (the row exists: the caller made sure of it), shows the dialog modally
  // and frees it; answers the dialog's result.
  static int Executa(const QString& tabela, int codEmp, bool mostraEmpresa = false, QWidget* parent = nullptr);

  // Opens queNum on the table's row; with mostraEmpresa the caption names
  // the company.
  void Prepara(const QString& tabela, int codEmp, bool mostraEmpresa);

  db::Query* queNum = nullptr;  // dsoNum: the controls are bound to it
  QGroupBox* radTpNum = nullptr;
  QRadioButton* rbtAutomatica = nullptr;
  QRadioButton* rbtManual = nullptr;
  QLabel* labNumIni = nullptr;
  TTovDBEdit* eddNumIni = nullptr;

  // "Número Inicial:" only with "Automática"; the height follows.
  void AjustaTela();
  // A choice in the radio group: the field takes its letter.
  void radTpNumClick(bool automatica);
  void btnOKClick();

  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void MostraTipo();
  TLigacaoCampo* dsoNum_ = nullptr;
};
