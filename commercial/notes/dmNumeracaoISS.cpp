#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::VerificaImpostosNFe(qint64 nuNota) {}
void TdmNumeracaoMotor::AjustaICMSCupom(qint64 nuNota) {}
