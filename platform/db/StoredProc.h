#pragma once
// Routines the business code calls on the database by name. They are our own
// C++ functions, registered by name, run on the caller's connection inside
// its transaction.
#include <QObject>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/Params.h"

namespace db {

using Routine = std::function<void(Connection&, Params&)>;
void RegisterRoutine(const QString& name, Routine routine);
// Whether a routine of that name is registered.
bool RoutineRegistered(const QString& name);

class StoredProc : public QObject {
  Q_OBJECT
 public:
  explicit StoredProc(QObject* parent = nullptr, Connection* database = nullptr)
      : QObject(parent), database_(database) {}
  QString StoredProcName;
  db::Params Params;
  Param& ParamByName(const QString& name) { return Params.ParamByName(name); }
  Connection& Database() const;
  void SetDatabase(Connection* c) { database_ = c; }
  void Prepare() {}
  void ExecProc();   // EDatabaseError when no routine has the name

 private:
  Connection* database_;
};

}  // namespace db
