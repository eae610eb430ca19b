#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::ConsultaSolicitaLiberacao(const QString& observacao, const QString& descricaoEvento, qint64 nuNota, int evento, double vlrAtual, double vlrTotal, QString& status, QString& mensagem) {}
bool TdmNumeracaoMotor::ValidaLiberacoesCompra(qint64 nuNota) { return false; }
void TdmNumeracaoMotor::ValidaVariacaoCustoMedio(qint64 nuNota) {}
int TdmNumeracaoMotor::ValidaPrazoMedioCompra(qint64 nuNota, bool somenteAtualiza) { return 0; }
void TdmNumeracaoMotor::ValidaVariacaoQtdPedidoNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaVariacaoCustoPedidoNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaPrazoPedidoNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaPedidosPendentes(qint64 nuNota) {}
int TdmNumeracaoMotor::ArredondaParaCima(double valor) { return 0; }
bool TdmNumeracaoMotor::ValidarTipNegoc(qint64 nuNota, QStringList* erros) { return false; }
bool TdmNumeracaoMotor::ValidaLiberacaoConfirmacao(qint64 nuNota) { return false; }
bool TdmNumeracaoMotor::ValidaLiberacaoTOP(qint64 nuNota) { return false; }
bool TdmNumeracaoMotor::SemLiberacaoPendente(qint64 nuNota) { return false; }
void TdmNumeracaoMotor::VerificaLiberacaoReprovada(qint64 nuNota) {}
void TdmNumeracaoMotor::ExcluiLiberacoesItensExcluidos(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaDescontoGrandeCarga(qint64 nuNota, int sequencia) {}
bool TdmNumeracaoMotor::GrandeCargaConfirmada(qint64 nuNota) { return false; }
void TdmNumeracaoMotor::ArquivaLiberacoesPendentes(const ELiberacaoPendente& e) {}
