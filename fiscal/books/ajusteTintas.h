#pragma once
// Tinted paints in the fiscal files. A paint tinted by a formula is sold as
// one item and carries the note's taxes and discount, while its raw
// materials (the formula's items, USOPROD 'D', linked to it in TGFVAR) may
// carry none. Where the files write the raw materials in the paint's place,
// each of them takes the paint's CFOP, tax code and rates and its amounts in
// proportion to its value. The values are worked out for the file only: the
// note's items stay as they were confirmed.
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace db {
class Connection;
}

namespace livros {

// Whether a product is a tinted paint: a formula code other than none or
// "0", and a description beginning neither with "BASE" nor with "VERNIZ"
// (bases and varnishes are sold as they are). The SQL condition on alias PRO.
extern const char* const kCondicaoTinta;

// The eleven columns a raw material takes from its paint.
const QStringList& ColunasAjusteTintas();

// The raw materials of the note's tinted paints that are to take the paint's
// values, by their SEQUENCIA: for each paint with an ICMS, ST, IPI or
// discount amount that at least one of its raw materials lacks, every raw
// material of value above 0 gets the paint's CODCFO, CODTRIB, ALIQICMS and
// ALIQIPI and its BASEICMS, VLRICMS, BASESUBSTIT, VLRSUBST, BASEIPI, VLRIPI
// and VLRDESC times its share of the paint's value, to cents. Paints of
// value 0 are passed over.
QHash<qint64, QVariantMap> AjusteTintasNota(db::Connection& c, qint64 nuNota);

// Writes the adjusted values over the rows of those raw materials (rows
// carrying SEQUENCIA); only the `colunas` given (all eleven when empty).
void AplicaAjusteTintas(const QHash<qint64, QVariantMap>& ajuste, QList<QVariantMap>& itens,
                        const QStringList& colunas = {});

}  // namespace livros
