#include "commercial/notes/dmFaturamento.h"

#include <QCoreApplication>
#include <QPointer>

TdmFaturamento::TdmFaturamento(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmFaturamento"));
}

void TdmFaturamento::GeraRemessa(qint64 nuNota, int codTipOperRemessa) {}

void TdmFaturamento::FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino) {}

TdmFaturamento& DmFaturamento(TDmTSI& dm) {
  static QPointer<TdmFaturamento> instancia;
  if (!instancia) instancia = new TdmFaturamento(dm, QCoreApplication::instance());
  return *instancia;
}
