#pragma once
// "Ficha Patrimonial": the asset card of a product (TfrmFichaProduto) in a
// dialog that sends the selected asset codes back to the asset dialogs of a
// note; opened alone from the menu, it lists the assets of any product.
#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TforFiltros;
class TModeloMenu;
class TTovGrade;
class TTovQuery;

class TfrmFichaProduto : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmFichaProduto(QWidget* pai = nullptr);
  // Lists the assets: the user's saved filter (refused when it names the
  // department or company while "Exibir Departamento" is off), the product,
  // possessor, contract and code, the states ticked, in the sort order.
  void btnAplicarClick();
  // "&Filtros": the filter editor, then the list again.
  void btnFiltrarClick();
  void btnEnviarSelecClick();
  void LimpaSelecao();
  QStringList Selecionados() const;
  // The layout key of the list (key + "QUEBENS"), the filter editor (key +
  // the user's code in 4 digits) and the user's preferences under the
  // settings name: the three states, the product, possessor and contract
  // filters, the sort field and "Exibir Departamento".
  void Configura(const QString& chave, const QString& nomeConfig);
  void CarregaPreferencias();
  void SalvaPreferencias();
  // "Exportar p/Excel...": the list as shown, to a workbook.
  void popExpExcellClick();
  // "Selecionar Várias Linhas": turning it off empties the selection.
  void popSelecVariasClick();
  void popExibirDepartamentoClick();
  // A click on a column title sorts by it (again: descending).
  void gridBensTitleButtonClick(int coluna);
  // Page Up/Down move 20 rows, Up/Down one; true when the key was used.
  bool pesBensKeyDown(int tecla);
  // The panel of the current asset: its state, or who holds it.
  void queDestinoAfterOpen();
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
  QPushButton* btnFiltrar;
  QPushButton* btnEnviarSelec;
  TTovQuery* queBens;
  TTovGrade* gridBens;
  TforFiltros* Filtros = nullptr;
  QLabel* labQtdBens;
  QLabel* labEstado;
  QLabel* labResponsavel;
  QAction* popSelecVarias;
  QAction* popExpExcell;
  QAction* popAdicionaraFavoritos;
  QAction* popExibirDepartamento;
  QStringList* Selecao = nullptr;  // the dialog's list, when linked
  std::function<void()> AoEnviar;
  QString ChaveLayout, NomeConfig;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Rotula();
  void Colore();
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
