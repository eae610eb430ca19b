#pragma once
// The list of the asset card: the assets of a product with their state (in
// stock, rented out, written off), their notes, their possessor and their
// depreciation figures. Every filter is a bound value.
#include <QList>
#include <QString>
#include <QVariantMap>

class TDmTSI;

namespace fichaBens {

struct Filtro {
  QString produto, possuidor, contrato;  // codes as typed; empty: no filter
  QString codBem;                        // the search text: one asset code
  bool estoque = false, locado = false, baixado = false;
  QString ordem = QStringLiteral("CODBEM");
};

// The rows of the list; a code filter that is not a whole number is refused
// with the field's name.
QList<QVariantMap> Consulta(TDmTSI& dm, const Filtro& f);
// A typed code as a whole number; otherwise refused with its label.
qint64 Codigo(const QString& texto, const char* rotulo);

}  // namespace fichaBens
