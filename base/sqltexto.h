#pragma once
// Routines that patch the SQL text of a query, held as a list of lines,
// before it is opened: tokens and marker comments replaced, the ordering
// replaced, extra conditions put in front of the ORDER BY or GROUP BY part,
// and the outer-join, concatenation and null-function syntax rewritten
// between the SQL Server and Oracle dialects. They work on text only and run
// nothing.
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/db/Connection.h"

// In every line holding `procura` (case-sensitive), every occurrence replaced
// by `troca`; nothing happens when `procura` is empty or equals `troca`.
// Note the order: search text, lines, replacement.
void TrocaTextoLista(const QString& procura, QStringList& sql, const QString& troca);
// Moves the first line holding "ORDER BY" or "GROUP BY" (any case) and every
// line after it from `sql` into `cauda` (emptied first).
void SeparaOrderBy(QStringList& sql, QStringList& cauda);
// Deletes the last line holding "ORDER BY" (any case) and every line after it.
void RemoveOrderBy(QStringList& sql);
// Replaces the ordering: RemoveOrderBy when the text holds "ORDER BY", then
// the line " ORDER BY " + `campos` appended.
void SetaOrderBy(QStringList& sql, const QString& campos);
// Rewrites every line towards Oracle ("+" to "||", ISNULL to NVL, "*=" to
// "=" ... " (+)") or back towards SQL Server.
void ConverteDialetoSQL(QStringList& sql, bool paraOracle);

// One parameter of a query as the debugging dump shows it.
struct ParametroDespejo {
  QString nome;
  QString valorTexto;
  bool textoOuData = false;  // the value is put between single quotes
};

// One field of the current record of an open query.
struct CampoDespejo {
  QString nome;
  QString rotulo;
  QString valor;
};

// The lines of the debugging dump of a query: its SQL under a header with the
// parameters' values in place of their names and, when the query is open,
// the fields of the current record with their labels and values.
QStringList MontaDespejoSQL(const QStringList& sql, const QList<ParametroDespejo>& params, bool aberta,
                            const QList<CampoDespejo>& campos);

namespace db {
class Query;
}

// A list of codes (NUNOTA, CODTIPOPER, ...) as a WHERE condition: the codes
// are bound as placeholders, never pasted, in groups of at most `porGrupo`
// (1 to 1000; 900 by default, below every engine's limit of bound values and
// Oracle's 1000 items of one list) per "IN (" group, the groups joined by OR
// and the whole in parentheses, so that further conditions may follow with
// AND: "(COL IN (:P0, :P1) OR COL IN (:P2))". Repeated codes count once, in
// their first place. An empty list gives "(1 = 0)": no rows, never "IN ()".
struct TCondicaoCodigos {
  QString Texto;
  QList<QPair<QString, qint64>> Valores;  // placeholder name (no colon), code
  int Grupos = 0;                          // "IN (" groups in the text
};
TCondicaoCodigos CondicaoListaCodigos(const QString& coluna, const QList<qint64>& codigos,
                                      const QString& prefixo = QStringLiteral("COD"), int porGrupo = 900);
// Binds the placeholders of a condition to a query whose text holds it.
void VinculaCodigos(db::Query& query, const TCondicaoCodigos& condicao);
// The placeholders of a condition as values bound by name, for the direct
// statements of a connection.
QList<QPair<QString, db::BoundValue>> ValoresCodigos(const TCondicaoCodigos& condicao);
// The codes of a list typed as text ("1, 2, 3", "(1,2)", or the groups of an
// older condition text ") OR <COLUNA> IN ("): integers only; anything else
// is refused with "Lista de códigos inválida: <texto>".
QList<qint64> CodigosDoTexto(const QString& texto);

// Settings-store switch of the debugging dump (section, name). Off unless an
// operator or developer turns it on.
constexpr const char* kSecaoDepuracao = "DEPURACAO";
constexpr const char* kChaveDespejaSQL = "DespejaSQL";

// Folder of the dumps: the user's own data folder, never a shared one.
QString PastaDespejoSQL();

// Writes the query's SQL with its parameters filled in (and its current
// record when open) to "<query name>.txt" in PastaDespejoSQL() and opens the
// file with its program. Does nothing unless the settings store asks for it
// (DEPURACAO / DespejaSQL = 1). Returns the file written, or "".
QString DespejaSQL(db::Query& query);
