#pragma once
// The FILTRO and ORDEM sections of a print template, read as a small
// language instead of being pasted into SQL: conditions and order keys may
// name only columns of the item query's aliases (I = TGFITE, P = TGFPRO)
// that the database catalogue knows, and every constant becomes a bound
// parameter. Anything else (";", comments, sub-selects, functions, unknown
// columns) is refused with "Linha inválida no modelo: " + the line.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {
class Catalogue;
}

namespace impressao {

// One FILTRO line as SQL: "AND (" + the condition + ")", its constants
// replaced by parameters :<prefixo>1, :<prefixo>2, ... whose values are in
// valores (same order; integers, decimals or texts).
struct FiltroSql {
  QString sql;
  QStringList nomes;
  QVariantList valores;
  bool usaProduto = false;  // names a P column
};

// Reads one FILTRO line. The line starts with AND (its connective); inside
// it AND, OR, NOT and parentheses combine comparisons (=, <>, !=, <, >, <=,
// >=), [NOT] LIKE, [NOT] IN (constants) and IS [NOT] NULL. The first
// parameter takes the number primeiroParametro.
FiltroSql CompilaFiltro(const QString& linha, db::Catalogue& catalogo, const QString& prefixo,
                        int primeiroParametro);

// The ORDEM lines (already upper-cased): one list of columns separated by
// commas, each optionally followed by ASC or DESC, across the lines.
struct OrdemSql {
  QString ordem;   // " I.CODPROD DESC, P.DESCRPROD": each key after a blank
  QString colunas; // " I.CODPROD, P.DESCRPROD": the keys without ASC or DESC
  bool usaProduto = false;
};
OrdemSql CompilaOrdem(const QStringList& linhas, db::Catalogue& catalogo);

// The message of a refused line.
QString MensagemLinhaInvalida(const QString& linha);

}  // namespace impressao
