#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::ModeloNota(qint64 nuNota, QString& caminho) {}
void TdmNumeracaoMotor::ModeloNotaAdicional(QString& impressora, QString& caminho, int& tipoImpressora, bool& automatico, int codTipOper, int codEmp) {}
void TdmNumeracaoMotor::ImprimeNotaAdicional(qint64 nuNota, int codTipOper, int codEmp) {}
void TdmNumeracaoMotor::EnviaEmailNota(qint64 nuNota, TInfoEmail* email, const TFiltroEmailNota& filtro, bool avisar) {}
