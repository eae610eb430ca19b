#pragma once
// The database routines of prices and stock, registered by name as our own
// C++ functions (platform/db StoredProc): STP_OBTEM_PRECO2 and
// STP_OBTEM_PRECO3 (the price of a product in a price-table version), and
// STP_VALIDA_ESTOQUE312 and STP_EXPLODIRSERIELOTE (the stock available to an
// item under its product's rule; the lot explosion of a note item).
void RegistraRotinasPreco();
void RegistraRotinasEstoque();
