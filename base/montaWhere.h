#pragma once
// The WHERE builder of the filter editor. A filter is a list of condition
// lines ("( :Cliente: = 'X') .E."); each line is read into field, operator
// and value, and only that structure reaches the query: the column comes
// from the query's own field of that label, the value is always a bound
// parameter. A line that does not read as one condition is refused.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Connection.h"

namespace db {
class DataSet;
class Query;
}  // namespace db

// One condition line in its structured form.
struct CondicaoFiltro {
  bool nega = false;      // NOT( ... )
  QString rotulo;         // display label of the field, between the colons
  QString operador;       // "=", "<>", ">", "<", ">=", "<=", "LIKE" or "IS NULL"
  QVariant valor;         // text (Like patterns keep their "%"), number or date
  db::FieldType tipo = db::FieldType::Unknown;
  QString conector;       // "E", "OU" or empty
  bool variavel = false;  // the value is asked at run time ("?")
};

// Reads a line; raises "Filtros mal formados!" + CR + the line for anything
// that is not one condition. Only with `abertos` may the value still be a
// "?" to ask or an option marker ("'#Sim#'"), as stored filters hold them.
CondicaoFiltro LeLinhaFiltro(const QString& linha, bool abertos = false);
// The text form of a condition, as the editor writes it.
QString EscreveLinhaFiltro(const CondicaoFiltro& c);
// A comment ("//") or blank line.
bool LinhaIgnorada(const QString& linha);

class TMontaWhere {
 public:
  // The query whose field labels name the columns; setting it forgets the
  // remembered unfiltered line count.
  void SetQuery(db::Query* q);
  db::Query* Query() const { return query_; }
  QStringList Condicao;  // condition lines
  QStringList Filtros;   // the translated WHERE lines
  QStringList Datas;     // the date texts of DAT1..DATn, in order
  // Every parameter the translated lines name (DATn and FLTn), in order.
  QList<QPair<QString, db::BoundValue>> Parametros;

  // "'#text#'" markers replaced by the option value of the first option line
  // holding "@" + text + "=" (upper case compared).
  void SubstituiMarcadores(const QStringList& opcoes);
  void MontaFiltros();
  void AtualizaQuery();

 private:
  db::Query* query_ = nullptr;
  int linhasSemFiltro_ = -1;
};

// Closes the query and appends the filter lines (" WHERE " or " AND (" ...
// " )" when its SQL already filters after its last FROM) and binds the
// parameters.
void AplicaFiltrosQuery(db::Query& query, const QStringList& filtros,
                        const QList<QPair<QString, db::BoundValue>>& parametros);
void AdicionaLinhasSQL(QStringList& sql, const QStringList& lista);

// True when the text is one SELECT statement (nothing that writes, no second
// statement): SQL kept in tables runs only when it passes.
bool ComandoSomenteLeitura(const QString& sql);
