#pragma once
// Which tables the process may have changed since a moment: every write
// statement of any connection of the process notes the table it writes
// (INSERT INTO, UPDATE, DELETE FROM of one named table); a statement of
// another form, a transaction's start or end, a rollback, an Open or Close
// notes every table. Code that keeps rows of one table it read (the note
// engine's header) reads them again once TableWriteEpoch of that table
// moved; db::Connection::WriteEpoch() moves with any write at all.
// TableRowsEpoch counts the same writes but not the start of a transaction
// or savepoint nor a commit (they change no row; a rollback does): a row kept
// by it may still have been changed by another session once the keeper's
// locks went (db::Connection::LockEpoch tells that apart).
#include <QString>

namespace db {

// The epoch of the last write that may have touched the table (upper case
// name, as the data model spells it).
quint64 TableWriteEpoch(const QString& table);
// The epoch of the last write of this process that may have changed rows of
// the table; transaction boundaries other than a rollback do not move it.
quint64 TableRowsEpoch(const QString& table);
// Notes a write to one table, or (empty name) to any table.
void NoteTableWrite(const QString& table);
// How many statements that lock rows (SELECT ... FOR UPDATE) the process
// ran: a row read before one may have been changed by another session before
// the lock was taken. With db::Connection::LockEpoch it tells whether a row
// read under a lock is still the locked one.
quint64 RowLockCount();
void NoteRowLock();
// Notes a transaction's or savepoint's start or a commit: moves
// TableWriteEpoch of every table, not TableRowsEpoch.
void NoteTransactionBoundary();
// The table a statement writes: the name after INSERT INTO, UPDATE or
// DELETE FROM at its start, upper case; "" for any other statement.
QString WrittenTable(const QString& sql);

}  // namespace db
