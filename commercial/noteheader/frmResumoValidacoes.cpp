// Release and content checks of the header: the least behaviour each
// operation states; the posting rules complete them. Checks whose
// conditions are not yet stored here pass.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/security/dmQuantTitVenc.h"
#include "commercial/noteheader/dmDezi.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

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
  return conv::TextoSeAberto(*queTGFCAB, "SERIENOTA").trimmed() == QLatin1String("CF") ||
         (queTOP->Active() && conv::TextoSeAberto(*queTOP, "CUPOMFISCAL") == QLatin1String("S"));
}

void TfrmResumo::ValidaDescontoFrete() {}
namespace {
namespace frmResumoValidacoes {

// The note value against the negotiation type's limit (VENDAMIN, event 13;
// VENDAMAX, event 14). A released request of the event decides when there is
// one: it covers the value when the note reaches its released value (minimum)
// or stays within it (maximum).
void ValidaLimiteTipoNegociacao(TDmTSI* dm, db::DataSet& cab, bool minimo) {
  if (!dm || !cab.Active() || cab.IsEmpty()) return;
  db::Field* tipo = cab.FindField(QStringLiteral("CODTIPVENDA"));
  db::Field* versao = cab.FindField(QStringLiteral("DHTIPVENDA"));
  db::Field* valor = cab.FindField(QStringLiteral("VLRNOTA"));
  if (!tipo || !valor || tipo->IsNull()) return;
  const QString coluna = minimo ? QStringLiteral("VENDAMIN") : QStringLiteral("VENDAMAX");
  QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("CODTIPVENDA"), db::BoundValue{tipo->AsInteger()}}};
  QString sql = QStringLiteral("SELECT %1 FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA").arg(coluna);
  if (versao && !versao->IsNull()) {
    sql += QStringLiteral(" AND DHALTER <= :DHALTER");
    p.append({QStringLiteral("DHALTER"),
              db::BoundValue{QVariant(os::ToQDateTime(versao->AsDateTime())), db::FieldType::DateTime}});
  }
  const double limite = dm->dba.SelectValue(sql + QStringLiteral(" ORDER BY DHALTER DESC"), p).toDouble();
  const double vlrNota = valor->AsFloat();
  if (limite == 0 || (minimo ? vlrNota >= limite : vlrNota <= limite)) return;
  db::Field* nuNota = cab.FindField(QStringLiteral("NUNOTA"));
  const QVariant liberado = dm->dba.SelectValue(
      QStringLiteral("SELECT VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFCAB' AND EVENTO = "
                     ":EVENTO AND DHLIB IS NOT NULL AND COALESCE(REPROVADO, 'N') <> 'S'"),
      {{QStringLiteral("NUCHAVE"), db::BoundValue{nuNota ? nuNota->AsInteger() : 0}},
       {QStringLiteral("EVENTO"), db::BoundValue{minimo ? 13 : 14}}});
  if (liberado.isValid() && !liberado.isNull()) {
    const double v = qAbs(liberado.toDouble());
    if (minimo ? vlrNota >= v : vlrNota <= v) return;
    throw Exception(minimo ? QStringLiteral("Valor da nota inferior ao permitido na liberação.")
                           : QStringLiteral("Valor da nota superior ao permitido na liberação."));
  }
  throw Exception(minimo ? QStringLiteral("Valor da nota inferior ao limite mínimo do tipo de negociação.")
                         : QStringLiteral("Valor da nota superior ao limite máximo do tipo de negociação."));
}

}  // namespace frmResumoValidacoes
}  // namespace

void TfrmResumo::ValidaValorMinimo() { frmResumoValidacoes::ValidaLimiteTipoNegociacao(Dm(), *queTGFCAB, true); }
void TfrmResumo::ValidaValorMaximo() { frmResumoValidacoes::ValidaLimiteTipoNegociacao(Dm(), *queTGFCAB, false); }
void TfrmResumo::ValidaLimiteRefrigerante() {
  // The weekly limit per product group of the staff price table's partners.
  TDmTSI* dm = Dm();
  if (!dm || NuNota() <= 0) return;
  TdmDezi(*dm).ValidaLimite(NuNota());
}
void TfrmResumo::ValidaBonificacao() {}
void TfrmResumo::ValidaLaudoMateriaPrima(int codProd) { Q_UNUSED(codProd); }
void TfrmResumo::ValidaLaudoNota() {}
void TfrmResumo::ValidaLoteControle() {}
void TfrmResumo::ValidaPrazoContrato() {}
void TfrmResumo::ValidaLimiteCreditoGrupoTitulo() {}
void TfrmResumo::ValidaTitulosVencidosParceiro() {
  // Sales and orders of a financial TOP: the partner's overdue titles against
  // his limit (event 22). A released request of the note raises the limit;
  // one still short files a request and leaves the note waiting.
  TDmTSI* dm = Dm();
  if (!dm || !queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  const QString tipMov = conv::TextoSeAberto(*queTGFCAB, "TIPMOV").trimmed();
  if (tipMov != QLatin1String("L") && tipMov != QLatin1String("P") && tipMov != QLatin1String("V")) return;
  if (CampoTOP(QStringLiteral("ATUALFIN")).toLongLong() == 0) return;
  db::Field* parceiro = queTGFCAB->FindField(QStringLiteral("CODPARC"));
  double qtdMaxima = 0, qtdVencidos = 0;
  QString mensagem;
  DmQuantTitVenc().VerificaTitulosVencidos(parceiro ? parceiro->AsInteger() : 0, qtdMaxima, qtdVencidos, mensagem);
  if (!mensagem.isEmpty()) {
    if (!dm->ChavesDV.LiberacaoEmTSILIB) throw Exception(mensagem);
    const QVariant liberado = dm->dba.SelectValue(
        QStringLiteral("SELECT VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFCAB' AND EVENTO = 22"
                       " ORDER BY SEQCASCATA DESC"),
        {{QStringLiteral("NUCHAVE"), db::BoundValue{NuNota()}}});
    if (liberado.isValid() && !liberado.isNull() && liberado.toDouble() > qtdMaxima) qtdMaxima = liberado.toDouble();
    if (qtdMaxima < qtdVencidos) {
      TPedidoLiberacao p;
      p.NuChave = NuNota();
      p.Evento = 22;
      p.Tabela = QStringLiteral("TGFCAB");
      p.VlrAtual = qtdVencidos;
      p.VlrLimite = qtdMaxima;
      p.VlrTotal = 0;
      ArquivaPedido(p);
      // The confirmation stops with "Aguardando Liberação de Limites.".
      LiberacaoPendente = true;
      return;
    }
  }
  RemoveLiberacao(22);
}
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
void TfrmResumo::ValidaLiberacaoEstoque() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  // A TOP that postpones the stock update checks (or writes off) it now.
  if (CampoTOP(QStringLiteral("ADIARATUALEST")) == QLatin1String("S")) {
    if (CampoTOP(QStringLiteral("ATUALEST")) == QLatin1String("B"))
      ReservarEstoque().VerificarEstoque(nuNota, Param().AtualEstServ, Param().ModoPrecoMP, false, false);
    if (CampoTOP(QStringLiteral("ATUALESTMP")).toInt() == -1)
      ReservarEstoque().Baixar(nuNota, Param().ModoPrecoMP, false, true);
  }
  if (RegistroDmNumeracao::Registrado())
    if (auto* motor = dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia()))
      motor->ExcluiLiberacoesItensExcluidos(nuNota);
  db::Query lib(nullptr, &dm->dba);
  lib.SQL = QStringList{QStringLiteral("SELECT REPROVADO, VLRATUAL, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE "
                                       "AND TABELA = 'TGFCAB' AND EVENTO = 10 ORDER BY SEQUENCIA")};
  lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  lib.Open();
  if (lib.Eof()) return;
  if (lib.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
    throw Exception(QStringLiteral("Solicitação de Liberação reprovada."));
  if (lib.FieldByName(QStringLiteral("VLRATUAL")).AsFloat() > lib.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat())
    throw Exception(QStringLiteral("Aguardando liberação de estoque."));
}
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
