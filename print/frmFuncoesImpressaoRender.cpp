#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasRender() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  TGFITC = nova("TGFITC");
  TGFCLL = nova("TGFCLL");
  queRateioNota = nova("queRateioNota");
  queRenegOrigem = nova("queRenegOrigem");
  queRenegDestino = nova("queRenegDestino");
  queAgruControle = nova("queAgruControle");
  TGFITEEXC = nova("TGFITEEXC");
  queVerificaDav = nova("queVerificaDav");
  TSIREG = nova("TSIREG");
  queTGFLOT = nova("queTGFLOT");
  queParametros = nova("queParametros");
}

void TfrmFuncoesImpressao::SetaVariavel(const QString& nome, const QString& valor) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::DeclaraVariavel(const QString& nome, const QString& valor) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::AvaliaLinha(const QString& linha) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::ModeloToImpressao(QStringList& linhas, bool porNossoNumero) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CompletaLinhas(int quantidade, QStringList& pagina) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::TextoProjeto(int codProj, QString& codigo, QString& nome) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::VariaveisRegiao(int codReg) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
