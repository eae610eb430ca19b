/*
 * A part owns nothing here: its references come from the module.
 */
#include "logistics/wms/parteWMS.h"

#include "base/DmTSI.h"
#include "logistics/wms/dmWMSArmazem.h"

TParteWMS::TParteWMS(TdmWMSArmazem& w) : w_(w), dm_(w.dm_), par_(w.par_), sql_(w.sql_) {}

db::Connection& TParteWMS::C() const { return dm_.dba; }
