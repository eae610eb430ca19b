#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::EnviarWis(const QString& tipMov) {}
bool TdmNumeracaoMotor::AbreOrdemCarga(int codEmp, int ordemCarga) { return false; }
void TdmNumeracaoMotor::AtualizaTransportadoraOC() {}
void TdmNumeracaoMotor::ImprimePedidosWMS(qint64 nuNota, const QString& tipMov) {}
void TdmNumeracaoMotor::CopiaImpostosLigacao(qint64 nuNotaOrig, qint64 nuNota) {}
void TdmNumeracaoMotor::CopiaImpostosItem(qint64 nuNotaOrig, int sequenciaOrig, qint64 nuNota, int sequencia, TDateTime dhAlter) {}
bool TdmNumeracaoMotor::ValidaTotalFinanceiro(qint64 nuNota, const QString& processo, bool gerarExcecao, QString& mensagem) { return false; }
bool TdmNumeracaoMotor::TOPListadaSPEDFatFLV(int codTipOper) { return false; }
