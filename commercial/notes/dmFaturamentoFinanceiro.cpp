#include "commercial/notes/dmFaturamento.h"

QString TdmFaturamento::TipoProvisao(bool) { return QStringLiteral("N"); }
void TdmFaturamento::GeraFinanceiroNota(bool, bool) {}
void TdmFaturamento::CopiaFinanceiroOrigem(bool) {}
