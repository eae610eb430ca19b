#pragma once
// The fixed-asset dialogs of a note item that the assets subsystem offers:
// purchase, write-off, transfer out, return of a transfer, return of a sale
// and billing of the item's assets. Until that subsystem registers them the
// plain default shows nothing.
#include <QObject>

#include "base/servicos/RegistroServico.h"

namespace db {
class DataSet;
}

class TBensDaNota : public QObject {
 public:
  explicit TBensDaNota(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("BensDaNota")); }
  // "Compra de Bens...": the dialog reads NUNOTA, SEQUENCIA, CODPROD and
  // QTDNEG of the item dataset.
  virtual void Compra(db::DataSet& itens) { Q_UNUSED(itens); }
  virtual void Baixa(qint64 nuNota, qint64 sequencia, int codProd, qint64 qtd) { Nada(nuNota, sequencia, codProd, qtd); }
  virtual void TransfSaida(qint64 nuNota, qint64 sequencia, int codProd, qint64 qtd) { Nada(nuNota, sequencia, codProd, qtd); }
  virtual void TransfDevol(qint64 nuNota, qint64 sequencia, int codProd, qint64 qtd) { Nada(nuNota, sequencia, codProd, qtd); }
  virtual void DevolucaoVenda(qint64 nuNota, qint64 sequencia, int codProd, qint64 qtd) {
    Nada(nuNota, sequencia, codProd, qtd);
  }
  virtual void Faturamento(qint64 nuNota, qint64 sequencia, int codProd) { Nada(nuNota, sequencia, codProd, 0); }

 private:
  static void Nada(qint64, qint64, int, qint64) {}
};
using RegistroBensDaNota = TRegistroServico<TBensDaNota>;
