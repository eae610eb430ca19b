#pragma once
// Interest and discount distribution of a note (TDMJuroDesconto): moves the
// header's interest and discounts onto its items. The confirmation creates
// it for one step and frees it after.
#include <QObject>

class TDmTSI;

class TDMJuroDesconto : public QObject {
 public:
  explicit TDMJuroDesconto(TDmTSI& dm, QObject* dono = nullptr);
  // Kit preparation of the kit mode (EDITMPSOMPRECO).
  void PreparaKit(qint64 nuNota);
  void DistribuiJuro(qint64 nuNota, double desconto);
  void DistribuiDesconto(qint64 nuNota, bool vordaline, double desconto);
  void DistribuiDescontoTotal(qint64 nuNota);
  void DistribuiDescontoPorAliquota(qint64 nuNota);

 private:
  TDmTSI& dm_;
};
