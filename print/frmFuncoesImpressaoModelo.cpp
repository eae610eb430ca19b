#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasModelo() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  TGFCAB = nova("TGFCAB");
  TGFTOP = nova("TGFTOP");
  TGFITE = nova("TGFITE");
  TGFITEAux = nova("TGFITEAux");
  TGFITELocal = nova("TGFITELocal");
  TGFITECont = nova("TGFITECont");
  TGFSER = nova("TGFSER");
  TGFMP = nova("TGFMP");
  queTemProd = nova("queTemProd");
}

db::Query* TfrmFuncoesImpressao::ConsultaItens() const { return TGFITE; }
void TfrmFuncoesImpressao::CarregarModelo(const QString& arquivo, QStringList& linhas, int sequencia, qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::CompilaLinha(const QString& linha) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::TGFITEBeforeOpen(db::DataSet& ds) {}
void TfrmFuncoesImpressao::TGFSERBeforeOpen(db::DataSet& ds) {}
bool TfrmFuncoesImpressao::PulaItemImpressao(db::DataSet& itens) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QVariant TfrmFuncoesImpressao::ChaveGrupo(db::DataSet& itens) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
