#pragma once
// The stage transfer of a purchase item (sample reports) with its note
// header. The subsystem of sample reports registers its module; the default
// transfers nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

namespace db {
class DataSet;
}  // namespace db

class TdmTransfEtapa : public QObject {
 public:
  explicit TdmTransfEtapa(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmTransfEtapa")); }
  virtual void TransfereEtapaItem(db::DataSet& item, db::DataSet& cabecalho) { Q_UNUSED(item); Q_UNUSED(cabecalho); }
};
using RegistroDmTransfEtapa = TRegistroServico<TdmTransfEtapa>;
