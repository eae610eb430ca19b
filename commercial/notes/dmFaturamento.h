#pragma once
// The billing module as the note engine calls it after a confirmation: the
// shipment note of a confirmed note and the billing of its stocked
// products. Billing of orders fills these steps; until then they do
// nothing.
#include <QObject>

class TDmTSI;

class TdmFaturamento : public QObject {
 public:
  explicit TdmFaturamento(TDmTSI& dm, QObject* dono = nullptr);
  // True while the billing of orders runs (the engine then prints no
  // boletos after a confirmation).
  bool FaturandoPedidos = false;
  // Generates and confirms the shipment note of a confirmed note under the
  // given TOP.
  void GeraRemessa(qint64 nuNota, int codTipOperRemessa);
  // Bills the note's stocked products into a note of the destination TOP.
  void FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino);

 private:
  TDmTSI& dm_;
};

// The shared billing module (created on first use, owned by the
// application).
TdmFaturamento& DmFaturamento(TDmTSI& dm);
