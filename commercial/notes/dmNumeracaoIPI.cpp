#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::AbreTipoNegociacao(qint64 nuNota) {}
