#pragma once
// The database routines of prices and stock, registered by name as our own
// C++ functions (platform/db StoredProc): STP_OBTEM_PRECO2 and
// STP_OBTEM_PRECO3 (the price of a product in a price-table version), and
// STP_VALIDA_ESTOQUE312 and STP_EXPLODIRSERIELOTE (the stock available to an
// item under its product's rule; the lot explosion of a note item).
#include <QString>

namespace db {
class Connection;
}

void RegistraRotinasPreco();
void RegistraRotinasEstoque();

// What STP_VALIDA_ESTOQUE312 answers for an item: the quantity available
// and the rule letter (trimmed, in capitals).
struct TEstoqueValidado {
  double quantidade = 0;
  QString valEst;
};
// Calls STP_VALIDA_ESTOQUE312 with the values as given (each caller chooses
// its own lot and lot status, " " and "N" for any).
TEstoqueValidado ValidaEstoque312(db::Connection& c, qint64 codEmp, qint64 codProd, qint64 codLocal,
                                  const QString& controle, const QString& statusLote);
