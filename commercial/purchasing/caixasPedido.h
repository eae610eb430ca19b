#pragma once
// Boxes of closed drums linked to an order of one product: the boxes still
// available (closed drums of no order, of the chosen quality, filled into
// some note item), the boxes linked to the order, the order's single item
// and the difference between what it asks and what the linked boxes give
// (weight for KG, boxes for CX, litres for LT). Linking and unlinking work
// on the two lists in memory; Confirma writes the links and the order's
// weights and Rejeita removes them, each in its own transaction, on the
// order's locked row. No widgets: the dialog wires the lists to grids.
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace caixas {

struct TCaixa {
  QString NroCaixa;
  int Classificacao = 0;  // 0: any (a box read back from the order's links)
  qint64 Quantidade = 0;  // drums
  num::Decimal Peso, Litros;
  bool Selecionado = false;
};

struct TItemPedido {
  int CodProd = 0;
  QString Unidade;  // "CX", "KG" or "LT"
  num::Decimal Quantidade;
  QString Controle;
  bool LoteDefinido = false;  // the item already has a lot
};

// Whether a box number lies in a range: numerically when the three are
// whole numbers, else as text.
bool NaFaixa(const QString& caixa, const QString& inicio, const QString& fim);

class TCaixasPedido {
 public:
  explicit TCaixasPedido(db::Connection& c) : c_(c) {}

  // Reads the order's item and both lists; raises the refusals of an order
  // that cannot take boxes.
  void AbreNota(qint64 nuNota);
  // The available boxes again (after a change of quality or "Terceiros").
  void AbreDisponiveis();

  qint64 NuNota() const { return nuNota_; }
  const TItemPedido& Item() const { return item_; }
  QList<TCaixa> Disponiveis, Vinculadas;
  int Classificacao = 4;  // 1, 2, 3 (rejected) or 4 (all)
  bool Terceiros = false;
  // True after loading a non-empty linked list, false after any change.
  bool ListaGravada = false;

  // Raises when the order was invoiced (DTFATUR filled).
  void VerificaFaturado();
  // Links one available box (by its row), the marked ones, or those of a
  // range. VinculaSelecionadas raises when none is marked.
  void Vincula(int linhaDisponivel);
  void VinculaSelecionadas();
  void VinculaFaixa(const QString& inicio, const QString& fim);
  // Puts the linked boxes of these rows back into the available list.
  void Desvincula(QList<int> linhasVinculadas);

  // Totals of the linked list.
  num::Decimal PesoVinculado() const;
  num::Decimal LitrosVinculados() const;
  qint64 GaloesVinculados() const;
  // Ordered minus linked in the item's unit (rounded as the unit shows).
  num::Decimal Diferenca() const;
  // More linked than ordered by over 1 % of the order.
  bool ExigeLiberacao() const;
  // The linked total in the order's unit is above 0.
  bool TemVinculoNaUnidade() const;

  // Writes the links (only drums still available, each box's drum count
  // checked) and the order's PESOBRUTO and PESO; reloads.
  void Confirma();
  // Unlinks every drum of the order; reloads.
  void Rejeita();

 private:
  void LeItem();
  void AbreVinculadas();
  db::Connection& c_;
  qint64 nuNota_ = 0;
  TItemPedido item_;
};

}  // namespace caixas
