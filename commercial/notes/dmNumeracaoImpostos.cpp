#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::CalculaICMS(qint64 nuNota, int modo) {}
void TdmNumeracaoMotor::RecalculaImpostosNota(qint64 nuNota) {}
