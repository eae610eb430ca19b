#pragma once
// The sales label of an EPL2 label printer: a Code 128 bar code carrying
// the product, the unit, the seller and the quantity ("#" + product in five
// digits + unit + seller in three digits + quantity in hundredths in five
// digits), the same data as text, and the product's description. Each line
// ends with CR LF; the text is Windows-1252.
#include <QByteArray>
#include <QString>

#include "platform/num/Decimal.h"

namespace etiquetaVenda {

struct TEtiqueta {
  int CodProd = 0;
  int Vendedor = 0;
  num::Decimal Quantidade;
  QString Unidade;
  QString Descricao;
};

// The values a label can carry: quantity above 0 and below 100, product up
// to 99999, seller from 0 to 999, a unit of two characters. Raises
// "Informe a quantidade!", "Informe a unidade!" or "Valor fora do limite da
// etiqueta.".
void Valida(const TEtiqueta& e);
// The quantity in hundredths in five digits, without any separator
// (12,5 gives "01250").
QString Quantidade5(num::Decimal q);
// The bar-code data: "#00123UN00701250".
QString CodigoBarras(const TEtiqueta& e);
// The commands of one label (after Valida).
QByteArray Comandos(const TEtiqueta& e);

}  // namespace etiquetaVenda
