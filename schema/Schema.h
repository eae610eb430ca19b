#pragma once
// Creates and updates the data model from the SQL files of schema/sql, which
// are compiled into the program. Files are applied in name order, each once:
// the table DVSCHEMA remembers which were applied, so a database made by an
// older program gets the newer files at its next start. An applied file is
// never edited; a change to the model is a new file. A file named
// "*.pg.sql" applies on PostgreSQL only, "*.sqlite.sql" on SQLite only.
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

namespace schema {

struct EmbeddedFile {
  const char* name;
  const char* text;
};
const std::vector<EmbeddedFile>& EmbeddedFiles();

// Statements of one file: split at ";" at the end of a line, comment lines
// ("--") dropped.
QStringList SplitStatements(const QString& text);

// Applies every file not yet applied; returns how many were. Each file runs
// in its own transaction.
int UpdateDataModel(db::Connection& c);
// Runs one statement of a schema file; "ALTER TABLE t ADD COLUMN IF NOT
// EXISTS c ..." adds the column only when the table lacks it, on both
// engines.
void RunSchemaStatement(db::Connection& c, const QString& stmt);
// The outside warehouse system's interface tables (schema WIS): on
// PostgreSQL they are part of the data model; on SQLite a database file
// beside the main one is attached as WIS and its tables are created from
// the same statements. Nothing when already attached; refused inside a
// transaction (SQLite attaches only outside one).
void AttachWis(db::Connection& c);
bool HasDataModel(db::Connection& c);

}  // namespace schema
