#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::LocalizaNumeracao(const QString& base, const QString& tipo, const QString& codTipOper, const QString& serie, int codEmp, int codModDoc, bool reabrir) {}
void TdmNumeracaoMotor::TravaNumeracao(const QString& base, const QString& tipo, const QString& codTipOper, const QString& serie, int codEmp, int codModNF, int codModDoc) {}
int TdmNumeracaoMotor::TotalItensNota() { return 0; }
int TdmNumeracaoMotor::TotalServicosNota() { return 0; }
QString TdmNumeracaoMotor::ImpressoraNota() { return {}; }
int TdmNumeracaoMotor::TipoImpressora() { return 0; }
