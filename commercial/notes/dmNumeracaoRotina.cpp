#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::ExecutaConfirmacaoNota(qint64 nuNota, int recDesp, const QString& provisao) {}
void TdmNumeracaoMotor::ChamaConfirmaNota(qint64 nuNota, int recDesp, const QString& provisao) {}
void TdmNumeracaoMotor::PosConfirmaNota(qint64 nuNota) {}
