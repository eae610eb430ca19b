#pragma once
// Maintenance of the system parameters (TSIPAR): the tree of every parameter
// the user sees ("Todas Preferências") and the edit dialog of one row
// ("Preferências"), with the right to change decided per module and class.
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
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

class TfrmManutParamIndiv : public QDialog {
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

  std::unique_ptr<db::Query> queTSIPAR;
  QLineEdit* ediChaveParam = nullptr;
  QLabel* labParam = nullptr;
  QCheckBox* chkLOGICO = nullptr;
  QSpinBox* spiINTEIRO = nullptr;
  TCalculadoraEdit* calNUMDEC = nullptr;
  TCalendarioEdit* datDATA = nullptr;
  QPlainTextEdit* memTEXTO = nullptr;
  QComboBox* cmbLista = nullptr;
  QPushButton *btnOK = nullptr, *btnCancela = nullptr;

 protected:
  virtual int Mostra();  // modal show; tests answer in place of a person

 private:
  void MostraParametro();
  void Editando();
  bool preenchendo_ = false;
};

class TfrmManutParametros : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmManutParametros(QWidget* parent = nullptr);
  ~TfrmManutParametros() override;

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

  std::unique_ptr<db::Query> queTudo;
  QLineEdit* ediPesq = nullptr;
  QPushButton *btnAplicar = nullptr, *btnLimpar = nullptr, *btnAlterar = nullptr, *btnSair = nullptr;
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
