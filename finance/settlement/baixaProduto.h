#pragma once
// Write-off by product: what each item of a stock note still has unpaid
// (quantity and value, the note's value shared over its items), the value
// that follows a typed quantity and the quantity that follows a typed value,
// the spreading of a payment over the chosen items, the checks of the
// dialog's OK and the rows of TGFREC that the write-off's posting records.
#include <QString>
#include <vector>

#include "platform/num/Decimal.h"

namespace db {
class Connection;
}

namespace baixaProduto {

struct TItem {
  int Sequencia = 0;
  qint64 CodProd = 0;
  QString DescrProd;
  num::Decimal QtdNeg;   // quantity still unpaid
  num::Decimal VlrUnit;  // unit value of what is unpaid
  num::Decimal VlrTot;   // value still unpaid
  bool Selecao = false;
  num::Decimal QtdBaixa, VlrBaixa;  // paid now
  qint64 CodLocal = 0;
  QString Controle;
};

// The title a write-off by product is for: its note and value. A title
// that does not come from stock is refused.
struct TTitulo {
  qint64 NuFin = 0, NuNota = 0;
  num::Decimal VlrDesdob;
};
TTitulo LeTitulo(db::Connection& c, qint64 nuFin);

// The items of the note that still have something to pay, in sequence
// order: the note's value is shared over its items in proportion to their
// values (the rounding rest on the largest), less what the note's titles
// already paid of each (matched on product, location and batch, a missing
// batch matching a blank one).
std::vector<TItem> CarregaItens(db::Connection& c, qint64 nuNota);

// The value of a typed quantity (the row's whole value when within 0.02 of
// it), and the quantity of a typed value (the whole quantity when within
// 0.02 of it; 0 without a unit value).
num::Decimal ValorDaQuantidade(const TItem& item, num::Decimal qtd);
num::Decimal QuantidadeDoValor(const TItem& item, num::Decimal vlr);
// Refuses a value above the row's unpaid value, a quantity above its
// unpaid quantity.
void ValidaValor(const TItem& item, num::Decimal vlr);
void ValidaQuantidade(const TItem& item, num::Decimal qtd);

enum class Campo { VlrTot, VlrBaixa };
// The sum of the field over the rows selected or already paying something.
num::Decimal SomaSelecionados(const std::vector<TItem>& itens, Campo campo);
// Spreads `valor` over the selected rows in proportion to their unpaid
// values; the rounding rest goes to the first of the largest.
void DistribuiValor(std::vector<TItem>& itens, num::Decimal valor);
// The checks of OK; answers the products' total.
num::Decimal ValidaTotal(const std::vector<TItem>& itens, num::Decimal vlrDesdob, num::Decimal valorBaixa);
// One TGFREC row per listed item (zero ones included), inside the caller's
// transaction: the write-off's posting records them with the write-off, so
// that a refused confirmation leaves none behind and a retry writes them once.
void GravaRecebimentos(db::Connection& c, qint64 nuFin, const std::vector<TItem>& itens);

}  // namespace baixaProduto
