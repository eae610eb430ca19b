// Release and content checks of the header: the least behaviour each
// operation states; the posting rules complete them. Checks whose
// conditions are not yet stored here pass.
#include <QScopeGuard>
#include <QAction>

#include <QRegularExpression>

#include "base/DmTSI.h"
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
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/regrasCabecalho.h"
#include "commercial/notes/regrasConfirmacao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoItens.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

// A request counts as unanswered while VLRLIBERADO is null or 0 and OBSLIB is null. A row with a
// released value or with any text in OBSLIB survives the delete, so an answer already given is not
// lost when a check withdraws its request. Only rows of TGFCAB with this note's key and this event
// are touched.
void TfrmResumo::RemoveLiberacao(int evento) {
  // The note's unanswered requests of the event (not while inserting).
  TDmTSI* dm = Dm();
  if (!dm || queTGFCAB->State() == db::DataSetState::Insert || NuNota() <= 0) return;
  dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = 'TGFCAB' "
                                 "AND EVENTO = :EVENTO AND COALESCE(VLRLIBERADO, 0) = 0 AND OBSLIB IS NULL"),
                  {{QStringLiteral("NUCHAVE"), db::BoundValue{NuNota()}},
                   {QStringLiteral("EVENTO"), db::BoundValue{evento}}});
}

// Either sign is enough: the series typed in the header is CF, or the TOP has CUPOMFISCAL = S. The
// TOP is asked only while its query is open, so with it closed the series alone decides.
bool TfrmResumo::EhCupomFiscal() {
  return conv::TextoSeAberto(*queTGFCAB, "SERIENOTA").trimmed() == QLatin1String("CF") ||
         (queTOP->Active() && conv::TextoSeAberto(*queTOP, "CUPOMFISCAL") == QLatin1String("S"));
}


void TfrmResumo::ValidaValorMinimo() { ValidaLimiteTipoNegociacao(true); }
void TfrmResumo::ValidaValorMaximo() { ValidaLimiteTipoNegociacao(false); }

// Shared body of the minimum and maximum checks; minimo picks which limit is tested. The value of
// the F and B items is worked out here and handed over, so both checks see the same figure.
void TfrmResumo::ValidaLimiteTipoNegociacao(bool minimo) {
  if (TDmTSI* dm = Dm())
    regrasConfirmacao::ValidaLimiteTipoNegociacao(*dm, NotaVista(), minimo, ValorItensBonificados(), Liberacoes());
}

// Adds VLRTOT, VLRIPI and VLRSUBST and takes off VLRDESC, item by item, with a null part counted
// as 0: 100 + 10 + 5 - 15 gives 100. The outer COALESCE turns a note without F or B items into 0.
// The result is also zero for an unsaved note and when SeparaItemCab is off.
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
  if (TDmTSI* dm = Dm()) regrasCabecalho::ValidaLimiteRefrigerante(*dm, NuNota());
}
void TfrmResumo::ValidaBonificacao() {
  if (TDmTSI* dm = Dm()) regrasCabecalho::ValidaBonificacao(*dm, NotaVista());
}
void TfrmResumo::ValidaLaudoMateriaPrima(int codProd) {
  // The checks are of the note; the product only says why they run.
  Q_UNUSED(codProd);
  if (TDmTSI* dm = Dm())
    regrasConfirmacao::ValidaLaudoMateriaPrima(*dm, NuNota(), CampoTOP(QStringLiteral("EXIGELAUDO")) == QLatin1String("S"),
                                               Liberacoes());
}
void TfrmResumo::ValidaPrazoContrato() {
  // The flag is only raised here and never lowered, so a release found pending by an earlier check
  // stays pending whatever this one answers.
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
  // pendente goes in and out. Once it is true no further query runs, so a caller can ask several
  // events in a row with the same variable and the first one found pending is kept.
  if (TDmTSI* dm = Dm(); dm && !pendente) pendente = regrasConfirmacao::LiberacaoItensPendente(*dm, NuNota(), evento);
}
void TfrmResumo::VerificaLiberacoesItensReprovadas(bool& pendente) {
  TDmTSI* dm = Dm();
  // Same rule as in ValidaLiberacoesItens: an answer already true is kept and nothing more is
  // read.
  if (pendente || !dm) return;
  // The function handed over reaches the product tab only when that tab exists, so the rule may
  // call it in a window opened without one.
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
  // The entry value and the reopening of the terms are passed as functions, so they cost nothing
  // unless the rule calls them. The minimum percentage comes from the negotiation type, not from
  // the TOP.
  regrasCabecalho::ValidaEntradaMinima(NotaVista(), conv::Quantia(CampoTipoNegociacao(QStringLiteral("PERCMINENTRADA"))),
                                         [this] { return ValorEntradaNota(); },
                                         [this](const QString& aviso) { ReabreTiposNegociacao(aviso); });
}
num::Decimal TfrmResumo::ValorEntradaNota() {
  // Without a financial tab the entry is zero, not an error.
  return NotaFinanceiro ? NotaFinanceiro->ValorEntrada(NuNota()) : num::Decimal();
}
void TfrmResumo::ReabreTiposNegociacao(const QString& aviso) {
  // The notice, then the terms offered again when the menu lets them be
  // chosen.
  ui::ShowMessage(aviso);
  if (QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações..."));
      tipos && tipos->isEnabled())
    tipos->trigger();
}
void TfrmResumo::ValidaPrimeiraParcela() {
  // The function passed below uses NotaFinanceiro without testing it again, so this return must
  // stay ahead of it.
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
// Works in three steps whose order matters: the stock postponed by the TOP is handled, the
// releases of deleted items are removed, and only then are the remaining stock releases judged.
void TfrmResumo::ValidaLiberacaoEstoque() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  // A TOP that postpones the stock update checks (or writes off) it now.
  if (CampoTOP(QStringLiteral("ADIARATUALEST")) == QLatin1String("S")) {
    // The two tests are independent: a TOP with ATUALEST = B and ATUALESTMP = -1 runs both calls,
    // the check first and the write-off after it. Neither runs unless ADIARATUALEST is S.
    if (CampoTOP(QStringLiteral("ATUALEST")) == QLatin1String("B"))
      ReservarEstoque().VerificarEstoque(nuNota, Param().AtualEstServ, Param().ModoPrecoMP, false, false);
    if (CampoTOP(QStringLiteral("ATUALESTMP")).toInt() == -1)
      ReservarEstoque().Baixar(nuNota, Param().ModoPrecoMP, false, true);
  }
  // The registered numbering module need not be the engine class; when the cast gives null the
  // cleaning is skipped and the check below still runs.
  if (RegistroDmNumeracao::Registrado())
    if (auto* motor = dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia()))
      motor->ExcluiLiberacoesItensExcluidos(nuNota);
  // Stays last, so that it reads the database as the stock calls and the removal of releases have
  // left it.
  regrasConfirmacao::ValidaLiberacaoEstoqueLida(*dm, nuNota);
}
void TfrmResumo::ValidaValorCompensacao() {
  if (TDmTSI* dm = Dm()) regrasCabecalho::ValidaValorCompensacao(*dm, NotaVista(), CompensacaoDaNota());
}
regrasCabecalho::TCompensacaoNota TfrmResumo::CompensacaoDaNota() {
  // Gathers what the compensation rule needs from the parameters, the note's family and the
  // window, so the rule itself does not depend on TfrmResumo.
  regrasCabecalho::TCompensacaoNota c;
  c.ParceiroCodigoBarras = Param().ParcCompCodBar;
  c.Avisos = Param().AvisosCompensacao;
  c.TipoTitulo = Param().TipTitCompensacao;
  c.Saldo = SaldoCompensavelParceiro;
  c.LadoCompra = Familias().LadoCompra;
  // The window's compensation form, created in the kind first asked.
  c.Formulario = [this](int modo) -> TfrmCompFinan& {
    // Later calls return the same form even when they pass another modo. The function holds this,
    // so the structure must not be kept longer than the window lives.
    if (!CompensacaoAvisos) CompensacaoAvisos = CriaCompFinan(modo, this);
    return *CompensacaoAvisos;
  };
  return c;
}

void TfrmResumo::ValidaReceitaOtica() {
  if (TDmTSI* dm = Dm()) regrasCabecalho::ValidaReceitaOtica(*dm, NotaVista());
}
void TfrmResumo::AtualizaEPINota() {
  // Requisitions: the note's protective-equipment movements are rewritten.
  const qint64 nuNota = NuNota();
  // Only notes with the letter J, L or Q go on; an unsaved note has no key to write the movements
  // under.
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
  // Both fields are compared because a TOP is identified by code and version: the same CODTIPOPER
  // with another DHTIPOPER counts as a change. A field absent from the dataset is ignored, while a
  // field with no remembered value counts as changed, so in that case the items are checked.
  for (const char* c : {"CODTIPOPER", "DHTIPOPER"}) {
    db::Field* f = resumo::Campo(*queTGFCAB, c);
    const QString nome = QLatin1String(c);
    if (f && (!ValoresAnteriores.contains(nome) || ValoresAnteriores.value(nome) != f->Value())) mesmaTOP = false;
  }
  if (mesmaTOP) return;
  // One bad item is enough to refuse the change. A null quantity or unit value is read as 0 and so
  // fails too: QTDNEG 5 with a null VLRUNIT is counted. Rows with SEQUENCIA of 0 or less are left
  // out.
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
  // The quiet form of the check: a note that passes ends here and the user sees no window.
  if (motor->ValidaFreteNegociado(nuNota, false, false)) return;
  RegistroFrmFCAcompNF::Instancia().AbrirAcompanhamento(nuNota);
  // The user may have settled the freight in the follow-up window, so the verdict is taken again.
  // The returned value is not read, because this form reports a failure by raising.
  motor->ValidaFreteNegociado(nuNota, true, true);
}
void TfrmResumo::ValidaLaudoHVI() {
  if (TDmTSI* dm = Dm()) regrasConfirmacao::ValidaLaudoHVI(*dm, NotaVista());
}

void TfrmResumo::ValidaModeloDocumento(bool exigir) {
  TDmTSI* dm = Dm();
  if (!dm) return;
  // The rule returns a text instead of raising; an empty one means there is nothing to tell. The
  // notice does not stop the caller, which carries on after the message.
  const QString aviso = regrasConfirmacao::ValidaModeloDocumento(*dm, NotaVista(), exigir);
  if (!aviso.isEmpty()) ui::ShowMessage(QStringLiteral("Atenção!!! ") + aviso);
}
void TfrmResumo::ValidaTOPSempreLiberacao() {
  // A TOP that always asks a release (event 44) for the note value.
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  if (CampoTOP(QStringLiteral("EXIGELIBSEMPRE")) != QLatin1String("S")) {
    // A request filed under an earlier TOP would otherwise stay open on a note that no longer
    // needs it. Requests already answered are kept by RemoveLiberacao.
    RemoveLiberacao(44);
    return;
  }
  const num::Decimal valor = conv::Quantia(*queTGFCAB, "VLRNOTA");
  num::Decimal limite;
  // Whether this call filed a request (the flag may be set already).
  const bool pendenteAntes = LiberacaoPendente;
  // SolicitaLiberacao reports through this flag, so it is lowered first to tell its answer from an
  // older one. With the flag true before and nothing filed now, pediu is false, the flag goes back
  // to true and no exception is raised.
  LiberacaoPendente = false;
  SolicitaLiberacao(nuNota, 44, QString(), valor, valor, limite);
  const bool pediu = LiberacaoPendente;
  // Put back before the throw, so the pending state is already right when the exception leaves the
  // method.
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
  // Repricing the items can change the header and lead back here; while the mark is held, such a
  // nested call ends at the test above.
  resumo::Marca emCurso(ConfigurandoTabelaFornecedor);
  // Both sides must agree: the TOP with VALTBCOMPCR = S and the partner with USATABCRFORN = S. The
  // TOP is tested first, so the partner is not queried when the TOP does not ask for the table.
  const bool aplica =
      CampoTOP(QStringLiteral("VALTBCOMPCR")) == QLatin1String("S") &&
      dm->dba
              .SelectValue(QStringLiteral("SELECT USATABCRFORN FROM TGFPAR WHERE CODPARC = :CODPARC"),
                           {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
              .toString()
              .trimmed() == QLatin1String("S");
  // The last table found is kept with its partner and cost centre. Further calls for the same pair
  // reuse it, and only a new pair goes to TGFCRT.
  if (TabelaFornecedorChave != qMakePair(codParc, codCenCus)) {
    const QVariant tab = dm->dba.SelectValue(
        QStringLiteral("SELECT CODTAB FROM TGFCRT WHERE CODPARC = :CODPARC AND CODCENCUS = :CODCENCUS"),
        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}, {QStringLiteral("CODCENCUS"), db::BoundValue{codCenCus}}});
    // A missing row and a null CODTAB both become -1.
    TabelaFornecedor = tab.isValid() && !tab.isNull() ? tab.toLongLong() : -1;
    TabelaFornecedorChave = qMakePair(codParc, codCenCus);
  }
  // Any of the three tabs may be null, hence the test in each loop below.
  const QList<TfrmNotaItens*> abas{ItensProdutos, ItensServicos, ItensMateriasPrimas};
  // The tabs are told even when aplica is false; this lifts the supplier's table from them after
  // the partner or the TOP has changed.
  for (TfrmNotaItens* i : abas)
    if (i) i->DefineTabelaFornecedor(static_cast<int>(TabelaFornecedor), aplica);
  if (!aplica) return;
  // All tabs are marked before the repricing starts, since the single call to Reprecifica below is
  // meant to cover the items of each of them.
  for (TfrmNotaItens* i : abas)
    if (i) i->RepreciacaoForcada = true;
  // Lowers the marks on every way out, also when Reprecifica raises; left up, they would force
  // later repricings as well. The list is captured by reference, which holds because it is
  // declared before the guard and so outlives it.
  const auto volta = qScopeGuard([&abas] {
    for (TfrmNotaItens* i : abas)
      if (i) i->RepreciacaoForcada = false;
  });
  Itens().Reprecifica();
}
