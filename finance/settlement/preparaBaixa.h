#pragma once
// What the write-off window decides before it shows a title: whether the
// title can be written off at all, which write-off operation types the
// title's own operation type allows, and the default account with its lock.
#include <QString>

class TDmTSI;
namespace db {
class Connection;
}

namespace preparaBaixa {

// Whether the title is open and has a direction (what the window loads).
bool TituloParaBaixa(db::Connection& con, qint64 nuFin);

// The condition added to the lists of write-off operation types by the
// title's operation type (TGFREP rows of kind "D"), whatever the order of
// the rows: a row whose RESTRICAO is not "S" excludes its operation type;
// when any "S" row exists only those are offered. Empty without rows.
QString RestricaoTOP(db::Connection& con, int codTipOper, const QString& tipMov);

struct TContaPadrao {
  qint64 conta = 0;
  bool travada = false;  // the account edit is disabled
};
// The setting CONTAPADRAO, replaced by the user's own row (its LOGICO "N"
// locks the account), and the open cash register's account, which is
// imposed.
TContaPadrao ContaPadrao(TDmTSI& dm);

}  // namespace preparaBaixa
