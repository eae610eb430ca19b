#pragma once
// Product labels on text printers: the bytes that the product label dialog
// sends to a dot-matrix (or any text) printer for its text kinds, several
// labels of three fixed-width lines side by side:
//   0  company, code and reference, description; 40 wide, 2 per row
//   2  order labels with a header row per note; 19 wide, 5 per row
//   3  code, description and note with the stock bar code; 34 wide, 4 per row
//   5  reference and price; 19 wide, 5 per row
// Pure functions from label rows to bytes (Windows-1252, CR LF line ends);
// the dialog reads the rows and the printer output takes the bytes.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

namespace etiquetasProduto {

// One row of the dialog's item list with what the kind reads for it.
struct TLinhaEtiqueta {
  int CodProd = 0;
  qint64 NumNota = 0;
  QDate DtNeg;
  QString DescrProd, Referencia, Controle;
  QString RazaoSocial;  // kind 0: the item company's name
  QString CodBarra;     // kind 3: the stock row's bar code
  QString Preco;        // kind 5: the price already formatted as money
  num::Decimal Qtde;    // "Qtde de Etiquetas" as the user left it
};

// The control sequence the printer type needs first (the type box's index:
// 1 and 3 "ELEBRA/RIMA", "RIMA/ITAUTEC"; 2, 5 and 7 "EPSON", "OUTRAS",
// "XEROX LASER"; 4 "ELGIN"; 6 "DESKJET"; 0 none).
QByteArray CodigoCompressao(int tipoImpressora);

// How many labels a row gives: kinds 3, 9 and 11 round the quantity to the
// nearest whole number (halves to the even neighbour), the others cut it;
// nothing below 1.
int QuantidadeEtiquetas(int tipo, num::Decimal qtde);

// The bytes of a run of kind 0, 2, 3 or 5 (another kind raises).
QByteArray EtiquetasTexto(int tipo, const QList<TLinhaEtiqueta>& linhas, const QByteArray& compressao);

}  // namespace etiquetasProduto
