#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::CalculaICMS(qint64 nuNota, int modo) {}
void TdmNumeracaoMotor::RecalculaImpostosNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ZeraICMS(int codEmp, qint64 nuNota, bool cupom, const QString& simples, const QString& tipMov) {}
bool TdmNumeracaoMotor::EhCupomFiscal(qint64 nuNota) { return false; }
