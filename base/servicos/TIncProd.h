#pragma once
// A product to add to a note's products tab, made by the service central and
// handed through the note header: product, local, control, unit and
// quantity (0: the tab's own quantity rules apply).
#include <QString>

struct TIncProd {
  qint64 CodProd = 0;
  int CodLocal = 0;
  QString Controle = QStringLiteral(" ");
  QString CodVol;
  double Quantidade = 0;
};
