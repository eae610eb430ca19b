/*
 * Runs stored procedures as in-process callables: RegisterRoutine stores them in one shared table
 * under upper-cased names, and ExecProc finds one and calls it with the connection and Params.
 */
#include "platform/db/StoredProc.h"

#include <QHash>

#include "platform/db/Errors.h"

namespace db {

namespace {
// Built on first call, so registering during static initialisation works in any order.
QHash<QString, Routine>& Routines() {
  static QHash<QString, Routine> r;
  return r;
}
}  // namespace

// Registering a name again replaces the earlier routine.
void RegisterRoutine(const QString& name, Routine routine) { Routines().insert(name.toUpper(), std::move(routine)); }
bool RoutineRegistered(const QString& name) { return Routines().contains(name.trimmed().toUpper()); }

Connection& StoredProc::Database() const {
  Connection* c = database_ ? database_ : Connection::Default();
  if (!c) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  return *c;
}

void StoredProc::ExecProc() {
  auto it = Routines().find(StoredProcName.trimmed().toUpper());
  if (it == Routines().end())
    throw EDatabaseError(QStringLiteral("Rotina %1 não existe no banco de dados.").arg(StoredProcName));
  // Resolved after the lookup, so an unknown routine is reported even without a connection.
  Connection& c = Database();
  if (!c.Connected()) throw EDatabaseError(QStringLiteral("Banco de dados não conectado."));
  it.value()(c, Params);
}

}  // namespace db
