/*
 * Answers an average-cost request with Exception, before the QString reference could be written.
 */
#include "commercial/pricing/dmCusto.h"

#include "platform/Exception.h"

void TdmCusto::CalculaCustoMedio(const QString&, const QStringList&, QString&, const Progresso&, bool, TDateTime,
                                 TDateTime) {
  throw Exception(QStringLiteral("Operação ainda não disponível."));
}
