#pragma once
// The list of the asset card: the assets of a product with their state (in
// stock, rented out, written off), their notes, their possessor, their
// stock location, their current department and their depreciation
// figures. Every filter is a bound value; the sort field and the columns a
// user's filter names come from the list's own columns.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

#include "base/conversoes.h"

class TDmTSI;

namespace fichaBens {

// A column of the list: its field name, its label and the expression it
// reads; `ordenavel` false for the columns the list cannot be sorted by.
struct Coluna {
  QString campo, rotulo, expressao;
  bool ordenavel = true;
  bool departamento = false;  // only with "Exibir Departamento"
};
const std::vector<Coluna>& Colunas();
// The expression of each column, by field name (a user's filter names the
// columns through it).
QHash<QString, QString> Expressoes(bool departamento);

struct Filtro {
  QString produto, possuidor, contrato;  // codes as typed; empty: no filter
  QString codBem;                        // the search text: one asset code
  bool estoque = false, locado = false, baixado = false;
  bool departamento = false;             // "Exibir Departamento"
  QString ordem = QStringLiteral("CODBEM");  // a field, " Desc" when descending
};

// The statement of the list: the card's own conditions, then the user's
// conditions (built over Expressoes) when given; the binds it needs are
// added to `binds`. A code filter that is not a whole number is refused
// with the field's name.
QStringList MontaSQL(const Filtro& f, const QStringList& condicoesUsuario, conv::Binds& binds);
// The rows of the list.
QList<QVariantMap> Consulta(TDmTSI& dm, const Filtro& f);
// A typed code as a whole number; otherwise refused with its label.
qint64 Codigo(const QString& texto, const char* rotulo);
// The sort field after a click on its title (the same field again reverses
// the order); "Impossível ordenar por este campo !" for a column that
// cannot sort the list.
QString OrdemPeloTitulo(const QString& ordemAtual, const QString& campo);
// With "Exibir Departamento" off, a user's filter that names the label of
// the department or the company is refused.
void VerificaFiltroDepartamento(const QString& filtro, bool departamento);

// Where the asset is: for an asset out under a contract the contract, its
// partner, the transfer-out note and its partner, the contract's equipment
// and environment; ESTADO "Baixado", "Locado" or "Em Estoque".
QVariantMap Destino(TDmTSI& dm, qint64 codProd, const QString& codBem);

}  // namespace fichaBens
