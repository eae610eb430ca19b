#pragma once
// The data collector's file: one fixed-width record of 28 characters per
// order item (the order number in 6 zero-filled digits, the item's code in
// 14 characters, the quantity in 8 zero-filled digits of thousandths), CR LF
// after each record, one file per order named by its number in 6 digits
// plus ".SEP". Pure functions: the dialog reads the rows, the writer makes
// the bytes, and a value that does not fit its field refuses the export
// naming the product, so the collector never receives a cut number.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/num/Decimal.h"

namespace coletor {

// One item of the order as the export reads it.
struct TItemColetor {
  qint64 NumNota = 0;
  int CodProd = 0;
  QString Referencia;   // the product's reference
  QString CodBarraAlt;  // the alternative unit's bar code (empty: none)
  num::Decimal QtdNeg;
  // The alternative unit's factor and its "D" (multiply into the unit) or
  // other letter (divide); used only with a bar code.
  num::Decimal Quantidade = num::Decimal::Inteiro(1);
  QString DivideMultiplica;
};

// The code and the quantity that the item sends: the alternative unit's
// bar code with the quantity converted, else the reference and the ordered
// quantity.
QString Codigo(const TItemColetor& item);
num::Decimal Quantidade(const TItemColetor& item);

// The record of one item (28 characters, without line end); raises, naming
// the product, when the order number, the code or the quantity does not
// fit its field.
QString Registro(const TItemColetor& item);

// The file name of an order: "000123.SEP".
QString NomeArquivo(qint64 numNota);

// The bytes of one order's file (records in the order given, CR LF each).
QByteArray Arquivo(const QList<TItemColetor>& itens);

// The transfer utility's arguments for the file and the port (1 or 2):
// "-s38", "-p2", "-x", "P", the file.
QStringList ArgumentosTransferencia(int porta, const QString& arquivo);

}  // namespace coletor
