#pragma once
// The WHERE builder of the filter editor and of stored report definitions.
// A filter is a list of condition lines ("( :Cliente: = 'X') .E."); each
// line is read into field, operator and value, and only that structure
// reaches the query: the column comes from the field dictionary's
// expression of that label (DataSetPesquisa) or from the query's own field,
// the value is always a bound parameter (dates DAT1..DATn, the others
// FLT1..FLTn). A line that does not read as one condition is refused.
#include <QHash>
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
  QString textoData;      // a date value as written between the "#"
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
  // Optional field dictionary (columns DESCRICAO and EXPRESSAO, the rows of a
  // report family in TSIRHI): with it a label names the dictionary's
  // expression, and the query's fields are not consulted. Not owned.
  db::DataSet* DataSetPesquisa = nullptr;
  // Optional column of a field of the query, by field name in upper case
  // ("CONTROLE" -> "ECX.CONTROLE"): a statement that joins tables sharing a
  // column name names it through its alias. Set by the caller; a field not
  // listed keeps its bare column.
  QHash<QString, QString> Colunas;
  QStringList Condicao;  // condition lines
  QStringList Filtros;   // the translated WHERE lines
  QStringList Datas;     // the date texts of DAT1..DATn, in order, as written
  QStringList Ordem;     // the ORDER BY / GROUP BY tail cut off the query's SQL
  // Every parameter the translated lines name (DATn and FLTn), in order.
  QList<QPair<QString, db::BoundValue>> Parametros;

  bool TemFiltros() const { return !Filtros.isEmpty(); }
  bool TemDatas() const { return !Datas.isEmpty(); }

  // "'#text#'" markers replaced by the option value of the first option line
  // holding "@" + text + "=" (upper case compared).
  void SubstituiMarcadores(const QStringList& opcoes);
  void MontaFiltros();
  // Builds the filters and rewrites the query's SQL with them; repeatable:
  // each call drops the filter lines of the previous one. The query is left
  // closed.
  void AtualizaQuery();
  // Every date written between "#" (outside the quoted value) must convert;
  // comment lines are checked too.
  static void ValidaDatas(const QStringList& linhas);
  // The column expression of a label: the dictionary's EXPRESSAO, or the
  // column Colunas gives its field, else the origin (else the name) of the
  // query's field of that display label; empty
  // when the label names nothing. "Query não informada" without either.
  QString NomeCampo(const QString& rotulo) const;

 private:
  db::Query* query_ = nullptr;
  int linhasSemFiltro_ = 0;  // 0: not known yet
};

// Closes the query and appends the filter lines (" WHERE " or " AND (" ...
// " )" when its SQL already filters after its last FROM) and binds the
// parameters.
void AplicaFiltrosQuery(db::Query& query, const QStringList& filtros,
                        const QList<QPair<QString, db::BoundValue>>& parametros);
// Cuts the ORDER BY / GROUP BY tail (the first line is never examined) off
// the SQL into `cauda`.
void SeparaOrdem(QStringList& sql, QStringList& cauda);
void AdicionaLinhasSQL(QStringList& sql, const QStringList& lista);
// Whether the main statement filters: a "WHERE" at or after the last line
// holding "FROM" (both upper case only).
bool SQLTemWhere(const QStringList& sql);
// The text between the first `abre` and the next `fecha` (looked for in the
// 255 characters after `abre`); `posicao` is 0 without `abre`, else the
// position (from 1) of the first character after it.
void TextoEntre(const QString& texto, const QString& abre, const QString& fecha, QString& resultado, int& posicao);
// Drops a trailing ".E." and then a trailing ".OU." (any case) from the last line.
void RemoveConectorFinal(QStringList& linhas);

// True when the text is one SELECT statement (nothing that writes, no second
// statement): SQL kept in tables runs only when it passes.
bool ComandoSomenteLeitura(const QString& sql);
