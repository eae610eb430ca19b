/*
 * Raises Exception from the note members before an argument is read, so the lists given to
 * ValidarNota stay unchanged and no amount is returned.
 */
#include "commercial/pricing/dmAtrasoComercial.h"

#include "platform/Exception.h"

qint64 TdmAtrasoComercial::BaseNota() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
qint64 TdmAtrasoComercial::ValorItensBonificados(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmAtrasoComercial::ValidarNota(qint64 nuNota, QStringList& avisos, QStringList& pendentes, QStringList& erros) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
