#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::BaixaCruzada(qint64 nuNota) {}
void TdmNumeracaoMotor::ExcluiFinanceiroNota(qint64 nuNota) {}
