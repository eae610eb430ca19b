#pragma once
// The stage transfer of a purchase item (sample reports) with its note
// header, and the manufacturing date of a stock lot. The subsystem of sample
// reports registers its module; the default transfers nothing and reads the
// lot's date from its stock row.
#include <QObject>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

namespace db {
class DataSet;
}  // namespace db

class TdmTransfEtapa : public QObject {
 public:
  explicit TdmTransfEtapa(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmTransfEtapa")); }
  virtual void TransfereEtapaItem(db::DataSet& item, db::DataSet& cabecalho) { Q_UNUSED(item); Q_UNUSED(cabecalho); }
  // The manufacturing date of the stock lot (TGFEST.DTFABRICACAO of the
  // product, company, local and lot, own stock); 0 when none.
  virtual TDateTime DataFabricacaoLote(int codProd, int codEmp, const QString& controle, int codLocal);
};
using RegistroDmTransfEtapa = TRegistroServico<TdmTransfEtapa>;
