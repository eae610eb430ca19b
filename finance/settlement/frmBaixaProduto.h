#pragma once
// "Baixa por Produto": which of a stock note's items, and how much of each
// in quantity or value, a write-off pays. The grid lists what each item
// still has unpaid; the user selects rows and types quantities or values,
// or spreads "Valor da baixa:" over the selected rows. OK checks the total
// and keeps the rows: the write-off's posting records them (TGFREC) in its
// own transaction, and reads the products' total.
#include <vector>

#include "base/TovOkCan.h"
#include "finance/settlement/baixaProduto.h"

class QLineEdit;
class QLabel;
class TTovGrade;
class TDBNavegador;
namespace db {
class MemoryTable;
}

class TfrmBaixaProduto : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmBaixaProduto(QWidget* parent = nullptr);

  db::MemoryTable* memItens = nullptr;
  TTovGrade* wwDBGrid1 = nullptr;
  TDBNavegador* navItens = nullptr;
  QLabel* lblValor = nullptr;
  QLineEdit* ediValor = nullptr;
  QPushButton* btnDistribuir = nullptr;

  qint64 NuNota = 0, NuFin = 0;
  num::Decimal VlrDesdob;
  // After OK: the products' total and the rows for the posting.
  num::Decimal TotalProdutos;
  std::vector<baixaProduto::TItem> Recebimentos;

  // Checks the title, loads its note's items and shows the dialog modally.
  int BaixaPorProduto(qint64 nuFin);
  // Loads the items without showing anything.
  void Prepara(qint64 nuFin);
  void CarregaItens();
  num::Decimal SomaSelecionados(baixaProduto::Campo campo);
  void btnDistribuirClick();
  void btnOKClick();
  void memItensQTDBAIXAChange();
  void memItensVLRBAIXAChange();
  void memItensQTDBAIXAValidate();
  void memItensVLRBAIXAValidate();
  void memItensSELECAOChange();
  void ediValorExit();
  num::Decimal ValorBaixa() const;
  void SetaValorBaixa(num::Decimal v);

 private:
  std::vector<baixaProduto::TItem> Itens();
  baixaProduto::TItem ItemAtual() const;
  void Preenche(const std::vector<baixaProduto::TItem>& itens);
  bool mudandoQtd_ = false, mudandoVlr_ = false;
};
