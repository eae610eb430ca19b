// Release checks of the header: discount, profit and margin, and the
// commercial limits (overdue titles, blocks, credit, monthly credit, credit
// by average, payment terms). Every limit asks its liberation through
// SolicitaLiberacao, which files a request and marks the note as waiting
// when the limit is still broken.
#include <QDateTime>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/security/frmSolicitLibLimite.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmMargem.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumoLiberacoes {

QString RlbTexto(db::DataSet& d, const char* nome) {
  db::Field* f = conv::CampoSeAberto(d, nome);
  return f ? f->AsString().trimmed() : QString();
}
qint64 RlbInteiro(db::DataSet& d, const char* nome) {
  db::Field* f = conv::CampoSeAberto(d, nome);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
// An amount of the dataset's record, exactly as read (0 when closed,
// missing or null).
num::Decimal RlbDecimal(db::DataSet& d, const char* nome) {
  db::Field* f = conv::CampoSeAberto(d, nome);
  return f && !f->IsNull() ? f->AsDecimal() : num::Decimal();
}

bool RlbVenda(QChar l) { return l == QLatin1Char('L') || l == QLatin1Char('P') || l == QLatin1Char('V'); }

// Money values are compared as the stored fixed point (4 places).
using num::ParaMoeda;

// A value as "%8.2f" writes it, with the regional decimal separator.
const auto RlbNumero82 = &TdmNumeracaoMotor::Formata82;


// The events whose request carries the caller's text as its observation.
bool RlbObservacaoNoPedido(int evento) { return evento == 22 || evento == 42 || evento == 56 || evento == 61; }

const char* const kRlbPedidoLiberado = "VORDALINE - LIBERADO NO PEDIDO";

}  // namespace frmResumoLiberacoes
}  // namespace

// ---- liberation request -------------------------------------------------------------------

bool TfrmResumo::SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                                   num::Decimal valorAtual, num::Decimal& limite) {
  // Requests that waited for a transaction to end are filed first.
  ArquivaPedidosAdiados();
  // 1. and 2. No note yet, or a complementary invoice: nothing to ask.
  if (nuNota == 0 || DmEst().EhNFComplementar(nuNota)) {
    limite = valorAtual;
    return true;
  }
  TDmTSI* dm = Dm();
  if (!dm) return false;
  const QString tabela = TdmAtrasoComercial::TabelaEvento(evento);
  // 3. Only the first row counts: a refused one first, then the highest order.
  const std::optional<TdmNumeracaoMotor::TLiberacaoLida> linha =
      TdmNumeracaoMotor::PrimeiraLiberacao(*dm, nuNota, tabela, evento);
  num::Decimal liberado;
  bool temDhLib = false;
  TDateTime dhLib = 0;
  if (linha) {
    if (linha->Reprovada) throw Exception(QString::fromUtf8("Solicitação de Liberação reprovada."));
    liberado = linha->VlrLiberado;
    temDhLib = linha->TemDhLib;
    if (temDhLib) dhLib = linha->DhLib;
    // 4. Released in the order: the order's release text counts only on an
    // answered row (a liberator and the time of the answer); a text alone
    // is no approval.
    if ((evento == 21 || evento == 27) && linha->Observacao == QLatin1String(frmResumoLiberacoes::kRlbPedidoLiberado) &&
        temDhLib && linha->CodUsuLib != 0)
      limite = valorAtual;
  }

  // 5. A credit or overdue liberation stays valid for DIASTOLCREATR days.
  CarregarParamComerciais();
  if ((evento == 3 || evento == 8) && ParamComerciais.DiasTolCreAtr > 0 && temDhLib &&
      os::DateOf(dhLib) + ParamComerciais.DiasTolCreAtr > dm->DataServidor()) {
    limite = valorAtual;
    return true;
  }

  bool resultado = false;
  bool pede = false;
  const bool minimo = limite < num::Decimal();
  if (!minimo) {
    // 6. A maximum: a larger released value raises it.
    if (frmResumoLiberacoes::ParaMoeda(liberado) > frmResumoLiberacoes::ParaMoeda(limite)) {
      limite = liberado;
      resultado = true;
    }
    pede = frmResumoLiberacoes::ParaMoeda(limite) < frmResumoLiberacoes::ParaMoeda(valorAtual);
  } else {
    // 7. A minimum of the absolute value: a smaller released value lowers it.
    limite = -limite;
    if (frmResumoLiberacoes::ParaMoeda(liberado) != 0 && frmResumoLiberacoes::ParaMoeda(liberado) < frmResumoLiberacoes::ParaMoeda(limite)) {
      limite = liberado;
      resultado = true;
    }
    pede = frmResumoLiberacoes::ParaMoeda(limite) > frmResumoLiberacoes::ParaMoeda(valorAtual);
  }
  if (!pede) return resultado;

  TPedidoLiberacao p;
  p.NuChave = nuNota;
  p.Evento = evento;
  p.Tabela = tabela;
  p.VlrAtual = valorAtual;
  p.VlrLimite = limite;
  p.VlrTotal = valorBase;
  if (!minimo && frmResumoLiberacoes::RlbObservacaoNoPedido(evento)) p.Observacao = texto;
  ArquivaPedido(p);
  LiberacaoPendente = true;
  limite = valorAtual;
  return false;
}

void TfrmResumo::ArquivaPedido(const TPedidoLiberacao& p) {
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  if (motor && motor->SolicitaLiberacao) {
    TSolicitacaoLiberacao s;
    s.NuChave = p.NuChave;
    s.Evento = p.Evento;
    s.Tabela = p.Tabela;
    s.VlrAtual = p.VlrAtual;
    s.VlrLimite = p.VlrLimite;
    s.VlrTotal = p.VlrTotal;
    s.Observacao = p.Observacao;
    motor->SolicitaLiberacao(s, QString(), false);
    return;
  }
  TDmTSI* dm = Dm();
  // The request dialog stores its request with a commit: inside a
  // transaction the check did not start, the request waits until that
  // transaction is over.
  if (dm && dm->dba.InTransaction()) {
    PedidosAdiados << p;
    return;
  }
  TfrmSolicitLibLimite dlg;
  dlg.SolicitarLiberacao(p.NuChave, p.Evento, p.Tabela, p.VlrAtual, p.VlrLimite, p.VlrTotal, 0,
                         p.Observacao);
}

void TfrmResumo::ArquivaPedidosAdiados() {
  TDmTSI* dm = Dm();
  if (PedidosAdiados.isEmpty() || (dm && dm->dba.InTransaction())) return;
  const QList<TPedidoLiberacao> pedidos = PedidosAdiados;
  PedidosAdiados.clear();
  for (const TPedidoLiberacao& p : pedidos) ArquivaPedido(p);
}

// ---- consumer sales -----------------------------------------------------------------------

bool TfrmResumo::ParceiroConsumidor() {
  TDmTSI* dm = Dm();
  const qint64 codParc = ParceiroAtual();
  if (!dm || codParc == 0) return false;
  const QString nome = dm->dba
                           .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
                           .toString();
  return nome.trimmed().toUpper() == QLatin1String("CONSUMIDOR");
}

bool TfrmResumo::DispensaAnaliseCredito() {
  if (ParceiroConsumidor()) return true;
  const QString subTipo = CampoTipoNegociacao(QStringLiteral("SUBTIPOVENDA")).toString().trimmed();
  if (subTipo == QLatin1String("1")) return !Param().BloqVendaVist;
  return subTipo == QLatin1String("6") || subTipo == QLatin1String("7");
}

bool TfrmResumo::EhVendaConsumidor() {
  if (ParceiroConsumidor()) return true;
  const QString subTipo = CampoTipoNegociacao(QStringLiteral("SUBTIPOVENDA")).toString().trimmed();
  return subTipo == QLatin1String("1") || subTipo == QLatin1String("6") || subTipo == QLatin1String("7");
}

// ---- overdue titles and blocks ------------------------------------------------------------

void TfrmResumo::ValidaAtraso(bool verificaSempre) {
  TDmTSI* dm = Dm();
  const qint64 codParc = ParceiroAtual();
  db::Field* tipoNegociacao = conv::CampoSeAberto(*queTGFCAB, "CODTIPVENDA");
  const bool temTipoNegociacao = tipoNegociacao && !tipoNegociacao->IsNull();
  // 1.
  if (!dm || !frmResumoLiberacoes::RlbVenda(Letra()) || !temTipoNegociacao || codParc == 0) {
    ParceiroAtrasoVerificado = 0;
    RemoveLiberacao(8);
    return;
  }
  const db::DataSetState estado = queTGFCAB->State();
  const bool insercao = estado == db::DataSetState::Insert;
  // 2.
  if (!verificaSempre && estado != db::DataSetState::Edit && !insercao) {
    RemoveLiberacao(8);
    return;
  }
  // 3.
  if (CampoTipoNegociacao(QStringLiteral("PODECONSUMIDOR")).toString().trimmed() != QLatin1String("S") &&
      ClassificacaoICMS() == QLatin1String("C")) {
    RemoveLiberacao(8);
    throw Exception(
        QString::fromUtf8("Tipo de Negociação não pode ser usado para Parceiro com \"Classificação ICMS\" igual "
               "a Consumidor."));
  }
  // 4.
  TdmAtrasoComercial& atraso = DmAtraso();
  atraso.AvisoBloqueio(static_cast<int>(codParc));
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  if (codParc != ParceiroAtrasoVerificado) {
    // 5.
    bool liberado = false;
    const bool temTOP = frmResumoLiberacoes::RlbInteiro(*queTGFCAB, "CODTIPOPER") != 0;
    const QString validaAtraso = CampoTOP(QStringLiteral("VALIDAATRASO"));
    if (temTOP && validaAtraso != QLatin1String("N")) {
      atraso.Abre(static_cast<int>(codParc), 0);
      const QString mensagem = atraso.MensagemAtraso();
      if (!mensagem.isEmpty()) {
        if (validaAtraso == QLatin1String("A") || insercao || DispensaAnaliseCredito()) {
          ui::ShowMessage(mensagem);
        } else {
          const num::Decimal dias = num::Dec(atraso.DiasAtraso());
          num::Decimal limite;
          const bool haLiberacao = SolicitaLiberacao(nuNota, 8, QString(), {}, dias, limite);
          if (frmResumoLiberacoes::ParaMoeda(limite) >= frmResumoLiberacoes::ParaMoeda(dias))
            liberado = true;
          else
            throw Exception(haLiberacao ? QString::fromUtf8("Atraso acima do permitido na liberação.") : mensagem);
        }
      }
      ParceiroAtrasoVerificado = codParc;
    }
    if (!liberado) RemoveLiberacao(8);
  } else if (verificaSempre && nuNota > 0) {
    // 6. The same partner: its overdue liberation decides whether the note waits.
    if (const auto linha = TdmNumeracaoMotor::PrimeiraLiberacao(*dm, nuNota, QStringLiteral("TGFCAB"), 8)) {
      if (linha->Reprovada) throw Exception(QString::fromUtf8("Solicitação de Liberação de Atraso reprovada."));
      if (!linha->TemDhLib || num::ParaMoeda(linha->VlrAtual) > num::ParaMoeda(linha->VlrLiberado)) LiberacaoPendente = true;
    }
  }
  // 7.
  if (DispensaAnaliseCredito()) {
    atraso.MensagemBloqueio(static_cast<int>(codParc));
    return;
  }
  // 8.
  if (CampoTipoNegociacao(QStringLiteral("VALPRAZOCLIENTE")).toString().trimmed() == QLatin1String("S")) {
    const QVariant prazo = dm->dba.SelectValue(QStringLiteral("SELECT PRAZOPAG FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                               {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}});
    if (prazo.isValid() && !prazo.isNull() && prazo.toLongLong() == 0)
      throw Exception(QString::fromUtf8("Prazo bloqueado no cadastro de Parceiros."));
  }
  // 9.
  atraso.VerificaBloqueioPrazo(static_cast<int>(codParc));
}

// ---- credit limits ------------------------------------------------------------------------

namespace {
namespace frmResumoLiberacoes {

// A broken credit limit asks its liberation; refuses when it does not cover
// the amount.
void RlbPedeCredito(TfrmResumo& f, qint64 nuNota, int evento, qint64 limite, qint64 usado, const QString& mensagem,
                    const QString& mensagemLiberacao) {
  num::Decimal lim = num::DecimalDeMoeda(limite);
  const num::Decimal atual = num::DecimalDeMoeda(usado);
  const bool haLiberacao = f.SolicitaLiberacao(nuNota, evento, QString(), {}, atual, lim);
  if (num::ParaMoeda(lim) < usado) throw Exception(haLiberacao ? mensagemLiberacao : mensagem);
}

}  // namespace frmResumoLiberacoes
}  // namespace

void TfrmResumo::ValidaLimiteCredito() {
  TDmTSI* dm = Dm();
  const qint64 valLimCred = LeParamInteiro(QStringLiteral("VALLIMCRED"));
  // 1.
  if (!dm || valLimCred == 0 || !frmResumoLiberacoes::RlbVenda(Letra()) ||
      (valLimCred == 3 && CampoTOP(QStringLiteral("ATUALFIN")).toLongLong() == 0) || EhVendaConsumidor()) {
    RemoveLiberacao(3);
    return;
  }
  const qint64 codParc = ParceiroAtual();
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  const num::Decimal limCred = conv::Quantia(dm->dba.SelectValue(
      QStringLiteral("SELECT LIMCRED FROM TGFPAR WHERE CODPARC = :CODPARC"), {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  QString mensagem;
  // 2. and 3.
  if (LeParamLogico(QStringLiteral("LIMCREDMATRIZ")) || frmResumoLiberacoes::ParaMoeda(limCred) != 0) {
    const num::Decimal bonificacao =
        LeParamLogico(QStringLiteral("SEPARARITEMCAB")) ? num::Dec(ValorBonificacao()) : num::Decimal();
    db::Field* dtNeg = conv::CampoSeAberto(*queTGFCAB, "DTNEG");
    const TDateTime data = dtNeg && !dtNeg->IsNull() ? dtNeg->AsDateTime() : dm->DataServidor();
    qint64 limite = 0, usado = 0;
    ValidarLimiteCred(static_cast<int>(codParc), nuNota, data,
                      frmResumoLiberacoes::ParaMoeda(frmResumoLiberacoes::RlbDecimal(*queTGFCAB, "VLRNOTA") - bonificacao), limite, usado, mensagem);
    if (!mensagem.isEmpty())
      frmResumoLiberacoes::RlbPedeCredito(*this, nuNota, 3, limite, usado, mensagem,
                     QString::fromUtf8("Venda acima do permitido na liberação do Limite de Crédito."));
  }
  // 4.
  if (mensagem.isEmpty()) RemoveLiberacao(3);
  // 5.
  ValidaLimiteCreditoMensal();
}

void TfrmResumo::ValidaLimiteCreditoMensal() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  const qint64 codParc = ParceiroAtual();
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  const num::Decimal limMensal = conv::Quantia(
      dm->dba.SelectValue(QStringLiteral("SELECT LIMCREDMENSAL FROM TGFPAR WHERE CODPARC = :CODPARC"),
                          {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  QString mensagem;
  if (LeParamLogico(QStringLiteral("LIMCREDMATRIZ")) || frmResumoLiberacoes::ParaMoeda(limMensal) != 0) {
    qint64 limite = 0, usado = 0;
    ValidarLimiteCredMensal(nuNota, static_cast<int>(codParc), limite, usado, mensagem);
    if (!mensagem.isEmpty())
      frmResumoLiberacoes::RlbPedeCredito(*this, nuNota, 15, limite, usado, mensagem,
                     QString::fromUtf8("Venda acima do permitido na liberação do Lim.Créd.Mensal."));
  }
  if (mensagem.isEmpty()) RemoveLiberacao(15);
}

void TfrmResumo::ValidaCreditoMedia() {
  QString mensagem;
  if (CampoTOP(QStringLiteral("VALIDAMEDIANEGOC")) == QLatin1String("S")) {
    const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
    qint64 limite = 0, total = 0;
    ValidarLimiteCredPorMedia(nuNota, static_cast<int>(ParceiroAtual()), limite, total, mensagem);
    if (!mensagem.isEmpty())
      frmResumoLiberacoes::RlbPedeCredito(*this, nuNota, 26, limite, total, mensagem,
                     QString::fromUtf8("Venda acima do permitido na liberação do Lim.Créd.por Média."));
  }
  if (mensagem.isEmpty()) RemoveLiberacao(26);
}

// ---- payment terms ------------------------------------------------------------------------

void TfrmResumo::ValidaPrazos() {
  TDmTSI* dm = Dm();
  if (!dm || !frmResumoLiberacoes::RlbVenda(Letra())) return;
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  const QVariant prazoPag = dm->dba.SelectValue(QStringLiteral("SELECT PRAZOPAG FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                                {{QStringLiteral("CODPARC"), db::BoundValue{ParceiroAtual()}}});
  const bool prazoParceiro =
      CampoTipoNegociacao(QStringLiteral("VALPRAZOCLIENTE")).toString().trimmed() == QLatin1String("S") &&
      prazoPag.isValid() && !prazoPag.isNull();
  const qint64 prazoMedMax = CampoTipoNegociacao(QStringLiteral("PRAZOMEDMAX")).toLongLong();
  const qint64 prazoMax = CampoTipoNegociacao(QStringLiteral("PRAZOMAX")).toLongLong();
  const QString naLiberacao = QString::fromUtf8("Prazo médio de vencimento maior que o permitido na liberação.");
  // Asks the event of a term above its limit; refuses when still above.
  auto pede = [&](int evento, const char* texto, qint64 limiteDias, qint64 dias, const QString& mensagem) {
    num::Decimal limite = num::Decimal::Inteiro(limiteDias);
    const bool haLiberacao =
        SolicitaLiberacao(nuNota, evento, QString::fromLatin1(texto), {}, num::Decimal::Inteiro(dias), limite);
    if (limite < num::Decimal::Inteiro(dias)) throw Exception(haLiberacao ? naLiberacao : mensagem);
  };
  // 1.
  if (!prazoParceiro && prazoMedMax == 0) {
    RemoveLiberacao(7);
    RemoveLiberacao(5);
  } else {
    // 2.
    const qint64 medio = DmEst().PrazoMedio(nuNota);
    if (prazoParceiro && medio > prazoPag.toLongLong())
      pede(7, "Prz", prazoPag.toLongLong(), medio,
           QString::fromUtf8("Prazo médio de vencimento maior que o permitido no cadastro de Parceiros."));
    else
      RemoveLiberacao(7);
    // 3.
    if (prazoMedMax != 0 && medio > prazoMedMax)
      pede(5, "PrzMed", prazoMedMax, medio,
           QString::fromUtf8("Prazo médio de vencimento maior que o permitido no Tipo de Negociação."));
    else
      RemoveLiberacao(5);
  }
  // 4. The longest term (its liberation message is the average term's one).
  if (prazoMax != 0) {
    const qint64 maior = DmEst().PrazoMax(nuNota);
    if (maior > prazoMax) {
      pede(6, "PrzMax", prazoMax, maior,
           QString::fromUtf8("Prazo de vencimento maior que o máximo permitido no Tipo de Negociação."));
      return;
    }
  }
  RemoveLiberacao(6);
}

// ---- discount, profit and margin ----------------------------------------------------------

namespace {
namespace frmResumoLiberacoes {

// The note base of the profit, margin and negotiation-discount checks.
num::Decimal RlbBaseNota(qint64 nuNota) {
  TdmAtrasoComercial& atraso = DmAtraso();
  atraso.AbreNota(nuNota);
  return num::DecimalDeMoeda(atraso.BaseNota());
}

}  // namespace frmResumoLiberacoes
}  // namespace

void TfrmResumo::ValidaDescontoNota() {
  const int modo = Param().ValDescMax;
  if (modo == 0 || !frmResumoLiberacoes::RlbVenda(Letra())) return;
  db::DataSet& cab = *queTGFCAB;
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  // 1. The item sums of both sub-forms, each item checked against its own maximum.
  num::Decimal descMaximo, descDado, baseItens, descSemMaximo, abatimento;
  bool temQtdNegativa = false;
  for (TfrmNotaItens* itens : {ItensProdutos, ItensServicos}) {
    if (!itens) continue;
    const TfrmNotaItens::TSomaDescontos s = itens->SomaDescontosItens(true);
    descMaximo += num::Dec(s.DescontoMaximo);
    descDado += num::Dec(s.DescontoDado);
    baseItens += num::Dec(s.BaseValorItens);
    descSemMaximo += num::Dec(s.DescontoSemMaximo);
    abatimento += num::Dec(s.AbatimentoInterestadual);
    temQtdNegativa = temQtdNegativa || s.TemQtdNegativa;
  }
  if (abatimento < num::Decimal()) abatimento = {};
  // 2.
  const num::Decimal descCab = frmResumoLiberacoes::RlbDecimal(cab, "VLRDESCTOT") + frmResumoLiberacoes::RlbDecimal(cab, "VLRDESCSERV");
  const num::Decimal desconto = descCab + descDado;
  // 3.
  if (!Param().DescTroca && frmResumoLiberacoes::ParaMoeda(desconto) != 0 && temQtdNegativa)
    throw Exception(QString::fromUtf8("Não pode ser dado desconto em nota de troca."));
  const num::Decimal base = frmResumoLiberacoes::ParaMoeda(baseItens) != 0 ? baseItens : frmResumoLiberacoes::RlbDecimal(cab, "VLRNOTA");
  // 4.
  if (!Param().VordaLine && (modo == 4 || frmResumoLiberacoes::ParaMoeda(descCab) > 0)) {
    RemoveLiberacao(2);
    if (frmResumoLiberacoes::ParaMoeda(descMaximo) < frmResumoLiberacoes::ParaMoeda(desconto) || frmResumoLiberacoes::ParaMoeda(descSemMaximo) > 0) {
      if (modo == 1) {
        ui::ShowMessage(QString::fromUtf8("Desconto acima do permitido no cadastro."));
      } else {
        const bool acimaMaximo = frmResumoLiberacoes::ParaMoeda(descMaximo) < frmResumoLiberacoes::ParaMoeda(desconto);
        const num::Decimal atual = acimaMaximo ? desconto : descSemMaximo;
        num::Decimal limite = acimaMaximo ? descMaximo : num::Decimal();
        const bool haLiberacao = SolicitaLiberacao(nuNota, 2, QStringLiteral("Prod"), base, atual, limite);
        if (frmResumoLiberacoes::ParaMoeda(limite) < frmResumoLiberacoes::ParaMoeda(atual))
          throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                                      : QString::fromUtf8("Desconto acima do permitido no cadastro de produto."));
      }
    }
  }
  // 5.
  ValidaDescontoFormula(desconto, base);
  ValidaDescontoTipoNegociacao(desconto, descSemMaximo, abatimento);
}

void TfrmResumo::ValidaDescontoFormula(num::Decimal desconto, num::Decimal base) {
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  TDmTSI* dm = Dm();
  if (!dm || CampoTipoNegociacao(QStringLiteral("CODFORMDESCMAX")).toLongLong() == 0) {
    RemoveLiberacao(21);
    return;
  }
  if (!AvaliadorDesconto) AvaliadorDesconto = new TfrmAvaliador(*dm, this);
  double maximo = 0;
  AvaliadorDesconto->CalculaDescontoMaximo(static_cast<int>(nuNota), maximo);
  if (frmResumoLiberacoes::ParaMoeda(maximo) >= frmResumoLiberacoes::ParaMoeda(desconto)) {
    RemoveLiberacao(21);
    return;
  }
  if (Param().ValDescMax == 1) {
    ui::ShowMessage(QString::fromUtf8("Desconto acima do permitido na fórmula do Tipo de Negociação!!"));
    RemoveLiberacao(21);
    return;
  }
  num::Decimal limite = num::Dec(maximo);
  const bool haLiberacao = SolicitaLiberacao(nuNota, 21, QString(), base, desconto, limite);
  // Within the limit the request stays.
  if (frmResumoLiberacoes::ParaMoeda(desconto) <= frmResumoLiberacoes::ParaMoeda(limite)) return;
  throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                              : QString::fromUtf8("Desconto acima do permitido na fórmula do Tipo de Negociação."));
}

void TfrmResumo::ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo,
                                              num::Decimal abatimento) {
  const num::Decimal descMax = conv::Quantia(CampoTipoNegociacao(QStringLiteral("DESCMAX")));
  if (!Param().DescMaxTpn || frmResumoLiberacoes::ParaMoeda(descMax) == 0) {
    RemoveLiberacao(1);
    return;
  }
  const qint64 nuNota = NuNota() > 0 ? NuNota() : 0;
  db::DataSet& cab = *queTGFCAB;
  // 1. The item base, with the parameters of the discount-sum query.
  db::Query& soma = *DmEst().queSomaITEDesc;
  soma.Close();
  soma.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  soma.ParamByName(QStringLiteral("APENASDESCPERMITIDO"))
      .SetAsString(Param().DistJDConf ? QStringLiteral("S") : QStringLiteral("N"));
  soma.ParamByName(QStringLiteral("COMKIT"))
      .SetAsString(Param().ModoPrecoMP ? QStringLiteral("S") : QStringLiteral("N"));
  soma.ParamByName(QStringLiteral("COMPROMOCAO"))
      .SetAsString(Param().ValDescMax == 3 ? QStringLiteral("N") : QStringLiteral("S"));
  soma.Open();
  const num::Decimal somaPreco = frmResumoLiberacoes::RlbDecimal(soma, "SOMAPRECO").Arredonda(2);
  const auto d = [&cab](const char* nome) { return frmResumoLiberacoes::RlbDecimal(cab, nome); };
  num::Decimal somaBase = frmResumoLiberacoes::ParaMoeda(somaPreco) != 0
                              ? somaPreco
                              : frmResumoLiberacoes::RlbDecimal(soma, "SOMA").Arredonda(2) + d("VLRDESCTOTITEM");
  soma.Close();
  // 2.
  somaBase += d("VLRSEG") + d("VLRDESTAQUE") + d("VLRJURO");
  if (frmResumoLiberacoes::RlbTexto(cab, "TIPIPIEMB") == QLatin1String("I")) somaBase += d("VLREMB") + d("IPIEMB");
  if (frmResumoLiberacoes::RlbTexto(cab, "TIPFRETE") == QLatin1String("S")) somaBase += d("VLRFRETE");
  const num::Decimal base = somaBase;
  // 3. The interstate allowance.
  const num::Decimal permitido = NotaInterestadual && frmResumoLiberacoes::ParaMoeda(Param().AliqDesc) != 0 &&
                                         ClassificacaoICMS() != QLatin1String("C")
                                     ? abatimento
                                     : num::Decimal();
  // 4.
  const num::Decimal limiteTipo = somaBase.Percentual(descMax).Arredonda(2) + permitido;
  const num::Decimal comparado = Param().DistJDConf ? desconto - descontoSemMaximo : desconto;
  // 5.
  if (frmResumoLiberacoes::ParaMoeda(limiteTipo) >= frmResumoLiberacoes::ParaMoeda(comparado)) {
    RemoveLiberacao(1);
    return;
  }
  const QString texto = QString::fromUtf8("Desconto: ") + conv::Numero82(comparado.Valor()) + QString::fromUtf8("\rMáximo no tipo de negociação: ") +
                        conv::Numero82(limiteTipo.Valor()) + QString::fromUtf8("\r\rDesconto acima do permitido no tipo de negociação!!");
  if (Param().ValDescMax == 1) {
    ui::ShowMessage(texto);
    RemoveLiberacao(1);
    return;
  }
  num::Decimal limite = limiteTipo;
  const bool haLiberacao = SolicitaLiberacao(nuNota, 1, QStringLiteral("TipNeg"), base, comparado, limite);
  if (frmResumoLiberacoes::ParaMoeda(comparado) <= frmResumoLiberacoes::ParaMoeda(limite)) return;
  throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.") : texto);
}

namespace {
namespace frmResumoLiberacoes {

// The minimum profit (event 19) or minimum margin (event 48) of a sale.
void RlbValidaMinimo(TfrmResumo& f, qint64 nuNota, bool lucro, double minimoPerc, TdmMargem*& margem, TDmTSI& dm) {
  const int evento = lucro ? 19 : 48;
  if (!RlbVenda(f.Letra()) || num::ParaMoeda(minimoPerc) == 0 ||
      f.CampoTipoNegociacao(QStringLiteral("CODTIPVENDA")).isNull()) {
    f.RemoveLiberacao(evento);
    return;
  }
  // 1. and 2.
  const num::Decimal base = RlbBaseNota(nuNota);
  const num::Decimal minimo = base.Percentual(num::Dec(minimoPerc)).Arredonda(2);
  if (!margem) margem = new TdmMargem(dm, &f);
  const num::Decimal valor =
      num::Dec(lucro ? margem->LucroNota(static_cast<int>(nuNota)) : margem->MargemContribNota(static_cast<int>(nuNota)))
          .Arredonda(2);
  // 3.
  if (num::ParaMoeda(minimo) <= num::ParaMoeda(valor)) {
    f.RemoveLiberacao(evento);
    return;
  }
  const QString texto =
      lucro ? QString::fromUtf8("Lucro: ") + conv::Numero82(valor.Valor()) + QString::fromUtf8("\rMínimo no tipo de negociação: ") +
                  conv::Numero82(minimo.Valor()) + QString::fromUtf8("\r\rLucro abaixo do permitido no tipo de negociação!!")
            : QString::fromUtf8("Margem: ") + conv::Numero82(valor.Valor()) + QString::fromUtf8("\rMínima no tipo de negociação: ") +
                  conv::Numero82(minimo.Valor()) + QString::fromUtf8("\r\rMargem abaixo do permitido no tipo de negociação!!");
  num::Decimal limite = -minimo;
  const bool haLiberacao = f.SolicitaLiberacao(nuNota, evento, QString(), base, valor, limite);
  if (num::ParaMoeda(limite) > num::ParaMoeda(valor))
    throw Exception(haLiberacao ? (lucro ? QString::fromUtf8("Lucro abaixo do permitido na liberação.")
                                         : QString::fromUtf8("Margem abaixo do permitido na liberação."))
                                : texto);
}

}  // namespace frmResumoLiberacoes
}  // namespace

void TfrmResumo::ValidaLucroMinimo() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  frmResumoLiberacoes::RlbValidaMinimo(*this, NuNota() > 0 ? NuNota() : 0, true, CampoTipoNegociacao(QStringLiteral("LUCROMIN")).toDouble(),
                  MargemNota, *dm);
}

void TfrmResumo::ValidaMargemMinima() {
  TDmTSI* dm = Dm();
  if (!dm) return;
  frmResumoLiberacoes::RlbValidaMinimo(*this, NuNota() > 0 ? NuNota() : 0, false,
                  CampoTipoNegociacao(QStringLiteral("MARGEMMIN")).toDouble(), MargemNota, *dm);
}
