#include "commercial/notes/dmNumeracao.h"

bool TdmNumeracaoMotor::EhTOPTroca(qint64 nuNota) { return false; }
bool TdmNumeracaoMotor::BuscaLigacaoTroca(qint64 nuNota, qint64& nuNotaTroca, qint64& nuNotaOrigem) { return false; }
bool TdmNumeracaoMotor::LigaTroca(qint64 nuNotaTroca, qint64 nuNotaOrigem) { return false; }
bool TdmNumeracaoMotor::DesfazLigacaoTroca(qint64 nuNota, qint64& nuNotaTroca, qint64& nuNotaOrigem) { return false; }
double TdmNumeracaoMotor::SaldoTroca(qint64 nuNota) { return 0; }
bool TdmNumeracaoMotor::ValidaTroca(qint64 nuNota, qint64 nuNotaOrigem, double somar, double subtrair, const QString& momento) { return false; }
