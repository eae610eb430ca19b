#pragma once
// Product labels on pages: what the page-layout kinds lay out, without the
// layouts themselves. The EAN-13 bar-code font's text of a 13-digit code
// (kind 6), the rows of kind 6's sheet from a start position with a blank
// label between products, and the lines of kind 15's A4 form (blocks of
// ten lines per note).
#include <QList>
#include <QString>

#include "platform/num/Decimal.h"

namespace etiquetasProduto {

// The text that the EAN-13 font draws as the bar code: the leading digit's
// character (35 + d1), "!", d2 d4 d6 as they are and d3 d5 d7 moved up 17
// codes (the A-B-A-B-A-B parity of a leading 7), "-", d8 to d13 moved up 49
// codes, "!". A code that is not of 13 characters comes back unchanged.
QString TextoFonteEAN(const QString& codigo);

// Kind 6: one label per row of the sheet (four across); empty rows are
// blank positions.
struct TEtiquetaFolha {
  QString Codigo, Descricao;
};
struct TItemFolha {
  int CodProd = 0;
  QString Referencia, DescrProd;
  int Etiquetas = 0;
};
QList<TEtiquetaFolha> FolhaEAN(int inicio, const QList<TItemFolha>& itens);

// Kind 15: the items of the notes (in the order of the note list) and the
// form's lines, sorted: each note's items, then empty lines up to ten, or
// up to twenty-one past ten.
struct TItemFormulario {
  qint64 NuNota = 0;
  int CodParc = 0;
  QString NomeParc;
  int CodProd = 0;
  QString DescrProd;
  num::Decimal QtdNeg;
};
struct TLinhaFormulario {
  qint64 NuNota = 0;
  int CodParc = 0;
  QString NomeParc, DescrProd, Ordem;
  num::Decimal QtdNeg;
};
QList<TLinhaFormulario> FormularioA4(const QList<qint64>& notas, const QList<TItemFormulario>& itens);

}  // namespace etiquetasProduto
