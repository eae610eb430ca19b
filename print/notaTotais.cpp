#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CarregaISS() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaICMSSimples(qint64 nuNota) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaTotais() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
void TfrmFuncoesImpressao::CarregaObsItens() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::ImpostoNota(int codImp, int sequencia, int parte) { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
