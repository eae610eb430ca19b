#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::CalculaICMS(qint64 nuNota, int modo) {}
void TdmNumeracaoMotor::RecalculaImpostosNota(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaPIS(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaCOFINS(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaCSLL(qint64 nuNota) {}
void TdmNumeracaoMotor::CalculaImpostosAcessorios(qint64 nuNota, bool ipi, bool icms, bool st, bool pis, bool cofins) {}
void TdmNumeracaoMotor::VerificaImpostosNFe(qint64 nuNota) {}
void TdmNumeracaoMotor::AjustaICMSCupom(qint64 nuNota) {}
void TdmNumeracaoMotor::ZeraICMS(int codEmp, qint64 nuNota, bool cupom, const QString& simples, const QString& tipMov) {}
bool TdmNumeracaoMotor::EhCupomFiscal(qint64 nuNota) { return false; }
void TdmNumeracaoMotor::AbreTipoNegociacao(qint64 nuNota) {}
