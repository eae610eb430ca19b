#pragma once
// The data module of the accounting tables. It answers the balance of an
// accounting account at a date over a range of cost centres (SaldoConta),
// which the report function SaldoCta reads. One instance for the program's
// run, owned by the central data module (its queries use its connection)
// and reached through DmTCB(); the report
// functions' module creates it when absent.
#include <QObject>

#include "platform/os/DateTime.h"

namespace db {
class Query;
}

class TDmTCB : public QObject {
  Q_OBJECT
 public:
  explicit TDmTCB(QObject* dono = nullptr);
  ~TDmTCB() override;

  void DmCTBCreate();
  void DmCTBDestroy();

  // The accounting company passed to every balance; 0 when created.
  int CodEmp = 0;

  // The balance (currency: 64-bit, four implied decimals) of the account at
  // the start of the day `data`, summed over the cost centres crIni to
  // crFim: for each centre the opening balance of its latest month not after
  // the date, plus the released entries from that month's reference up to
  // the day before the date (credit entries "R" count negative).
  qint64 SaldoConta(int codEmp, int codCtaCtb, TDateTime data, int crIni, int crFim);

  // The balance query; its text loses the aggregates on engines that refuse
  // an aggregate over a subquery (the first SaldoConta rewrites it).
  db::Query* queTCBSAL = nullptr;
};

TDmTCB& DmTCB();
bool DmTCBExiste();
