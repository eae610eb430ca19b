#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::ConfirmaNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ConfirmaNotaOpcoes(qint64 nuNota, bool imprimir, bool manterNumero, bool naoTransmitir, bool semRecalcularImpostos) {}
void TdmNumeracaoMotor::VerificaAntesConfirmar(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaSeriesNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaFormulaRevenda(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaComponentes(qint64 nuNota, int sequencia) {}
void TdmNumeracaoMotor::CalculaComissaoNota(qint64 nuNota) {}
