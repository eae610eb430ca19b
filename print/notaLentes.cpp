// Lens prescriptions of optical sales orders and the lens data of their
// items, published as template variables of the note.
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"

void TfrmFuncoesImpressao::CriaConsultasLentes() {}

void TfrmFuncoesImpressao::CarregaReceitaOtica(qint64 nuNota) {
  Q_UNUSED(nuNota);
  throw Exception(QStringLiteral("Operação ainda não disponível."));
}
void TfrmFuncoesImpressao::LimpaReceitaOtica() { throw Exception(QStringLiteral("Operação ainda não disponível.")); }
QString TfrmFuncoesImpressao::TextoTipoPrisma(const QString& tipo) {
  Q_UNUSED(tipo);
  throw Exception(QStringLiteral("Operação ainda não disponível."));
}
void TfrmFuncoesImpressao::CarregaLenteItem(int codProd, const QString& controle) {
  Q_UNUSED(codProd);
  Q_UNUSED(controle);
  throw Exception(QStringLiteral("Operação ainda não disponível."));
}
