#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::ValidaImobilizado(qint64 nuNota) {}
void TdmNumeracaoMotor::ConfereValorAquisicaoBens(qint64 nuNota) {}
void TdmNumeracaoMotor::AtualizaCompraBens(qint64 nuNota, qint64 numNota, bool compra, TDateTime data) {}
void TdmNumeracaoMotor::BaixaBens(qint64 nuNota) {}
void TdmNumeracaoMotor::AjustaDepreciacaoDevolucao(qint64 nuNota) {}
