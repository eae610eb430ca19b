#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasSaida() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  queTSICTA = nova("queTSICTA");
  queTGFMON = nova("queTGFMON");
  queVendEmail = nova("queVendEmail");
}

void TfrmFuncoesImpressao::Imprime(const QString& destino, bool porNossoNumero) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::EnviaEmail(const QString& endereco) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TfrmFuncoesImpressao::DestinoEmailNota(QString& endereco) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TfrmFuncoesImpressao::ModeloBoletoConta(int codBco, int codCtaBcoInt, QString& imprimeComNota, QString& caminhoModelo) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::ReiniciaEscolhaImpressora(bool manter) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QByteArray TfrmFuncoesImpressao::TraduzTerminal(const QByteArray& texto) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
