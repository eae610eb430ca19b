#pragma once
// Maintenance of the system parameters (TSIPAR): the tree of every parameter
// the user sees ("Todas Preferências") and the edit dialog of one row
// ("Preferências"), with the right to change decided per module and class.
// Both are OK/Cancel dialogs of the base chain (access log, certification
// and field adaptation when created).
#include <QHash>
#include <QStringList>
#include <memory>

#include "base/TovOkCan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TCalculadoraEdit;
class TCalendarioEdit;
namespace db {
class DataSet;
class Query;
}  // namespace db

// DESCRICAO + " = " + the value text of the row by its TIPO.
QString TextoValorParametro(db::DataSet& ds);

// A text parameter is stored with CR LF line ends, as the rest of the ERP
// writes them, whatever the memo gives.
class TfrmManutParamIndiv : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmManutParamIndiv(QWidget* parent = nullptr);
  ~TfrmManutParamIndiv() override;
  bool Edita(const QString& chave, int codUsu);

  void FormShow();
  void btnOKClick();
  void btnCancelaClick();
  void queTSIPARAfterEdit();
  void cmbListaChange();

  db::Query* queTSIPAR = nullptr;
  QLineEdit* ediChaveParam = nullptr;
  QLabel* labParam = nullptr;
  QCheckBox* chkLOGICO = nullptr;
  QSpinBox* spiINTEIRO = nullptr;
  TCalculadoraEdit* calNUMDEC = nullptr;
  TCalendarioEdit* datDATA = nullptr;
  QPlainTextEdit* memTEXTO = nullptr;
  QComboBox* cmbLista = nullptr;
  // btnOK reads "C&onfirmar"; btnCancela "&Cancelar".

 protected:
  virtual int Mostra();  // modal show; tests answer in place of a person

 private:
  void MostraParametro();
  void Editando();
  bool preenchendo_ = false;
};

class TfrmManutParametros : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmManutParametros(QWidget* parent = nullptr);
  ~TfrmManutParametros() override;

  // The base creation steps, then the window's own: the unfiltered SQL is
  // kept after the certification, the edit dialog and the permission table
  // are made.
  void FormCreate() override;

  void ExibeParametros(const QStringList* chaves = nullptr);

  void FormShow();
  void FormClose();
  void btnAplicarClick();
  void btnLimparClick();
  void btnAlterarClick();
  void treTudoDblClick();
  void treTudoChange();
  void popContrairClick();
  void popExpandirNivel1Click();
  void mnuExpandirNivel2Click();
  void mnuExpandirNivel3Click();
  void AtualizaBotaoAlterar();
  int DireitosPermissao(const QString& permissao);

  db::Query* queTudo = nullptr;
  QLineEdit* ediPesq = nullptr;
  QPushButton *btnAplicar = nullptr, *btnLimpar = nullptr, *btnAlterar = nullptr;
  QPushButton* btnSair = nullptr;  // the base's btnCancela, reading "&Sair" (btnOK is hidden)
  QTreeWidget* treTudo = nullptr;
  TfrmManutParamIndiv* frmIndiv = nullptr;
  bool Alterado = false;

 protected:
  virtual int Mostra();

 private:
  void CarregaPermissoes();
  void CarregaArvore();
  void Altera();
  QStringList sqlSemFiltro_;
  QStringList chaves_;
  QString modulo_ = QStringLiteral("*");
  QHash<QString, QString> permissoes_;
};
