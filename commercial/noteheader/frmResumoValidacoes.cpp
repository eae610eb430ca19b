// Release and content checks of the header: the least behaviour each
// operation states; the posting rules complete them. Checks whose
// conditions are not yet stored here pass.
#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/frmNotaFinanceiro.h"
#include "base/conversoes.h"
#include "base/security/dmQuantTitVenc.h"
#include "commercial/noteheader/dmDezi.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "commercial/noteheader/reservarEstoque.h"
#include "commercial/pricing/dmDesconto.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmLimCredito.h"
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
// Filled by the laboratory report module (TdmLaudo: raw-material reports), not built yet.
void TfrmResumo::ValidaLaudoMateriaPrima(int codProd) { Q_UNUSED(codProd); }
// Filled by the laboratory report module (TdmLaudo: the note's own reports), not built yet.
void TfrmResumo::ValidaLaudoNota() {}
// Filled by the laboratory report module (lots required by EMITELAUDOLOTE and EXIGELAUDOPRD), not built yet.
void TfrmResumo::ValidaLoteControle() {}
void TfrmResumo::ValidaPrazoContrato() {
  // EXIGLIBCTCPA: a note of a contract needs the contract's release
  // (event 20); without one a request is filed and the note waits.
  TDmTSI* dm = Dm();
  const qint64 contrato = resumo::Int(*queTGFCAB, "NUMCONTRATO");
  if (!dm || contrato <= 0 || !LeParamLogico(QStringLiteral("EXIGLIBCTCPA"))) return;
  db::Query lib(nullptr, &dm->dba);
  lib.SQL = QStringList{QStringLiteral("SELECT REPROVADO, VLRLIBERADO FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND "
                                       "TABELA = 'TCSCON' AND EVENTO = 20 ORDER BY SEQCASCATA DESC")};
  lib.ParamByName(QStringLiteral("NUCHAVE")).SetAsInteger(contrato);
  lib.Open();
  if (!lib.Eof()) {
    if (lib.FieldByName(QStringLiteral("REPROVADO")).AsString().trimmed() == QLatin1String("S"))
      throw Exception(QStringLiteral("Solicitação de Liberação reprovada."));
    if (lib.FieldByName(QStringLiteral("VLRLIBERADO")).AsFloat() > 0) return;
  }
  TPedidoLiberacao p;
  p.NuChave = contrato;
  p.Evento = 20;
  p.Tabela = QStringLiteral("TCSCON");
  p.VlrAtual = 1;
  p.VlrLimite = 0;
  p.VlrTotal = 0;
  ArquivaPedido(p);
  LiberacaoPendente = true;
}
void TfrmResumo::ValidaLimiteCreditoGrupoTitulo() {
  // Sales under VALLIMCRED: the note's titles against the partner's limits
  // per group of title types (event 42); 3 only for a TOP with finance.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const qint64 valLimCred = LeParamInteiro(QStringLiteral("VALLIMCRED"));
  const QString tipMov = resumo::Texto(*queTGFCAB, "TIPMOV").trimmed();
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
void TfrmResumo::ValidaDescontoBonificacao() {
  // DESCBONIF: the bonus discount of a sale (the items' VLRDESCBONIF, or the
  // whole note under a bonus TOP) needs a release of event 23.
  RemoveLiberacao(23);
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const QString tipMov = resumo::Texto(*queTGFCAB, "TIPMOV").trimmed();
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
  if (!SolicitaLiberacao(nuNota, 18, QString(), 1, 1, limite))
    throw Exception(QStringLiteral("Nota exige liberação."));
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
void TfrmResumo::ValidaEntradaMinima() {
  // The negotiation type's least down payment over the note value less its
  // interest: below it the user is told and the terms are offered again.
  const double perc = CampoTipoNegociacao(QStringLiteral("PERCMINENTRADA")).toDouble();
  if (perc <= 0 || CampoTOP(QStringLiteral("ATUALFIN")).toInt() == 0) return;
  const num::Decimal minimo =
      (num::Dec(resumo::Num(*queTGFCAB, "VLRNOTA")) - num::Dec(resumo::Num(*queTGFCAB, "VLRJURO")))
          .Percentual(num::Dec(perc))
          .Arredonda(2);
  const double entrada = NotaFinanceiro ? NotaFinanceiro->ValorEntrada(NuNota()) : 0;
  if (!(num::Dec(entrada) < minimo)) return;
  ui::ShowMessage(
      QStringLiteral("Valor da Entrada deve ser no mínimo %1 !").arg(FormataMoeda(num::ParaMoeda(minimo))));
  if (QAction* tipos = Entrada(QStringLiteral("Tipos de Negociações..."));
      tipos && tipos->isEnabled())
    tipos->trigger();
}
void TfrmResumo::ValidaPrimeiraParcela() {
  // The first instalment no later than the negotiation type's days after
  // the base date (entry/exit or billing date by DTCALCVENC, else the
  // negotiation date).
  const qint64 dias = CampoTipoNegociacao(QStringLiteral("PRAZOMAXPRIPARC")).toLongLong();
  if (dias == 0 || CampoTOP(QStringLiteral("ATUALFIN")).toInt() == 0 || !NotaFinanceiro) return;
  auto data = [this](const char* campo) {
    db::Field* f = resumo::Campo(*queTGFCAB, campo);
    return f && !f->IsNull() ? os::ToQDate(f->AsDateTime()) : QDate();
  };
  QDate base;
  if (Param().DtCalcVenc == 2) base = data("DTENTSAI");
  if (!base.isValid() && Param().DtCalcVenc == 1) base = data("DTFATUR");
  if (!base.isValid()) base = data("DTNEG");
  const QDate primeira = NotaFinanceiro->PrimeiroVencimento(NuNota());
  if (!base.isValid() || !primeira.isValid()) return;
  const QDate ultima = base.addDays(dias);
  if (primeira > ultima)
    throw Exception(QStringLiteral("Data da primeira parcela deve estar entre ") + os::DateToStr(os::FromQDate(base)) +
                    QStringLiteral(" e ") + os::DateToStr(os::FromQDate(ultima)) + QStringLiteral("."));
}
// Filled by the header's content checks before confirmation (freight-order rules of the TOP), not built yet.
void TfrmResumo::ValidaTOPPedidoFrete() {}
// Filled by the header's content checks before confirmation (the freight order NUNOTAPEDFRET), not built yet.
void TfrmResumo::ValidaPedidoFrete() {}
void TfrmResumo::ValidaValorParcelas() {
  // A fiscal coupon: its positive instalments of the header's company,
  // summed from the smallest, may not pass the note value before a further
  // instalment.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0 || CampoTOP(QStringLiteral("CUPOMFISCAL")) != QLatin1String("S")) return;
  db::Query fin(nullptr, &dm->dba);
  fin.SQL = QStringList{QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUNOTA = :NUNOTA AND CODEMP = :CODEMP AND "
                                       "VLRDESDOB > 0 ORDER BY VLRDESDOB")};
  fin.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  fin.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(resumo::Int(*queTGFCAB, "CODEMP"));
  fin.Open();
  const num::Decimal vlrNota = num::Dec(resumo::Num(*queTGFCAB, "VLRNOTA"));
  num::Decimal soma;
  int parcelas = 0;
  for (; !fin.Eof(); fin.Next()) {
    if (parcelas > 0 && soma > vlrNota)
      throw Exception((parcelas == 1 ? QStringLiteral("O valor da parcela")
                                     : QStringLiteral("A somatória das %1 parcelas").arg(parcelas)) +
                      QStringLiteral(" de menor valor\r\ndeve ser menor que o total da nota."));
    soma += num::Dec(fin.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
    ++parcelas;
  }
}
void TfrmResumo::ValidaMinimoCIF() {
  // A CIF note below its freight minimum asks a release of event 12: the
  // partner's region minimum (a TOP with finance), or else LIMCIF for a
  // partner outside the company's city.
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (!dm || nuNota <= 0) return;
  db::DataSet& cab = *queTGFCAB;
  const double vlrNota = resumo::Num(cab, "VLRNOTA");
  const QList<QPair<QString, db::BoundValue>> parceiro{
      {QStringLiteral("CODPARC"), db::BoundValue{resumo::Int(cab, "CODPARC")}}};
  double minimo = 0;
  QString motivo;
  if (CampoTOP(QStringLiteral("ATUALFIN")).toInt() != 0) {
    minimo = dm->dba
                 .SelectValue(QStringLiteral("SELECT COALESCE(REG.FRETEMIN, 0) FROM TGFPAR PAR INNER JOIN TSIREG REG ON "
                                             "REG.CODREG = PAR.CODREG WHERE PAR.CODPARC = :CODPARC AND PAR.CODREG <> 0"),
                              parceiro)
                 .toDouble();
    if (minimo != 0) motivo = QStringLiteral("(Cadastro de Região).");
  }
  const double limCif = Param().MinimoCif;
  if (minimo == 0 && limCif != 0 && limCif > vlrNota) {
    const QVariant cidadeEmpresa =
        dm->dba.SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :CODEMP"),
                            {{QStringLiteral("CODEMP"), db::BoundValue{resumo::Int(cab, "CODEMP")}}});
    const QVariant cidadeParceiro =
        dm->dba.SelectValue(QStringLiteral("SELECT CODCID FROM TGFPAR WHERE CODPARC = :CODPARC"), parceiro);
    if (cidadeEmpresa.toLongLong() != cidadeParceiro.toLongLong()) {
      minimo = limCif;
      motivo = QStringLiteral("(Parâmetro LIMCIF).");
    }
  }
  if (minimo == 0 || !(num::Dec(vlrNota) < num::Dec(minimo))) {
    RemoveLiberacao(12);
    return;
  }
  double permitido = -minimo;
  if (!SolicitaLiberacao(nuNota, 12, QStringLiteral("CIF"), 0, vlrNota, permitido))
    throw Exception(QStringLiteral("Valor mínimo de Nota p/frete CIF não atingido ") + motivo);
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
  DmEst().AtualizaMovimentoEPI(nuNota, true);
}
void TfrmResumo::ValidaValidadeLotes(qint64 nuNota) {
  // Lots of a purchase valid no later than today plus MINDIASVALENT days
  // need a release of event 61 naming them.
  TDmTSI* dm = Dm();
  const qint64 dias = LeParamInteiro(QStringLiteral("MINDIASVALENT"));
  if (!dm || nuNota <= 0 || dias < 1) return;
  const QDate limite = os::ToQDate(dm->DataServidor()).addDays(dias);
  db::Query itens(nullptr, &dm->dba);
  itens.SQL = QStringList{
      QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.CONTROLE,"),
      QStringLiteral(" (SELECT MIN(EST.DTVAL) FROM TGFEST EST WHERE EST.CODEMP = ITE.CODEMP AND EST.CODLOCAL ="),
      QStringLiteral("  ITE.CODLOCALORIG AND EST.CODPROD = ITE.CODPROD AND EST.CONTROLE = ITE.CONTROLE) AS DTVAL"),
      QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
      QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND ITE.CONTROLE <> ' '"),
      QStringLiteral("AND PRO.TIPCONTEST = 'L'"),
      QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  QString lotes;
  for (; !itens.Eof(); itens.Next()) {
    const db::Field& validade = itens.FieldByName(QStringLiteral("DTVAL"));
    if (validade.IsNull() || os::ToQDate(validade.AsDateTime()) > limite) continue;
    lotes += QStringLiteral("Produto: (%1 - %2 ) Lote: [%3] Data de Validade do produto: %4\r\n")
                 .arg(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger())
                 .arg(itens.FieldByName(QStringLiteral("DESCRPROD")).AsString(),
                      itens.FieldByName(QStringLiteral("CONTROLE")).AsString(), os::DateToStr(validade.AsDateTime()));
  }
  if (lotes.isEmpty()) return;
  RemoveLiberacao(61);
  double permitido = 0;
  if (!SolicitaLiberacao(nuNota, 61, lotes, 1, 1, permitido))
    throw Exception(QStringLiteral("Aguardando liberação de data de validade por alçada."));
}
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
