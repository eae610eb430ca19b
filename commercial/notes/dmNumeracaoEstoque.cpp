#include "commercial/notes/dmNumeracao.h"

void TdmNumeracaoMotor::AtualizaEstoqueNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaEstoqueAdiado(qint64 nuNota) {}
void TdmNumeracaoMotor::ValidaSeries(qint64 nuNota) {}
void TdmNumeracaoMotor::ProximoLoteMP(QString& lote) {}
void TdmNumeracaoMotor::GravaLoteMP(int numero, const QString& chave) {}
void TdmNumeracaoMotor::NumeraLotesMP(qint64 nuNota) {}
void TdmNumeracaoMotor::AbreItensExcluir(qint64 nuNota) {}
void TdmNumeracaoMotor::ExcluiEstoquesZeradosNota(qint64 nuNota) {}
void TdmNumeracaoMotor::ExcluiEstoqueZerado(int codEmp, int codProd, int codLocal, const QString& controle) {}
bool TdmNumeracaoMotor::LocalizaEstoque(int codEmp, int codProd, int codLocal, const QString& controle) { return false; }
void TdmNumeracaoMotor::CopiaAtributosLote(int codEmp, int codProd, int codLocal, const QString& novoControle, TDateTime dtVal) {}
void TdmNumeracaoMotor::ExcluiAtributosLote(int codEmp, int codProd, int codLocal, const QString& controle) {}
void TdmNumeracaoMotor::AtualizaStatusLote(int codProd, const QString& controle, const QString& statusLote) {}
