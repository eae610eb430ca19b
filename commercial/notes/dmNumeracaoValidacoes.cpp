#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::ValidaDeclaracaoImportacao(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaDescontosPromocionais(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaServicosNFSe(qint64 nuNota, int codProd) {}
void TdmNumeracaoMotor::ValidaPesagem(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaPrevisaoEntrega(qint64 nuNota) {}
bool TdmNumeracaoMotor::TemOcorrencia(qint64 nuNota, int sequencia, const QString& referencia) { return false; }
bool TdmNumeracaoMotor::ValidaFreteNegociado(qint64 nuNota, bool mostrar, bool gerarExcecao) { return false; }
void TdmNumeracaoMotor::ValidaEmpresaItens(qint64 nuNota) {}
bool TdmNumeracaoMotor::TOPListadaSPDSemFat(int codTipOper) { return false; }
void TdmNumeracaoMotor::ValidaDataValidadeLotes(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaItensNFe(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaDesagrupamentoBoletos(qint64 nuNota) {}
bool TdmNumeracaoMotor::TemNotaOrigemAgrupBol(qint64 nuNota) { return false; }
void TdmNumeracaoMotor::DesagrupaBoletos(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaTrocaTOP(qint64 nuNota, int codTipOperAnterior, int codTipOperNova, int codEmp) {}
bool TdmNumeracaoMotor::NotaTemItens(qint64 nuNota) { return false; }
void TdmNumeracaoMotor::ValidaTrocaParceiro(qint64 nuNota, int codParcAtual, int codParcOriginal, int codTipOper, const QString& tipMov) {}
void TdmNumeracaoMotor::ValidaTrocaEmpresa(qint64 nuNota, int codEmpAtual, int codEmpOriginal, int codTipOper, const QString& tipMov) {}
void TdmNumeracaoMotor::ValidaEstoqueIntercompany(const QString& tipMov) {}
void TdmNumeracaoMotor::VerificaPlanejamentoProducao(qint64 nuNota) {}
