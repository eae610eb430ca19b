#pragma once
// The coupon data of the fiscal files, read from the database: a period's
// coupon headers, product items and service items held in memory, and the
// coupon record of each header (descriptions, quantities and values with
// their floors, tax situations, ISS rates of services, the discount spread).
#include <QHash>
#include <QList>
#include <QVariant>

#include "base/servicos/IDmInfoCF.h"

class TDmTSI;

class TdmInfoCFPDV : public TdmInfoCF {
 public:
  explicit TdmInfoCFPDV(TDmTSI& dm, QObject* dono = nullptr);

  void CarregaPeriodo(int codEmp, int codTipOperFora, const QDate& inicio, const QDate& fim) override;
  QList<qint64> Cupons() const override { return cupons_; }
  std::unique_ptr<TInfoCF> InfoCupom(qint64 nuNota) override;
  QString SerieECF(int codMaq) override;
  // The serial numbers of a product item: "SERIE:" and the list, a list of
  // more than 160 characters cut to 157 and "...".
  QString SeriesDoItem(qint64 nuNota, int sequencia);

 private:
  using Linha = QHash<QString, QVariant>;
  void PosicionaNota(qint64 nuNota, const Linha& cabecalho);
  [[noreturn]] void SemItens(const Linha& cabecalho);

  TDmTSI& dm_;
  QList<qint64> cupons_;
  QHash<qint64, Linha> cabecalhos_;
  QHash<qint64, QList<Linha>> produtos_, servicos_;
  QHash<int, QString> series_;
  QHash<int, QString> modelos_;
};

namespace paf {
// Registers the coupon-data module for the program (RegistroDmInfoCF).
void RegistraDmInfoCF();
}  // namespace paf
