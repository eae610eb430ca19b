#pragma once
// Provision titles typed by hand (TGFFIN rows with PROVISAO 'S'): written,
// written off at their due date or reversed, and deleted, each under the
// title's row lock and against the row as the user read it, so that two
// users acting on one provision never both succeed.
#include <QDateTime>
#include <QVariantMap>

namespace db {
class Connection;
}

namespace provisaoTitulo {

// The title as it stands now, read under its row lock inside the caller's
// transaction; an empty map when it no longer exists.
QVariantMap LeTravado(db::Connection& c, qint64 nuFin);

// Writes a provision title in one transaction (a savepoint inside the
// caller's). A new one (NUFIN 0 or missing) takes its number from the
// title counter and is inserted with the columns of `titulo` the table
// holds. An existing one is locked and read again: refused when it is gone
// or is no provision, or when its change stamp, its write-off or any column
// this write changes no longer holds what `lido` (the row as the user read
// it) holds; then only the changed columns are written. VLRBAIXA follows
// the write-off (VLRDESDOB when DHBAIXA is set, else 0) and DTALTER is
// `agora`. Returns the title's NUFIN.
qint64 Grava(db::Connection& c, const QVariantMap& lido, QVariantMap titulo, const QDateTime& agora);

// Writes off the provision `lido` at its due date with its full value when
// it is open, or reverses it when it is written off, deciding on the row as
// read again under its lock (refused as Grava when another user changed
// it meanwhile).
void BaixaOuEstorna(db::Connection& c, const QVariantMap& lido, const QDateTime& agora);

// Deletes the provision `lido` (refused as Grava).
void Exclui(db::Connection& c, const QVariantMap& lido);

}  // namespace provisaoTitulo
