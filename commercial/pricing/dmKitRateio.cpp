#include "commercial/pricing/dmKit.h"

#include "platform/Exception.h"

void TdmKit::RateiaPrecoComponentes(qint64 nuNota, int seqKit, double vlrKit, double descKit, bool truncar) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmKit::PropagaCorteComponentes(qint64 nuNota, int seqKit) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmKit::TemComponenteInativo(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TdmKit::BuscaMPTerceirosProducao(qint64 nuNota, int sequencia, int atualEstoque, int codCFO, int codParc, int codProd, int codLocal, const QString& controle, const QString& atualEstTerc, const QString& statusNota, const QString& modoLocal, double quantidade) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::CopiaVinculo(qint64 nuNota, int sequencia, int novaSequencia, double quantidade, const QString& statusNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::IncluiVinculo(qint64 nuNota, int sequencia, qint64 nuNotaOrig, int sequenciaOrig, double qtdAtendida, const QString& statusNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TdmKit::GravaVinculo(qint64 nuNota, int sequencia, qint64 nuNotaOrig, int sequenciaOrig, double qtdAtendida, const QString& statusNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
