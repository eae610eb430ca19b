#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::CalculaPIS(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaCOFINS(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaCSLL(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaImpostosAcessorios(qint64 nuNota, bool ipi, bool icms, bool st, bool pis, bool cofins) {}
