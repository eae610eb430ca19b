#pragma once
// What every part of the warehouse module works with: the module that holds
// it (its settings, SQL texts, company and note answers, and the other
// parts), the database module and its connection.
#include "logistics/wms/tiposWMS.h"

class TDmTSI;
class TSqlWMS;
class TdmWMSArmazem;
namespace db {
class Connection;
}

class TParteWMS {
 public:
  TParteWMS(const TParteWMS&) = delete;
  TParteWMS& operator=(const TParteWMS&) = delete;

 protected:
  explicit TParteWMS(TdmWMSArmazem& w);
  ~TParteWMS() = default;
  db::Connection& C() const;
  TdmWMSArmazem& w_;
  TDmTSI& dm_;
  const TParametrosWMS& par_;
  TSqlWMS& sql_;
};
