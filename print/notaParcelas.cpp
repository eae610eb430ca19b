#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasParcelas() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  queTGFFIN = nova("queTGFFIN");
}

void TfrmFuncoesImpressao::CarregaTaxasJuroMulta() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::LimpaParcela(int indice) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaParcela(int indice, bool semCamposNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaParcelasNota(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
bool TfrmFuncoesImpressao::ImprimeDocumento(QStringList& linhas) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::NomeBancoParceiro(int codBco) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
