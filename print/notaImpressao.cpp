#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasNota() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  queTGFNFSE = nova("queTGFNFSE");
  queTGAPCA = nova("queTGAPCA");
  queNotaOrigem = nova("queNotaOrigem");
  queNotaAdic = nova("queNotaAdic");
  queConf = nova("queConf");
  queTGFENV = nova("queTGFENV");
  TCSCON = nova("TCSCON");
  TGFORD = nova("TGFORD");
  TGFTPV = nova("TGFTPV");
}

void TfrmFuncoesImpressao::AbreNota(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaNota() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaCodigosImpressora() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::DescricaoOperacao(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::RegistraEnvioEmail(qint64 nuNota, const QString& endereco) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::ImprimirConferencia(int nuConf, qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::ImprimirNotaComItens(int nuConf, qint64 nuNota, const QString& chaveNumeracao, const QString& condicaoExtra) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TfrmFuncoesImpressao::ModeloNumeracao(const QString& chave, QString& impressora, bool& automatico, int& tipoImpressora, QString& modelo) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
qint64 TfrmFuncoesImpressao::NotaOrigem(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaConferencia() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }

bool ImprimirNota(const QString& modelo, const QString& destino, qint64 nuNota, int tipoImpressora, bool comEmail, bool assuntoEmail, int sequencia) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool EnviarNotaEmail(const QString& modelo, const QString& endereco, qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
