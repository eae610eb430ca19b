#pragma once
// Insert and modify statements built at posting time for screens whose
// queries carry user-defined columns (prefix "AD_"), which differ per
// installation.
#include <QString>

namespace db {
class DataSet;
class MemoryTable;
class Query;
class UpdateSQL;
}  // namespace db

// Keeps the query's current record in the memory table (same fields, one row).
void CopiaRegistroMemoria(db::DataSet& query, db::MemoryTable& memoria);
// Writes the update object's insert statement for the query's new record:
// only its non-null columns of the table (origin prefix) or user-defined.
void MontaSQLInsert(const QString& tabela, const QString& prefixoOrigem, db::DataSet& query, db::UpdateSQL& update);
// Writes the update object's modify statement with only the columns that
// differ from the saved copy; keys (comma-separated) bind as :OLD_<key>.
// Closes the saved copy.
void MontaSQLUpdate(const QString& tabela, const QString& chaves, const QString& prefixoOrigem, db::DataSet& copia,
                    db::UpdateSQL& update, db::DataSet& query);

// Appends a record to the target with the source's current values, field by
// field position; the target stays in insert state (the caller posts).
void CopiaRegistro(db::DataSet& origem, db::DataSet& destino);
