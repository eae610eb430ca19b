#pragma once
// The stock-lot rows an item's lot commands write (TGFEST, TGFLOT, the
// validity release of TSILIB), apart from the widgets: the item grid asks
// the dates and shows the messages, these routines store what was decided.
#include <QString>

#include "platform/os/DateTime.h"

namespace db {
class Connection;
}

namespace lotesItem {

// A lot of one product in one company and location (an empty lot is " ").
struct TLote {
  int codEmp = 0;
  int codProd = 0;
  int codLocal = 0;
  QString controle;
};

// The lot's own stock row (CODPARC 0) takes the manufacturing date; a lot
// without that row gets one, empty and active.
void GravaDataFabricacao(db::Connection& c, const TLote& lote, TDateTime data);

// The note's release of a lot short of the minimum validity (event 61) is
// dropped, so that the confirmation asks it again.
void RefazLiberacaoValidade(db::Connection& c, qint64 nuNota);

// Whether the lot has a stock row (any partner).
bool TemEstoque(db::Connection& c, const TLote& lote);
// A lot without a stock row gets one, empty and active, with the validity.
void InsereLoteComValidade(db::Connection& c, const TLote& lote, TDateTime dtVal);
// Every stock row of the lot takes the validity and the manufacturing date
// (0 stores none).
void GravaValidade(db::Connection& c, const TLote& lote, TDateTime dtVal, TDateTime fabricacao);

// A transfer's destination lot takes the origin's dates, its status, or
// the information titles it does not have yet. An origin without a stock
// row changes nothing.
void CopiaValidade(db::Connection& c, const TLote& origem, const TLote& destino);
void CopiaStatus(db::Connection& c, const TLote& origem, const TLote& destino);
void CopiaInfo(db::Connection& c, const TLote& origem, const TLote& destino);

}  // namespace lotesItem
