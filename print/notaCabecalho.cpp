#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasCabecalho() {
}

void TfrmFuncoesImpressao::CarregaEmpresa(int codEmp) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
int TfrmFuncoesImpressao::CarregaParceiro(int codParc, const QString& sufixo) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaEmpresaParceiro(int codEmp, const QString& sufixo) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::LimpaParceiro(const QString& sufixo) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaContato(int codParc, int codContato) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaVendedor(int codVend) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaExecutante(int codExec) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaCentroResultado(int codCenCus) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaCentroResultadoTitulo(const QString& sufixo) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaDestinatario(int codParc) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaTransportadora(int codParc) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::PlacaVeiculo() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaCFOP() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::QuebraObservacao(const QStringList& linhas, const QString& nome) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaObservacoes() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaObsArmazem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::RateiaDepositos(int nivel, qint64 nuNota, double quantidade, QMap<qint64, double>& lista, QSet<qint64>& caminho) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaCab() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaContrato() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaConhecimentos(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaDistancia() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaDescontosItens(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaRateio(db::DataSet& linha) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::AbreContaBancaria(int codBco, int codCtaBcoInt) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::AbreTOP(int codTipOper, TDateTime dhAlter) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::AbreTPV(int codTipVenda, TDateTime dhAlter) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::DataPorExtenso(TDateTime data) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::TextoEndereco(int codEnd, const QString& numero, const QString& complemento) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::TextoBairro(int codBai) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::TextoEstado(int codUF) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::TextoCidade(int codCid, QString& cidade, QString& estado) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
