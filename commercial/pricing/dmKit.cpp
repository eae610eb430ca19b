#include "commercial/pricing/dmKit.h"

#include "platform/Exception.h"

int TdmKit::AbreNota(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::IncluirItens(qint64 nuNota, int seqKit, double fator, const QString& pendente, const QString& reserva, const QString& modoPreco, int atualEstoque, bool dividir) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::IncluirItensLista(db::DataSet& fonte, qint64 nuNota, int seqKit, int atualEstoque, const QString& pendente, const QString& reserva) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmKit::ExplodeFormula(int codProd, qint64 nuNota, int codLocal, const QString& controle, const QString& pendente, const QString& reserva, const QString& modoPreco, int seqKit, int atualEstoqueMP, double qtdKit, db::Query* queLocais) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::ExplodeKitLote(qint64 nuNota, const QString& atualEst, QString& etapa) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::ExplodeItens(int lote, qint64 nuNota, int seqKit, int codProd, int codEmp, int atualEstoque, double qtdKit, double vlrKit, QString& etapa, double vlrDesconto, double percDesconto) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::PrecificaItem(const QString& modoPreco, double precoInformado) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::AbreTOP(int codTipOper, TDateTime dhAlter) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::AbreFormula(int codProd, int codLocal, const QString& controle) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::IncluirItensPorLote(qint64 nuNota, int seqKit, double fator, const QString& pendente, const QString& reserva, const QString& modoPreco, int atualEstoque, bool dividir) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::AplicaPreco(double preco) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
double TdmKit::CustoItem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
int TdmKit::EmpresaCusto() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmKit::TemVolumeAlternativo() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::ConverteM2Kg(QString& controle, double& quantidade, double pesoLiq) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
double TdmKit::PrecoComponente(db::DataSet& fonte) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::VinculaComponente(qint64 nuNota, int sequencia, int seqKit, const QString& statusNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TdmKit::DescricaoLiberacao() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }

struct TdmKit::Interno {};

TdmKit::TdmKit(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {}
TdmKit::~TdmKit() = default;

TdmKit& DmKit() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
