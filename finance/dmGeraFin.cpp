#include "finance/dmGeraFin.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "platform/db/Connection.h"

int TDMGeraFinFinanceiro::NroParcelasTipoVenda(qint64 codTipVenda, TDateTime dhTipVenda) {
  // The version in force at dhTipVenda: the last one altered up to then.
  return DmTSI()
      .dba
      .SelectValue(QStringLiteral("SELECT COALESCE(NROPARCELAS, 0) FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA"
                                  " AND DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTPV T2"
                                  " WHERE T2.CODTIPVENDA = :CODTIPVENDA AND T2.DHALTER <= :DHTIPVENDA)"),
                   {{QStringLiteral("CODTIPVENDA"), {codTipVenda, db::FieldType::Integer}},
                    {QStringLiteral("DHTIPVENDA"), {os::ToQDateTime(dhTipVenda), db::FieldType::DateTime}}})
      .toInt();
}

void RegistraDmGeraFin() {
  RegistroDmGeraFin::Registra([]() -> TDMGeraFin* { return new TDMGeraFinFinanceiro(QCoreApplication::instance()); });
}
