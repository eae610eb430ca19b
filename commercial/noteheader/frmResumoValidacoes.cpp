// Release and content checks of the header: the least behaviour each
// operation states; the posting rules complete them. Checks whose
// conditions are not yet stored here pass.
#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/security/dmQuantTitVenc.h"
#include "commercial/noteheader/dmDezi.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmLimCredito.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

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

// Filled by the header's freight commands (freight discount against FRETEDESCMAX), not built yet.
void TfrmResumo::ValidaDescontoFrete() {}
namespace {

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

}  // namespace

void TfrmResumo::ValidaValorMinimo() { ValidaLimiteTipoNegociacao(Dm(), *queTGFCAB, true); }
void TfrmResumo::ValidaValorMaximo() { ValidaLimiteTipoNegociacao(Dm(), *queTGFCAB, false); }
void TfrmResumo::ValidaLimiteRefrigerante() {
  // The weekly limit per product group of the staff price table's partners.
  TDmTSI* dm = Dm();
  if (!dm || NuNota() <= 0) return;
  TdmDezi(*dm).ValidaLimite(NuNota());
}
// Filled by the header's release checks (bonus limits of the partner), not built yet.
void TfrmResumo::ValidaBonificacao() {}
// Filled by the laboratory report module (TdmLaudo: raw-material reports), not built yet.
void TfrmResumo::ValidaLaudoMateriaPrima(int codProd) { Q_UNUSED(codProd); }
// Filled by the laboratory report module (TdmLaudo: the note's own reports), not built yet.
void TfrmResumo::ValidaLaudoNota() {}
// Filled by the laboratory report module (lots required by EMITELAUDOLOTE and EXIGELAUDOPRD), not built yet.
void TfrmResumo::ValidaLoteControle() {}
// Filled by the service contracts module (contract-term release, event 20), not built yet.
void TfrmResumo::ValidaPrazoContrato() {}
void TfrmResumo::ValidaLimiteCreditoGrupoTitulo() {
  // Sales under VALLIMCRED: the note's titles against the partner's limits
  // per group of title types (event 42); 3 only for a TOP with finance.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const qint64 valLimCred = LeParamInteiro(QStringLiteral("VALLIMCRED"));
  const QString tipMov = Texto(*queTGFCAB, "TIPMOV").trimmed();
  if (!dm || nuNota <= 0 || valLimCred == 0 ||
      (valLimCred == 3 && CampoTOP(QStringLiteral("ATUALFIN")).toLongLong() == 0) ||
      (tipMov != QLatin1String("L") && tipMov != QLatin1String("P") && tipMov != QLatin1String("V"))) {
    RemoveLiberacao(42);
    return;
  }
  db::Field* dtNeg = resumo::Campo(*queTGFCAB, "DTNEG");
  qint64 limite = 0, valor = 0;
  QString mensagem;
  DmLimCredito().ValidarGrupoLimCred(nuNota, static_cast<int>(resumo::Int(*queTGFCAB, "CODPARC")),
                                     dtNeg && !dtNeg->IsNull() ? dtNeg->AsDateTime() : dm->DataServidor(), limite,
                                     valor, mensagem);
  if (mensagem.isEmpty()) {
    RemoveLiberacao(42);
    return;
  }
  const double atual = num::DecimalDeMoeda(valor).Valor();
  double permitido = num::DecimalDeMoeda(limite).Valor();
  const bool liberada = SolicitaLiberacao(nuNota, 42, mensagem, 0, atual, permitido);
  if (num::Dec(permitido) >= num::Dec(atual)) return;
  throw Exception(liberada ? QStringLiteral("Venda acima do permitido na liberação do \rLimite de Crédito por Grupo "
                                            "de Tipo de Título.")
                           : mensagem);
}
void TfrmResumo::ValidaTitulosVencidosParceiro() {
  // Sales and orders of a financial TOP: the partner's overdue titles against
  // his limit (event 22). A released request of the note raises the limit;
  // one still short files a request and leaves the note waiting.
  TDmTSI* dm = Dm();
  if (!dm || !queTGFCAB->Active() || queTGFCAB->IsEmpty()) return;
  const QString tipMov = Texto(*queTGFCAB, "TIPMOV").trimmed();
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
void TfrmResumo::ValidaDescontoBonificacao() {
  // DESCBONIF: the bonus discount of a sale (the items' VLRDESCBONIF, or the
  // whole note under a bonus TOP) needs a release of event 23.
  RemoveLiberacao(23);
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const QString tipMov = Texto(*queTGFCAB, "TIPMOV").trimmed();
  if (!dm || nuNota <= 0 || !Param().DescBonif || (tipMov != QLatin1String("P") && tipMov != QLatin1String("V")))
    return;
  const double valor =
      CampoTOP(QStringLiteral("BONIFICACAO")) == QLatin1String("S")
          ? resumo::Num(*queTGFCAB, "VLRNOTA")
          : dm->dba
                .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRDESCBONIF), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                             {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                .toDouble();
  if (valor == 0) return;
  double limite = 0;
  SolicitaLiberacao(nuNota, 23, QString(), 0, valor, limite);
  if (valor > limite) throw Exception(QStringLiteral("Desconto de Bonificação acima do permitido na liberação."));
}
// Filled by the header's release checks (bonus limit per project), not built yet.
void TfrmResumo::ValidaBonificacaoProjeto() {}
void TfrmResumo::ValidaLiberacoesItens(int evento, bool& pendente) {
  // The note's first item request of the event decides: unanswered, or
  // answered below the value that asked for it, the note waits.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (pendente || !dm || nuNota <= 0) return;
  db::Query lib(nullptr, &dm->dba);
  lib.SQL = QStringList{QStringLiteral("SELECT VLRATUAL, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE "
                                       "AND TABELA = 'TGFITE' AND EVENTO = :EVENTO ORDER BY SEQUENCIA, SEQCASCATA")};
  lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(nuNota);
  lib.ParamByName(QStringLiteral("EVENTO")).SetAsInteger(evento);
  lib.Open();
  if (lib.Eof()) return;
  const double atual = lib.FieldByName(QStringLiteral("VLRATUAL")).AsFloat();
  const double liberado = lib.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat();
  if (liberado == 0 || (atual != 0 && atual > liberado)) pendente = true;
}
// Filled by the header's release checks (purchase requests of stocked products, event 40), not built yet.
void TfrmResumo::VerificaLiberacoesItensReprovadas(bool& pendente) { Q_UNUSED(pendente); }
void TfrmResumo::ValidaTOPExigeLiberacao(qint64 nuNota, bool exigeLiberacao) {
  // A TOP that requires a release (event 18); with DESCINDENIZ a request
  // already made must be answered as well.
  if (!exigeLiberacao) {
    TDmTSI* dm = Dm();
    if (!Param().DescIndeniz || !dm ||
        dm->dba
                .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = "
                                            "'TGFCAB' AND EVENTO = 18"),
                             {{QStringLiteral("NUCHAVE"), db::BoundValue{nuNota}}})
                .toLongLong() == 0)
      return;
  }
  double limite = 0;
  if (!SolicitaLiberacao(nuNota, 18, QString(), 1, 1, limite)) throw Exception(QStringLiteral("Nota exige liberação."));
}
void TfrmResumo::ValidaAnaliseItens(qint64 nuNota, const QString& exigAnalItens) {
  // A TOP that requires the items' analysis asks a release of event 41.
  if (exigAnalItens.trimmed() != QLatin1String("S")) {
    RemoveLiberacao(41);
    return;
  }
  double limite = 0;
  if (!SolicitaLiberacao(nuNota, 41, QString(), 1, 1, limite))
    throw Exception(QStringLiteral("Nota exige Análise de Itens."));
}
// Filled by the header's content checks before confirmation (down payment of the negotiation type), not built yet.
void TfrmResumo::ValidaEntradaMinima() {}
// Filled by the header's content checks before confirmation (first due date of the negotiation type), not built yet.
void TfrmResumo::ValidaPrimeiraParcela() {}
// Filled by the header's content checks before confirmation (freight-order rules of the TOP), not built yet.
void TfrmResumo::ValidaTOPPedidoFrete() {}
// Filled by the header's content checks before confirmation (the freight order NUNOTAPEDFRET), not built yet.
void TfrmResumo::ValidaPedidoFrete() {}
// Filled by the point-of-sale module (instalments of a fiscal coupon), not built yet.
void TfrmResumo::ValidaValorParcelas() {}
// Filled by the region register (its CIF minimum, which the region table does not hold yet) with LIMCIF.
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
// Filled by the settlement of titles module (compensation value of the financial), not built yet.
void TfrmResumo::ValidaValorCompensacao() {}
// Filled by the optical module (the two prescription tests), not built yet.
void TfrmResumo::ValidaReceitaOtica() {}
void TfrmResumo::AtualizaEPINota() {
  // Requisitions: the note's protective-equipment movements are rewritten.
  const qint64 nuNota = NuNota();
  if (!QStringLiteral("JLQ").contains(Letra()) || nuNota <= 0 || !Dm()) return;
  DmEst().AtualizaMovimentoEPI(nuNota, false);
}
// Filled by the header's release checks (lot validity, event 61), not built yet.
void TfrmResumo::ValidaValidadeLotes(qint64 nuNota) { Q_UNUSED(nuNota); }
// Filled by the header's content checks before confirmation (utilities-bill fields), not built yet.
void TfrmResumo::ValidaCamposGas() {}
void TfrmResumo::ValidaConferenciaImpostos() {
  // Tax-check reasons of the note: an answered release of event 46, or a
  // fresh request at each attempt.
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  RemoveLiberacao(46);
  double limite = 0;
  if (!SolicitaLiberacao(nuNota, 46, QStringLiteral("Conferência"), 1, 1, limite))
    throw Exception(QStringLiteral("Existe pendências na conferência de Imposto."));
}
// Filled by the header's change guards (items of a fiscal-coupon TOP), not built yet.
void TfrmResumo::ValidaCupomItens() {}
// The after-post steps run this check inline (the note engine's ValidaFreteNegociado, then the follow-up window).
void TfrmResumo::ValidaFreteNegociadoCab() {}
// Filled by the laboratory report module (HVI reports), not built yet.
void TfrmResumo::ValidaLaudoHVI() {}
// Filled by the header's content checks before confirmation (fiscal document model fields), not built yet.
void TfrmResumo::ValidaModeloDocumento() {}
void TfrmResumo::ValidaTOPSempreLiberacao() {
  // A TOP that always asks a release (event 44) for the note value.
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  if (CampoTOP(QStringLiteral("EXIGELIBSEMPRE")) != QLatin1String("S")) {
    RemoveLiberacao(44);
    return;
  }
  const double valor = resumo::Num(*queTGFCAB, "VLRNOTA");
  double limite = 0;
  // Whether this call filed a request (the flag may be set already).
  const bool pendenteAntes = LiberacaoPendente;
  LiberacaoPendente = false;
  SolicitaLiberacao(nuNota, 44, QString(), valor, valor, limite);
  const bool pediu = LiberacaoPendente;
  LiberacaoPendente = pendenteAntes || pediu;
  if (pediu) throw Exception(QStringLiteral("Aguardando Liberação de Limites."));
}
// Filled by the purchasing module (purchase price table per result centre), not built yet.
void TfrmResumo::ValidaTabelaCompraCR() {}
