#include "commercial/notes/dmJuroDesconto.h"

TDMJuroDesconto::TDMJuroDesconto(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("DMJuroDesconto"));
}

void TDMJuroDesconto::PreparaKit(qint64 nuNota) {}
void TDMJuroDesconto::DistribuiJuro(qint64 nuNota, double desconto) {}
void TDMJuroDesconto::DistribuiDesconto(qint64 nuNota, bool vordaline, double desconto) {}
void TDMJuroDesconto::DistribuiDescontoTotal(qint64 nuNota) {}
void TDMJuroDesconto::DistribuiDescontoPorAliquota(qint64 nuNota) {}
