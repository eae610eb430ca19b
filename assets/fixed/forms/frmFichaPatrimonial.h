#pragma once
// "Ficha Patrimonial": the asset card of a product (TfrmFichaProduto) in a
// dialog that sends the selected asset codes back to the asset dialogs of a
// note; opened alone from the menu, it lists the assets of any product.
#include <QDialog>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TModeloMenu;

class TfrmFichaProduto : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmFichaProduto(QWidget* pai = nullptr);
  void btnAplicarClick();
  void btnEnviarSelecClick();
  void LimpaSelecao();
  QStringList Selecionados() const;
  // The user's preferences under the settings name: the three states, the
  // product, possessor and contract filters and the sort field.
  void Configura(const QString& chave, const QString& nomeConfig);
  void CarregaPreferencias();
  void SalvaPreferencias();
  // "Exportar p/Excel...": the list as shown, to a workbook.
  void popExpExcellClick();
  QString Ordem = QStringLiteral("CODBEM");

  QLabel* labProduto;
  QLineEdit* pesProduto;
  QLineEdit* pesPossuidor;
  QLineEdit* pesContrato;
  QLineEdit* pesBens;
  QCheckBox* chkEstoque;
  QCheckBox* chkLocado;
  QCheckBox* chkBaixado;
  QPushButton* btnAplicar;
  QPushButton* btnEnviarSelec;
  QTableWidget* gridBens;
  QLabel* labQtdBens;
  QStringList* Selecao = nullptr;  // the dialog's list, when linked
  std::function<void()> AoEnviar;
  QString ChaveLayout, NomeConfig;
};

class TfrmFichaPatrimonial : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFichaPatrimonial(QWidget* pai = nullptr);
  ~TfrmFichaPatrimonial() override;
  // Lists the product's assets (0: any product) and shows the dialog;
  // QDialog::Accepted when codes were sent.
  int Seleciona(int codProd);
  // The same without waiting (the menu's window and the tests).
  void Prepara(int codProd);
  void btnCancelaClick();
  TfrmFichaProduto* Ficha;
  QPushButton* btnCancela;
  QStringList Selecao;
};

// The menu entry "Ficha Patrimonial..." and its class.
void RegistraTelasBens(TModeloMenu& modelo);
