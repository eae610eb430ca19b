#pragma once
// "Filtro Por Produto": the notes of the hub that hold an item of one
// product (and, when the product has an extra stock control, of one control
// value). The condition keeps its values bound, never in its text.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCalendarioEdit;
class TPesqDuplo;
namespace db {
class Query;
}

class TfrmFiltroPorProduto : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFiltroPorProduto(QWidget* dono = nullptr);

  // Leaving the product lookup with a code: checks it and adapts the
  // control editor to the product.
  void pesProdutoExit();
  // The control editor of the product's control kind (only with the
  // commercial parameter UTILIZACONTROLE).
  void AjustaControle(qint64 codProd);
  // Builds the condition and closes with OK.
  void btnOKClick();

  // The condition on the hub's notes ("AND EXISTS (SELECT 1 FROM TGFITE
  // WHERE NUNOTA = CAB.NUNOTA" ... ")") and its bound values.
  QString Filtro;
  QList<QPair<QString, QVariant>> Valores;
  // The control value typed in the editor shown (empty without one).
  QString ValorControle() const;

  TPesqDuplo* pesProduto = nullptr;
  QLabel* lblControle = nullptr;
  QLineEdit* ediCONTROLE = nullptr;
  QComboBox* looCONTROLE = nullptr;
  TCalendarioEdit* datCONTROLE = nullptr;
  QLineEdit* CalCONTROLE = nullptr;
  QComboBox* cbLISTA = nullptr;
  db::Query* queProdutos = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancelar = nullptr;

 private:
  QWidget* editorControle_ = nullptr;
};
