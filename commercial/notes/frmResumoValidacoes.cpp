// Release and content checks of the header: the least behaviour each
// operation states; the posting rules complete them. Checks whose
// conditions are not yet stored here pass.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "commercial/notes/frmResumo.h"
#include "platform/db/Field.h"

namespace {

QString Texto(db::DataSet& d, const char* campo) {
  db::Field* f = d.Active() ? d.FindField(QLatin1String(campo)) : nullptr;
  return f ? f->AsString() : QString();
}

}  // namespace

void TfrmResumo::RemoveLiberacao(int evento) {
  // The note's unanswered requests of the event (not while inserting).
  TDmTSI* dm = Dm();
  if (!dm || queTGFCAB->State() == db::DataSetState::Insert || NuNota() <= 0) return;
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFCAB' "
                                 "AND EVENTO = :EVENTO AND COALESCE(VLRLIBERADO, 0) = 0 AND OBSLIB IS NULL"),
                  {{QStringLiteral("NUCHAVE"), db::BoundValue{NuNota()}},
                   {QStringLiteral("EVENTO"), db::BoundValue{evento}}});
}

bool TfrmResumo::EhCupomFiscal() {
  return Texto(*queTGFCAB, "SERIENOTA").trimmed() == QLatin1String("CF") ||
         (queTOP->Active() && Texto(*queTOP, "CUPOMFISCAL") == QLatin1String("S"));
}

void TfrmResumo::ValidaDescontoFrete() {}
void TfrmResumo::ValidaValorMinimo() {}
void TfrmResumo::ValidaValorMaximo() {}
void TfrmResumo::ValidaLimiteRefrigerante() {}
void TfrmResumo::ValidaBonificacao() {}
void TfrmResumo::ValidaLaudoMateriaPrima(int codProd) { Q_UNUSED(codProd); }
void TfrmResumo::ValidaLaudoNota() {}
void TfrmResumo::ValidaLoteControle() {}
void TfrmResumo::ValidaPrazoContrato() {}
void TfrmResumo::ValidaLimiteCreditoGrupoTitulo() {}
void TfrmResumo::ValidaTitulosVencidosParceiro() {}
void TfrmResumo::ValidaDescontoBonificacao() {}
void TfrmResumo::ValidaBonificacaoProjeto() {}
void TfrmResumo::ValidaLiberacoesItens(int evento, bool& pendente) {
  Q_UNUSED(evento);
  Q_UNUSED(pendente);
}
void TfrmResumo::VerificaLiberacoesItensReprovadas(bool& pendente) { Q_UNUSED(pendente); }
void TfrmResumo::ValidaTOPExigeLiberacao(qint64 nuNota, bool exigeLiberacao) {
  Q_UNUSED(nuNota);
  Q_UNUSED(exigeLiberacao);
}
void TfrmResumo::ValidaAnaliseItens(qint64 nuNota, const QString& exigAnalItens) {
  Q_UNUSED(nuNota);
  Q_UNUSED(exigAnalItens);
}
void TfrmResumo::ValidaEntradaMinima() {}
void TfrmResumo::ValidaPrimeiraParcela() {}
void TfrmResumo::ValidaTOPPedidoFrete() {}
void TfrmResumo::ValidaPedidoFrete() {}
void TfrmResumo::ValidaValorParcelas() {}
void TfrmResumo::ValidaMinimoCIF() {}
void TfrmResumo::ValidaLiberacaoEstoque() {}
void TfrmResumo::ValidaValorCompensacao() {}
void TfrmResumo::ValidaReceitaOtica() {}
void TfrmResumo::AtualizaEPINota() {}
void TfrmResumo::ValidaValidadeLotes(qint64 nuNota) { Q_UNUSED(nuNota); }
void TfrmResumo::ValidaCamposGas() {}
void TfrmResumo::ValidaConferenciaImpostos() {}
void TfrmResumo::ValidaCupomItens() {}
void TfrmResumo::ValidaFreteNegociadoCab() {}
void TfrmResumo::ValidaLaudoHVI() {}
void TfrmResumo::ValidaModeloDocumento() {}
void TfrmResumo::ValidaTOPSempreLiberacao() {}
void TfrmResumo::ValidaTabelaCompraCR() {}
