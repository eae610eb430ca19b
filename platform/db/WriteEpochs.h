#pragma once
// Which tables the process may have changed since a moment: every write
// statement of any connection of the process notes the table it writes
// (INSERT INTO, UPDATE, DELETE FROM of one named table); a statement of
// another form, a transaction's start or end, a rollback, an Open or Close
// notes every table. Code that keeps rows of one table it read (the note
// engine's header) reads them again once TableWriteEpoch of that table
// moved; db::Connection::WriteEpoch() moves with any write at all.
#include <QString>

namespace db {

// The epoch of the last write that may have touched the table (upper case
// name, as the data model spells it).
quint64 TableWriteEpoch(const QString& table);
// Notes a write to one table, or (empty name) to any table.
void NoteTableWrite(const QString& table);
// The table a statement writes: the name after INSERT INTO, UPDATE or
// DELETE FROM at its start, upper case; "" for any other statement.
QString WrittenTable(const QString& sql);

}  // namespace db
