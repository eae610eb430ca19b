#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasItens() {
  auto nova = [this](const char* nome) {
    auto* q = new db::Query(this, &dm_.dba);
    q->setObjectName(QString::fromLatin1(nome));
    return q;
  };
  TGFPRO = nova("TGFPRO");
  TGFGRU = nova("TGFGRU");
  TGFLOC = nova("TGFLOC");
  TGFIPI = nova("TGFIPI");
  TGFVOA = nova("TGFVOA");
  TGFVOL = nova("TGFVOL");
}

void TfrmFuncoesImpressao::LimpaVariaveisItem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaItem(db::DataSet& itens, bool itemExcluido) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::ConverteUnidade(double& quantidade, double& vlrUnit) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaPrecosItem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
double TfrmFuncoesImpressao::CustoItem() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
int TfrmFuncoesImpressao::EmpresaCusto() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaItemCotacao(db::DataSet& itens) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaClassificacao() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::TGFITEAfterScroll(db::DataSet& itens) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::TGFPROAfterScroll(db::DataSet& produto) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::TGFITCAfterScroll(db::DataSet& itens) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::TextoComposicao(int codProd) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::ReferenciasGrupo(int codProd) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
