// Release and content checks of the header: the least behaviour each
// operation states; the posting rules complete them. Checks whose
// conditions are not yet stored here pass.
#include <QScopeGuard>
#include <QAction>

#include <QRegularExpression>
#include <memory>

#include "base/DmTSI.h"
#include "base/servicos/IDmOtica.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/servicos/IFrmFCAcompNF.h"
#include "base/tsi/Listas.h"
#include "pricing/dmAtrasoComercial.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/conversoes.h"
#include "base/parametrosDV.h"
#include "base/security/dmQuantTitVenc.h"
#include "commercial/noteheader/dmDezi.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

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


void TfrmResumo::ValidaValorMinimo() { ValidaLimiteTipoNegociacao(true); }
void TfrmResumo::ValidaValorMaximo() { ValidaLimiteTipoNegociacao(false); }

void TfrmResumo::ValidaLimiteTipoNegociacao(bool minimo) {
  if (TDmTSI* dm = Dm())
    regrasConfirmacao::ValidaLimiteTipoNegociacao(*dm, NotaVista(), minimo, ValorItensBonificados(), Liberacoes());
}

num::Decimal TfrmResumo::ValorItensBonificados() {
  TDmTSI* dm = Dm();
  if (!dm || NuNota() <= 0 || !ParamCarga.SeparaItemCab) return {};
  return conv::Quantia(dm->dba
      .SelectValue(QStringLiteral("SELECT COALESCE(SUM(COALESCE(VLRTOT, 0) + COALESCE(VLRIPI, 0) + COALESCE(VLRSUBST, 0)"
                                  " - COALESCE(VLRDESC, 0)), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                  " AND USOPROD IN ('F', 'B')"),
                   {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}}));
}

void TfrmResumo::ValidaLimiteRefrigerante() {
  // The weekly limit per product group of the staff price table's partners.
  TDmTSI* dm = Dm();
  if (!dm || NuNota() <= 0) return;
  TdmDezi(*dm).ValidaLimite(NuNota());
}
void TfrmResumo::ValidaBonificacao() {
  // A bonus TOP: the partner must allow bonus discounts; one that allows
  // them, under a negotiation type of limited promotions (DESCPROM "L"),
  // stays within what the note's origin orders allow.
  TDmTSI* dm = Dm();
  if (!dm || CampoTOP(QStringLiteral("BONIFICACAO")) != QLatin1String("S")) return;
  const QString descBonif =
      dm->dba
          .SelectValue(QStringLiteral("SELECT DESCBONIF FROM TGFPAR WHERE CODPARC = :CODPARC"),
                       {{QStringLiteral("CODPARC"), db::BoundValue{resumo::Int(*queTGFCAB, "CODPARC")}}})
          .toString()
          .trimmed();
  if (descBonif == QLatin1String("P") || descBonif == QLatin1String("J"))
    throw Exception(QStringLiteral("A TOP permite Desconto de Bonificação mas o cadastro de parceiro não permite."));
  if (descBonif != QLatin1String("S") || NuNota() <= 0) return;
  // DESCPROM holds a letter (read as stored: the embedded engine declares
  // the column as a number).
  QString sql = QStringLiteral("SELECT DESCPROM FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA");
  QList<QPair<QString, db::BoundValue>> p{
      {QStringLiteral("CODTIPVENDA"), db::BoundValue{resumo::Int(*queTGFCAB, "CODTIPVENDA")}}};
  if (db::Field* dh = resumo::Campo(*queTGFCAB, "DHTIPVENDA"); dh && !dh->IsNull()) {
    sql += QStringLiteral(" AND DHALTER <= :DHALTER");
    p.append({QStringLiteral("DHALTER"),
              db::BoundValue{QVariant(os::ToQDateTime(dh->AsDateTime())), db::FieldType::DateTime}});
  }
  const QString descProm =
      dm->dba.SelectValue(sql + QStringLiteral(" ORDER BY DHALTER DESC"), p).toString().trimmed();
  if (descProm == QLatin1String("L") && !CriarDmDesconto().ValidaBonificacao(NuNota()))
    throw Exception(QStringLiteral("Bonificação superior ao limite permitido."));
}
void TfrmResumo::ValidaLaudoMateriaPrima(int codProd) {
  // The checks are of the note; the product only says why they run.
  Q_UNUSED(codProd);
  if (TDmTSI* dm = Dm())
    regrasConfirmacao::ValidaLaudoMateriaPrima(*dm, NuNota(), CampoTOP(QStringLiteral("EXIGELAUDO")) == QLatin1String("S"),
                                               Liberacoes());
}
// Filled by the laboratory report module (TdmLaudo: the note's own reports), not built yet.
void TfrmResumo::ValidaLaudoNota() {}
// Filled by the laboratory report module (lots required by EMITELAUDOLOTE and EXIGELAUDOPRD), not built yet.
void TfrmResumo::ValidaLoteControle() {}
void TfrmResumo::ValidaPrazoContrato() {
  if (TDmTSI* dm = Dm(); dm && regrasConfirmacao::PrazoContratoPendente(*dm, NotaVista(), ParamCarga.ExigLibCtCpa, Liberacoes()))
    LiberacaoPendente = true;
}
void TfrmResumo::ValidaLimiteCreditoGrupoTitulo() {
  if (TDmTSI* dm = Dm()) {
    regrasConfirmacao::ValidaLimiteCreditoGrupoTitulo(*dm, NotaVista(), LeParamInteiro(QStringLiteral("VALLIMCRED")),
                                                      Liberacoes());
  } else {
    RemoveLiberacao(42);
  }
}
void TfrmResumo::ValidaTitulosVencidosParceiro() {
  if (TDmTSI* dm = Dm(); dm && regrasConfirmacao::TitulosVencidosPendente(*dm, NotaVista(), Liberacoes()))
    LiberacaoPendente = true;
}
void TfrmResumo::ValidaDescontoBonificacao() {
  if (TDmTSI* dm = Dm()) {
    regrasConfirmacao::ValidaDescontoBonificacao(*dm, NotaVista(), Param().DescBonif, Liberacoes());
  } else {
    RemoveLiberacao(23);
  }
}
void TfrmResumo::ValidaBonificacaoProjeto() {
  if (TDmTSI* dm = Dm()) {
    regrasConfirmacao::ValidaBonificacaoProjeto(*dm, NotaVista(), ParamCarga.ValLimProj, Liberacoes());
  } else {
    RemoveLiberacao(28);
  }
}
void TfrmResumo::ValidaLiberacoesItens(int evento, bool& pendente) {
  if (TDmTSI* dm = Dm(); dm && !pendente) pendente = regrasConfirmacao::LiberacaoItensPendente(*dm, NuNota(), evento);
}
void TfrmResumo::VerificaLiberacoesItensReprovadas(bool& pendente) {
  TDmTSI* dm = Dm();
  if (pendente || !dm) return;
  pendente = regrasConfirmacao::LiberacaoCompraItensPendente(*dm, NotaVista(), [this] {
    if (ItensProdutos) ItensProdutos->VerificaLiberacoesSolicitacaoCompra();
  });
}
void TfrmResumo::ValidaTOPExigeLiberacao(qint64 nuNota, bool exigeLiberacao) {
  if (TDmTSI* dm = Dm()) regrasConfirmacao::ValidaTOPExigeLiberacao(*dm, nuNota, exigeLiberacao, Param().DescIndeniz, Liberacoes());
}
void TfrmResumo::ValidaAnaliseItens(qint64 nuNota, const QString& exigAnalItens) {
  regrasConfirmacao::ValidaAnaliseItens(nuNota, exigAnalItens, Liberacoes());
}
void TfrmResumo::ValidaEntradaMinima() {
  // The negotiation type's least down payment over the note value less its
  // interest: below it the user is told and the terms are offered again.
  const num::Decimal perc = conv::Quantia(CampoTipoNegociacao(QStringLiteral("PERCMINENTRADA")));
  if (perc <= num::Decimal() || CampoTOP(QStringLiteral("ATUALFIN")).toInt() == 0) return;
  const num::Decimal minimo =
      (conv::Quantia(*queTGFCAB, "VLRNOTA") - conv::Quantia(*queTGFCAB, "VLRJURO"))
          .Percentual(perc)
          .Arredonda(2);
  const num::Decimal entrada = NotaFinanceiro ? NotaFinanceiro->ValorEntrada(NuNota()) : num::Decimal();
  if (!(entrada < minimo)) return;
  ui::ShowMessage(
      QStringLiteral("Valor da Entrada deve ser no mínimo %1 !").arg(FormataMoeda(num::ParaMoeda(minimo))));
  if (QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações..."));
      tipos && tipos->isEnabled())
    tipos->trigger();
}
void TfrmResumo::ValidaPrimeiraParcela() {
  if (!NotaFinanceiro) return;
  regrasConfirmacao::ValidaPrimeiraParcela(NotaVista(), CampoTipoNegociacao(QStringLiteral("PRAZOMAXPRIPARC")).toLongLong(),
                                           Param().DtCalcVenc,
                                           [this] { return NotaFinanceiro->PrimeiroVencimento(NuNota()); });
}
QList<qint64> TfrmResumo::CodigosDaLista(const QString& texto, const QString& chave) {
  return regrasConfirmacao::CodigosDaLista(texto, chave);
}

QString TfrmResumo::InCodigos(const QList<qint64>& codigos, const QString& prefixo,
                              QList<QPair<QString, db::BoundValue>>& binds) {
  return regrasConfirmacao::InCodigos(codigos, prefixo, binds);
}

QList<qint64> TfrmResumo::ServicosFrete() { return CodigosDaLista(ServFretTexto, QStringLiteral("SERVFRET")); }

void TfrmResumo::ValidaTOPPedidoFrete() {
  if (TDmTSI* dm = Dm()) regrasConfirmacao::ValidaTOPPedidoFrete(*dm, NotaVista(), ServFretTexto);
}

void TfrmResumo::ValidaPedidoFrete(bool checaSaldo) {
  if (TDmTSI* dm = Dm())
    regrasConfirmacao::ValidaPedidoFrete(*dm, NotaVista(), ServFretTexto, ParamCarga.DataPedidosFrete, checaSaldo);
}
void TfrmResumo::ValidaValorParcelas() {
  if (TDmTSI* dm = Dm()) regrasConfirmacao::ValidaValorParcelas(*dm, NotaVista());
}
void TfrmResumo::ValidaMinimoCIF() {
  if (TDmTSI* dm = Dm()) regrasConfirmacao::ValidaMinimoCIF(*dm, NotaVista(), num::Dec(Param().MinimoCif), Liberacoes());
}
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
  regrasConfirmacao::ValidaLiberacaoEstoqueLida(*dm, nuNota);
}
void TfrmResumo::ValidaValorCompensacao() {
  // The compensation typed in the note's financial: a return to the
  // bar-code partner writes its bar code on the titles; otherwise, with the
  // compensation warnings, the titles of the compensation type may not pass
  // the partner's open balance nor the note value, and none lets the note
  // be compensated with the balance.
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  const QString tipMov = resumo::Texto(cab, "TIPMOV");
  const qint64 codParc = resumo::Int(cab, "CODPARC");
  const qint64 parcCodBar = Param().ParcCompCodBar;
  if ((tipMov == QLatin1String("D") || tipMov == QLatin1String("E")) && codParc == parcCodBar) {
    const int tipo = tipMov == QLatin1String("D") ? 2 : 1;
    if (!CompensacaoAvisos) CompensacaoAvisos = CriaCompFinan(tipo, this);
    CompensacaoAvisos->GravaCodigoBarrasNota(nuNota);
    return;
  }
  const bool pv = tipMov == QLatin1String("P") || tipMov == QLatin1String("V");
  if (!Param().AvisosCompensacao || codParc == parcCodBar ||
      resumo::Texto(cab, "STATUSNOTA") == QLatin1String("L") ||
      CampoTOP(QStringLiteral("TIPATUALFIN")) == QLatin1String("P") ||
      CampoTOP(QStringLiteral("ATUALFIN")).toInt() != (pv ? 1 : -1) || !(SaldoCompensavelParceiro > 0))
    return;
  if (!CompensacaoAvisos) CompensacaoAvisos = CriaCompFinan(Familias().LadoCompra ? 2 : 1, this);
  const num::Decimal soma =
      conv::Quantia(dm->dba
                   .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRDESDOB), 0) FROM TGFFIN WHERE NUNOTA = :NUNOTA "
                                               "AND CODTIPTIT = :CODTIPTIT"),
                                {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                                 {QStringLiteral("CODTIPTIT"), db::BoundValue{Param().TipTitCompensacao}}}))
          .Arredonda(4);
  if (soma > num::Dec(SaldoCompensavelParceiro).Arredonda(4))
    throw Exception(QStringLiteral("Valor informado no financeiro para compensação maior que o %1 do %2.")
                        .arg(CompensacaoAvisos->PalavraSaldo(), CompensacaoAvisos->PalavraParceiro()));
  if (soma > conv::Quantia(cab, "VLRNOTA").Arredonda(4))
    throw Exception(QStringLiteral("Valor informado no financeiro para compensação maior que o valor da nota."));
  if (soma == num::Decimal()) CompensacaoAvisos->CompensaNota(nuNota);
}

void TfrmResumo::ValidaReceitaOtica() {
  // A sales order with an optical prescription: one frame and at most two
  // blocks in its envelope.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || resumo::Texto(*queTGFCAB, "TIPMOV") != QLatin1String("P")) return;
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TOTREC WHERE NUNOTA = :NUNOTA"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
          .toLongLong() == 0)
    return;
  const std::unique_ptr<TdmOtica> otica = RegistroDmOtica::Nova();
  QString recusa = otica->ValidaArmacaoEnvelope(nuNota);
  if (recusa.isEmpty()) recusa = otica->ValidaBlocosEnvelope(nuNota);
  if (!recusa.isEmpty()) throw Exception(recusa);
}
void TfrmResumo::AtualizaEPINota() {
  // Requisitions: the note's protective-equipment movements are rewritten.
  const qint64 nuNota = NuNota();
  if (!QStringLiteral("JLQ").contains(Letra()) || nuNota <= 0 || !Dm()) return;
  DmEst().AtualizaMovimentoEPI(nuNota, true);
}
void TfrmResumo::ValidaValidadeLotes(qint64 nuNota) {
  if (TDmTSI* dm = Dm())
    regrasConfirmacao::ValidaValidadeLotes(*dm, nuNota, LeParamInteiro(QStringLiteral("MINDIASVALENT")), Liberacoes());
}
// Filled by the header's content checks before confirmation (utilities-bill fields), not built yet.
void TfrmResumo::ValidaCamposGas() {}
void TfrmResumo::ValidaConferenciaImpostos() { regrasConfirmacao::ValidaConferenciaImpostos(NuNota(), Liberacoes()); }
void TfrmResumo::ValidaCupomItens() {
  // A note moved to a coupon TOP (code or version other than at the start
  // of the edit) may not have items without a positive quantity and unit
  // value.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  bool mesmaTOP = true;
  for (const char* c : {"CODTIPOPER", "DHTIPOPER"}) {
    db::Field* f = resumo::Campo(*queTGFCAB, c);
    const QString nome = QLatin1String(c);
    if (f && (!ValoresAnteriores.contains(nome) || ValoresAnteriores.value(nome) != f->Value())) mesmaTOP = false;
  }
  if (mesmaTOP) return;
  if (dm->dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND "
                                      "(COALESCE(QTDNEG, 0) <= 0 OR COALESCE(VLRUNIT, 0) <= 0)"),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
          .toLongLong() > 0)
    throw Exception(QStringLiteral("Não é permitido alterar para uma top de cupom,\r\npois existe itens com:\r\n"
                                   "Quantidade Negociada Zero ou Negativo ou\r\nValor Unitário Zero ou Negativo"));
}
// The negotiated freight of the note: when the note engine's check fails,
// the note follow-up window opens for it and the check runs again raising
// its message.
void TfrmResumo::ValidaFreteNegociadoCab() {
  const qint64 nuNota = NuNota();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (!motor || nuNota <= 0) return;
  if (motor->ValidaFreteNegociado(nuNota, false, false)) return;
  RegistroFrmFCAcompNF::Instancia().AbrirAcompanhamento(nuNota);
  motor->ValidaFreteNegociado(nuNota, true, true);
}
void TfrmResumo::ValidaLaudoHVI() {
  if (TDmTSI* dm = Dm()) regrasConfirmacao::ValidaLaudoHVI(*dm, NotaVista());
}

void TfrmResumo::ValidaModeloDocumento(bool exigir) {
  TDmTSI* dm = Dm();
  if (!dm) return;
  const QString aviso = regrasConfirmacao::ValidaModeloDocumento(*dm, NotaVista(), exigir);
  if (!aviso.isEmpty()) ui::ShowMessage(QStringLiteral("Atenção!!! ") + aviso);
}
void TfrmResumo::ValidaTOPSempreLiberacao() {
  // A TOP that always asks a release (event 44) for the note value.
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  if (CampoTOP(QStringLiteral("EXIGELIBSEMPRE")) != QLatin1String("S")) {
    RemoveLiberacao(44);
    return;
  }
  const num::Decimal valor = conv::Quantia(*queTGFCAB, "VLRNOTA");
  num::Decimal limite;
  // Whether this call filed a request (the flag may be set already).
  const bool pendenteAntes = LiberacaoPendente;
  LiberacaoPendente = false;
  SolicitaLiberacao(nuNota, 44, QString(), valor, valor, limite);
  const bool pediu = LiberacaoPendente;
  LiberacaoPendente = pendenteAntes || pediu;
  if (pediu) throw Exception(QStringLiteral("Aguardando Liberação de Limites."));
}
// Filled by the purchasing module (purchase price table per result centre), not built yet.
void TfrmResumo::ValidaTabelaCompraCR() {
  ConfiguraTabelaPrecoFornecedor(resumo::Int(*queTGFCAB, "CODPARC"), resumo::Int(*queTGFCAB, "CODCENCUS"));
}

void TfrmResumo::ConfiguraTabelaPrecoFornecedor(qint64 codParc, qint64 codCenCus) {
  // A purchase being typed under a TOP that validates the supplier's table,
  // from a partner priced by it: the table of the partner and cost centre
  // (-1 without one) goes to every item tab, whose unit price is then not
  // typed, and every item is priced again from it.
  TDmTSI* dm = Dm();
  db::DataSet& cab = *queTGFCAB;
  if (!dm || Letra() != QLatin1Char('C') || !resumo::Editando(cab) || ConfigurandoTabelaFornecedor) return;
  resumo::Marca emCurso(ConfigurandoTabelaFornecedor);
  const bool aplica =
      CampoTOP(QStringLiteral("VALTBCOMPCR")) == QLatin1String("S") &&
      dm->dba
              .SelectValue(QStringLiteral("SELECT USATABCRFORN FROM TGFPAR WHERE CODPARC = :CODPARC"),
                           {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
              .toString()
              .trimmed() == QLatin1String("S");
  if (TabelaFornecedorChave != qMakePair(codParc, codCenCus)) {
    const QVariant tab = dm->dba.SelectValue(
        QStringLiteral("SELECT CODTAB FROM TGFCRT WHERE CODPARC = :CODPARC AND CODCENCUS = :CODCENCUS"),
        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}, {QStringLiteral("CODCENCUS"), db::BoundValue{codCenCus}}});
    TabelaFornecedor = tab.isValid() && !tab.isNull() ? tab.toLongLong() : -1;
    TabelaFornecedorChave = qMakePair(codParc, codCenCus);
  }
  const QList<TfrmNotaItens*> abas{ItensProdutos, ItensServicos, ItensMateriasPrimas};
  for (TfrmNotaItens* i : abas)
    if (i) i->DefineTabelaFornecedor(static_cast<int>(TabelaFornecedor), aplica);
  if (!aplica) return;
  for (TfrmNotaItens* i : abas)
    if (i) i->RepreciacaoForcada = true;
  const auto volta = qScopeGuard([&abas] {
    for (TfrmNotaItens* i : abas)
      if (i) i->RepreciacaoForcada = false;
  });
  Itens().Reprecifica();
}
