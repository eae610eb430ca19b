#include "commercial/noteheader/resumoLiberacoes.h"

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
namespace resumoLiberacoes {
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

// A broken credit limit asks its liberation; refuses when it does not cover
// the amount.
void RlbPedeCredito(TfrmResumo& f, qint64 nuNota, int evento, qint64 limite, qint64 usado, const QString& mensagem,
                    const QString& mensagemLiberacao) {
  num::Decimal lim = num::DecimalDeMoeda(limite);
  const num::Decimal atual = num::DecimalDeMoeda(usado);
  const bool haLiberacao = f.SolicitaLiberacao(nuNota, evento, QString(), {}, atual, lim);
  if (num::ParaMoeda(lim) < usado) throw Exception(haLiberacao ? mensagemLiberacao : mensagem);
}

// The note base of the profit, margin and negotiation-discount checks.
num::Decimal RlbBaseNota(qint64 nuNota) {
  TdmAtrasoComercial& atraso = DmAtraso();
  atraso.AbreNota(nuNota);
  return num::DecimalDeMoeda(atraso.BaseNota());
}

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
  const num::Decimal valor = num::Dec(lucro ? margem->LucroNota(static_cast<int>(nuNota))
                                            : margem->MargemContribNota(static_cast<int>(nuNota)))
                                 .Arredonda(2);
  // 3.
  if (num::ParaMoeda(minimo) <= num::ParaMoeda(valor)) {
    f.RemoveLiberacao(evento);
    return;
  }
  const QString texto =
      lucro ? QString::fromUtf8("Lucro: ") + conv::Numero82(valor.Valor()) +
                  QString::fromUtf8("\rMínimo no tipo de negociação: ") + conv::Numero82(minimo.Valor()) +
                  QString::fromUtf8("\r\rLucro abaixo do permitido no tipo de negociação!!")
            : QString::fromUtf8("Margem: ") + conv::Numero82(valor.Valor()) +
                  QString::fromUtf8("\rMínima no tipo de negociação: ") + conv::Numero82(minimo.Valor()) +
                  QString::fromUtf8("\r\rMargem abaixo do permitido no tipo de negociação!!");
  num::Decimal limite = -minimo;
  const bool haLiberacao = f.SolicitaLiberacao(nuNota, evento, QString(), base, valor, limite);
  if (num::ParaMoeda(limite) > num::ParaMoeda(valor))
    throw Exception(haLiberacao ? (lucro ? QString::fromUtf8("Lucro abaixo do permitido na liberação.")
                                         : QString::fromUtf8("Margem abaixo do permitido na liberação."))
                                : texto);
}

}  // namespace resumoLiberacoes
}  // namespace

bool TResumoLiberacoes::SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                                          num::Decimal valorAtual, num::Decimal& limite) {
  // Requests that waited for a transaction to end are filed first.
  ArquivaPedidosAdiados();
  // 1. and 2. No note yet, or a complementary invoice: nothing to ask.
  if (nuNota == 0 || DmEst().EhNFComplementar(nuNota)) {
    limite = valorAtual;
    return true;
  }
  TDmTSI* dm = j_.Dm();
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
    if ((evento == 21 || evento == 27) && linha->Observacao == QLatin1String(resumoLiberacoes::kRlbPedidoLiberado) &&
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
    if (resumoLiberacoes::ParaMoeda(liberado) > resumoLiberacoes::ParaMoeda(limite)) {
      limite = liberado;
      resultado = true;
    }
    pede = resumoLiberacoes::ParaMoeda(limite) < resumoLiberacoes::ParaMoeda(valorAtual);
  } else {
    // 7. A minimum of the absolute value: a smaller released value lowers it.
    limite = -limite;
    if (resumoLiberacoes::ParaMoeda(liberado) != 0 &&
        resumoLiberacoes::ParaMoeda(liberado) < resumoLiberacoes::ParaMoeda(limite)) {
      limite = liberado;
      resultado = true;
    }
    pede = resumoLiberacoes::ParaMoeda(limite) > resumoLiberacoes::ParaMoeda(valorAtual);
  }
  if (!pede) return resultado;

  TfrmResumo::TPedidoLiberacao p;
  p.NuChave = nuNota;
  p.Evento = evento;
  p.Tabela = tabela;
  p.VlrAtual = valorAtual;
  p.VlrLimite = limite;
  p.VlrTotal = valorBase;
  if (!minimo && resumoLiberacoes::RlbObservacaoNoPedido(evento)) p.Observacao = texto;
  ArquivaPedido(p);
  j_.LiberacaoPendente = true;
  limite = valorAtual;
  return false;
}

void TResumoLiberacoes::ArquivaPedido(const TfrmResumo::TPedidoLiberacao& p) {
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
  TDmTSI* dm = j_.Dm();
  // The request dialog stores its request with a commit: inside a
  // transaction the check did not start, the request waits until that
  // transaction is over.
  if (dm && dm->dba.InTransaction()) {
    j_.PedidosAdiados << p;
    return;
  }
  TfrmSolicitLibLimite dlg;
  dlg.SolicitarLiberacao(p.NuChave, p.Evento, p.Tabela, p.VlrAtual, p.VlrLimite, p.VlrTotal, 0, p.Observacao);
}

void TResumoLiberacoes::ArquivaPedidosAdiados() {
  TDmTSI* dm = j_.Dm();
  if (j_.PedidosAdiados.isEmpty() || (dm && dm->dba.InTransaction())) return;
  const QList<TfrmResumo::TPedidoLiberacao> pedidos = j_.PedidosAdiados;
  j_.PedidosAdiados.clear();
  for (const TfrmResumo::TPedidoLiberacao& p : pedidos) ArquivaPedido(p);
}

bool TResumoLiberacoes::ParceiroConsumidor() {
  TDmTSI* dm = j_.Dm();
  const qint64 codParc = j_.ParceiroAtual();
  if (!dm || codParc == 0) return false;
  const QString nome = dm->dba
                           .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
                           .toString();
  return nome.trimmed().toUpper() == QLatin1String("CONSUMIDOR");
}

bool TResumoLiberacoes::DispensaAnaliseCredito() {
  if (ParceiroConsumidor()) return true;
  const QString subTipo = j_.CampoTipoNegociacao(QStringLiteral("SUBTIPOVENDA")).toString().trimmed();
  if (subTipo == QLatin1String("1")) return !j_.Param().BloqVendaVist;
  return subTipo == QLatin1String("6") || subTipo == QLatin1String("7");
}

bool TResumoLiberacoes::EhVendaConsumidor() {
  if (ParceiroConsumidor()) return true;
  const QString subTipo = j_.CampoTipoNegociacao(QStringLiteral("SUBTIPOVENDA")).toString().trimmed();
  return subTipo == QLatin1String("1") || subTipo == QLatin1String("6") || subTipo == QLatin1String("7");
}

void TResumoLiberacoes::ValidaAtraso(bool verificaSempre) {
  TDmTSI* dm = j_.Dm();
  const qint64 codParc = j_.ParceiroAtual();
  db::Field* tipoNegociacao = conv::CampoSeAberto(*j_.queTGFCAB, "CODTIPVENDA");
  const bool temTipoNegociacao = tipoNegociacao && !tipoNegociacao->IsNull();
  // 1.
  if (!dm || !resumoLiberacoes::RlbVenda(j_.Letra()) || !temTipoNegociacao || codParc == 0) {
    j_.ParceiroAtrasoVerificado = 0;
    j_.RemoveLiberacao(8);
    return;
  }
  const db::DataSetState estado = j_.queTGFCAB->State();
  const bool insercao = estado == db::DataSetState::Insert;
  // 2.
  if (!verificaSempre && estado != db::DataSetState::Edit && !insercao) {
    j_.RemoveLiberacao(8);
    return;
  }
  // 3.
  if (j_.CampoTipoNegociacao(QStringLiteral("PODECONSUMIDOR")).toString().trimmed() != QLatin1String("S") &&
      j_.ClassificacaoICMS() == QLatin1String("C")) {
    j_.RemoveLiberacao(8);
    throw Exception(
        QString::fromUtf8("Tipo de Negociação não pode ser usado para Parceiro com \"Classificação ICMS\" igual "
                          "a Consumidor."));
  }
  // 4.
  TdmAtrasoComercial& atraso = DmAtraso();
  atraso.AvisoBloqueio(static_cast<int>(codParc));
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  if (codParc != j_.ParceiroAtrasoVerificado) {
    // 5.
    bool liberado = false;
    const bool temTOP = resumoLiberacoes::RlbInteiro(*j_.queTGFCAB, "CODTIPOPER") != 0;
    const QString validaAtraso = j_.CampoTOP(QStringLiteral("VALIDAATRASO"));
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
          if (resumoLiberacoes::ParaMoeda(limite) >= resumoLiberacoes::ParaMoeda(dias))
            liberado = true;
          else
            throw Exception(haLiberacao ? QString::fromUtf8("Atraso acima do permitido na liberação.") : mensagem);
        }
      }
      j_.ParceiroAtrasoVerificado = codParc;
    }
    if (!liberado) j_.RemoveLiberacao(8);
  } else if (verificaSempre && nuNota > 0) {
    // 6. The same partner: its overdue liberation decides whether the note waits.
    if (const auto linha = TdmNumeracaoMotor::PrimeiraLiberacao(*dm, nuNota, QStringLiteral("TGFCAB"), 8)) {
      if (linha->Reprovada) throw Exception(QString::fromUtf8("Solicitação de Liberação de Atraso reprovada."));
      if (!linha->TemDhLib || num::ParaMoeda(linha->VlrAtual) > num::ParaMoeda(linha->VlrLiberado))
        j_.LiberacaoPendente = true;
    }
  }
  // 7.
  if (DispensaAnaliseCredito()) {
    atraso.MensagemBloqueio(static_cast<int>(codParc));
    return;
  }
  // 8.
  if (j_.CampoTipoNegociacao(QStringLiteral("VALPRAZOCLIENTE")).toString().trimmed() == QLatin1String("S")) {
    const QVariant prazo = dm->dba.SelectValue(QStringLiteral("SELECT PRAZOPAG FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                               {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}});
    if (prazo.isValid() && !prazo.isNull() && prazo.toLongLong() == 0)
      throw Exception(QString::fromUtf8("Prazo bloqueado no cadastro de Parceiros."));
  }
  // 9.
  atraso.VerificaBloqueioPrazo(static_cast<int>(codParc));
}

void TResumoLiberacoes::ValidaLimiteCredito() {
  TDmTSI* dm = j_.Dm();
  const qint64 valLimCred = j_.LeParamInteiro(QStringLiteral("VALLIMCRED"));
  // 1.
  if (!dm || valLimCred == 0 || !resumoLiberacoes::RlbVenda(j_.Letra()) ||
      (valLimCred == 3 && j_.CampoTOP(QStringLiteral("ATUALFIN")).toLongLong() == 0) || EhVendaConsumidor()) {
    j_.RemoveLiberacao(3);
    return;
  }
  const qint64 codParc = j_.ParceiroAtual();
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  const num::Decimal limCred =
      conv::Quantia(dm->dba.SelectValue(QStringLiteral("SELECT LIMCRED FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  QString mensagem;
  // 2. and 3.
  if (j_.LeParamLogico(QStringLiteral("LIMCREDMATRIZ")) || resumoLiberacoes::ParaMoeda(limCred) != 0) {
    const num::Decimal bonificacao =
        j_.LeParamLogico(QStringLiteral("SEPARARITEMCAB")) ? num::Dec(j_.ValorBonificacao()) : num::Decimal();
    db::Field* dtNeg = conv::CampoSeAberto(*j_.queTGFCAB, "DTNEG");
    const TDateTime data = dtNeg && !dtNeg->IsNull() ? dtNeg->AsDateTime() : dm->DataServidor();
    qint64 limite = 0, usado = 0;
    ValidarLimiteCred(static_cast<int>(codParc), nuNota, data,
                      resumoLiberacoes::ParaMoeda(resumoLiberacoes::RlbDecimal(*j_.queTGFCAB, "VLRNOTA") - bonificacao),
                      limite, usado, mensagem);
    if (!mensagem.isEmpty())
      resumoLiberacoes::RlbPedeCredito(
          j_, nuNota, 3, limite, usado, mensagem,
          QString::fromUtf8("Venda acima do permitido na liberação do Limite de Crédito."));
  }
  // 4.
  if (mensagem.isEmpty()) j_.RemoveLiberacao(3);
  // 5.
  ValidaLimiteCreditoMensal();
}

void TResumoLiberacoes::ValidaLimiteCreditoMensal() {
  TDmTSI* dm = j_.Dm();
  if (!dm) return;
  const qint64 codParc = j_.ParceiroAtual();
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  const num::Decimal limMensal =
      conv::Quantia(dm->dba.SelectValue(QStringLiteral("SELECT LIMCREDMENSAL FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  QString mensagem;
  if (j_.LeParamLogico(QStringLiteral("LIMCREDMATRIZ")) || resumoLiberacoes::ParaMoeda(limMensal) != 0) {
    qint64 limite = 0, usado = 0;
    ValidarLimiteCredMensal(nuNota, static_cast<int>(codParc), limite, usado, mensagem);
    if (!mensagem.isEmpty())
      resumoLiberacoes::RlbPedeCredito(j_, nuNota, 15, limite, usado, mensagem,
                                       QString::fromUtf8("Venda acima do permitido na liberação do Lim.Créd.Mensal."));
  }
  if (mensagem.isEmpty()) j_.RemoveLiberacao(15);
}

void TResumoLiberacoes::ValidaCreditoMedia() {
  QString mensagem;
  if (j_.CampoTOP(QStringLiteral("VALIDAMEDIANEGOC")) == QLatin1String("S")) {
    const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
    qint64 limite = 0, total = 0;
    ValidarLimiteCredPorMedia(nuNota, static_cast<int>(j_.ParceiroAtual()), limite, total, mensagem);
    if (!mensagem.isEmpty())
      resumoLiberacoes::RlbPedeCredito(
          j_, nuNota, 26, limite, total, mensagem,
          QString::fromUtf8("Venda acima do permitido na liberação do Lim.Créd.por Média."));
  }
  if (mensagem.isEmpty()) j_.RemoveLiberacao(26);
}

void TResumoLiberacoes::ValidaPrazos() {
  TDmTSI* dm = j_.Dm();
  if (!dm || !resumoLiberacoes::RlbVenda(j_.Letra())) return;
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  const QVariant prazoPag = dm->dba.SelectValue(QStringLiteral("SELECT PRAZOPAG FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                                {{QStringLiteral("CODPARC"), db::BoundValue{j_.ParceiroAtual()}}});
  const bool prazoParceiro =
      j_.CampoTipoNegociacao(QStringLiteral("VALPRAZOCLIENTE")).toString().trimmed() == QLatin1String("S") &&
      prazoPag.isValid() && !prazoPag.isNull();
  const qint64 prazoMedMax = j_.CampoTipoNegociacao(QStringLiteral("PRAZOMEDMAX")).toLongLong();
  const qint64 prazoMax = j_.CampoTipoNegociacao(QStringLiteral("PRAZOMAX")).toLongLong();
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
    j_.RemoveLiberacao(7);
    j_.RemoveLiberacao(5);
  } else {
    // 2.
    const qint64 medio = DmEst().PrazoMedio(nuNota);
    if (prazoParceiro && medio > prazoPag.toLongLong())
      pede(7, "Prz", prazoPag.toLongLong(), medio,
           QString::fromUtf8("Prazo médio de vencimento maior que o permitido no cadastro de Parceiros."));
    else
      j_.RemoveLiberacao(7);
    // 3.
    if (prazoMedMax != 0 && medio > prazoMedMax)
      pede(5, "PrzMed", prazoMedMax, medio,
           QString::fromUtf8("Prazo médio de vencimento maior que o permitido no Tipo de Negociação."));
    else
      j_.RemoveLiberacao(5);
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
  j_.RemoveLiberacao(6);
}

void TResumoLiberacoes::ValidaDescontoNota() {
  const int modo = j_.Param().ValDescMax;
  if (modo == 0 || !resumoLiberacoes::RlbVenda(j_.Letra())) return;
  db::DataSet& cab = *j_.queTGFCAB;
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  // 1. The item sums of both sub-forms, each item checked against its own maximum.
  num::Decimal descMaximo, descDado, baseItens, descSemMaximo, abatimento;
  bool temQtdNegativa = false;
  for (TfrmNotaItens* itens : {j_.ItensProdutos, j_.ItensServicos}) {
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
  const num::Decimal descCab =
      resumoLiberacoes::RlbDecimal(cab, "VLRDESCTOT") + resumoLiberacoes::RlbDecimal(cab, "VLRDESCSERV");
  const num::Decimal desconto = descCab + descDado;
  // 3.
  if (!j_.Param().DescTroca && resumoLiberacoes::ParaMoeda(desconto) != 0 && temQtdNegativa)
    throw Exception(QString::fromUtf8("Não pode ser dado desconto em nota de troca."));
  const num::Decimal base =
      resumoLiberacoes::ParaMoeda(baseItens) != 0 ? baseItens : resumoLiberacoes::RlbDecimal(cab, "VLRNOTA");
  // 4.
  if (!j_.Param().VordaLine && (modo == 4 || resumoLiberacoes::ParaMoeda(descCab) > 0)) {
    j_.RemoveLiberacao(2);
    if (resumoLiberacoes::ParaMoeda(descMaximo) < resumoLiberacoes::ParaMoeda(desconto) ||
        resumoLiberacoes::ParaMoeda(descSemMaximo) > 0) {
      if (modo == 1) {
        ui::ShowMessage(QString::fromUtf8("Desconto acima do permitido no cadastro."));
      } else {
        const bool acimaMaximo = resumoLiberacoes::ParaMoeda(descMaximo) < resumoLiberacoes::ParaMoeda(desconto);
        const num::Decimal atual = acimaMaximo ? desconto : descSemMaximo;
        num::Decimal limite = acimaMaximo ? descMaximo : num::Decimal();
        const bool haLiberacao = SolicitaLiberacao(nuNota, 2, QStringLiteral("Prod"), base, atual, limite);
        if (resumoLiberacoes::ParaMoeda(limite) < resumoLiberacoes::ParaMoeda(atual))
          throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                                      : QString::fromUtf8("Desconto acima do permitido no cadastro de produto."));
      }
    }
  }
  // 5.
  ValidaDescontoFormula(desconto, base);
  ValidaDescontoTipoNegociacao(desconto, descSemMaximo, abatimento);
}

void TResumoLiberacoes::ValidaDescontoFormula(num::Decimal desconto, num::Decimal base) {
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  TDmTSI* dm = j_.Dm();
  if (!dm || j_.CampoTipoNegociacao(QStringLiteral("CODFORMDESCMAX")).toLongLong() == 0) {
    j_.RemoveLiberacao(21);
    return;
  }
  if (!avaliador_) avaliador_ = new TfrmAvaliador(*dm, &j_);
  double maximo = 0;
  avaliador_->CalculaDescontoMaximo(static_cast<int>(nuNota), maximo);
  if (resumoLiberacoes::ParaMoeda(maximo) >= resumoLiberacoes::ParaMoeda(desconto)) {
    j_.RemoveLiberacao(21);
    return;
  }
  if (j_.Param().ValDescMax == 1) {
    ui::ShowMessage(QString::fromUtf8("Desconto acima do permitido na fórmula do Tipo de Negociação!!"));
    j_.RemoveLiberacao(21);
    return;
  }
  num::Decimal limite = num::Dec(maximo);
  const bool haLiberacao = SolicitaLiberacao(nuNota, 21, QString(), base, desconto, limite);
  // Within the limit the request stays.
  if (resumoLiberacoes::ParaMoeda(desconto) <= resumoLiberacoes::ParaMoeda(limite)) return;
  throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                              : QString::fromUtf8("Desconto acima do permitido na fórmula do Tipo de Negociação."));
}

void TResumoLiberacoes::ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo,
                                                     num::Decimal abatimento) {
  const num::Decimal descMax = conv::Quantia(j_.CampoTipoNegociacao(QStringLiteral("DESCMAX")));
  if (!j_.Param().DescMaxTpn || resumoLiberacoes::ParaMoeda(descMax) == 0) {
    j_.RemoveLiberacao(1);
    return;
  }
  const qint64 nuNota = j_.NuNota() > 0 ? j_.NuNota() : 0;
  db::DataSet& cab = *j_.queTGFCAB;
  // 1. The item base, with the parameters of the discount-sum query.
  db::Query& soma = *DmEst().queSomaITEDesc;
  soma.Close();
  soma.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  soma.ParamByName(QStringLiteral("APENASDESCPERMITIDO"))
      .SetAsString(j_.Param().DistJDConf ? QStringLiteral("S") : QStringLiteral("N"));
  soma.ParamByName(QStringLiteral("COMKIT"))
      .SetAsString(j_.Param().ModoPrecoMP ? QStringLiteral("S") : QStringLiteral("N"));
  soma.ParamByName(QStringLiteral("COMPROMOCAO"))
      .SetAsString(j_.Param().ValDescMax == 3 ? QStringLiteral("N") : QStringLiteral("S"));
  soma.Open();
  const num::Decimal somaPreco = resumoLiberacoes::RlbDecimal(soma, "SOMAPRECO").Arredonda(2);
  const auto d = [&cab](const char* nome) { return resumoLiberacoes::RlbDecimal(cab, nome); };
  num::Decimal somaBase = resumoLiberacoes::ParaMoeda(somaPreco) != 0
                              ? somaPreco
                              : resumoLiberacoes::RlbDecimal(soma, "SOMA").Arredonda(2) + d("VLRDESCTOTITEM");
  soma.Close();
  // 2.
  somaBase += d("VLRSEG") + d("VLRDESTAQUE") + d("VLRJURO");
  if (resumoLiberacoes::RlbTexto(cab, "TIPIPIEMB") == QLatin1String("I")) somaBase += d("VLREMB") + d("IPIEMB");
  if (resumoLiberacoes::RlbTexto(cab, "TIPFRETE") == QLatin1String("S")) somaBase += d("VLRFRETE");
  const num::Decimal base = somaBase;
  // 3. The interstate allowance.
  const num::Decimal permitido = j_.NotaInterestadual && resumoLiberacoes::ParaMoeda(j_.Param().AliqDesc) != 0 &&
                                         j_.ClassificacaoICMS() != QLatin1String("C")
                                     ? abatimento
                                     : num::Decimal();
  // 4.
  const num::Decimal limiteTipo = somaBase.Percentual(descMax).Arredonda(2) + permitido;
  const num::Decimal comparado = j_.Param().DistJDConf ? desconto - descontoSemMaximo : desconto;
  // 5.
  if (resumoLiberacoes::ParaMoeda(limiteTipo) >= resumoLiberacoes::ParaMoeda(comparado)) {
    j_.RemoveLiberacao(1);
    return;
  }
  const QString texto = QString::fromUtf8("Desconto: ") + conv::Numero82(comparado.Valor()) +
                        QString::fromUtf8("\rMáximo no tipo de negociação: ") + conv::Numero82(limiteTipo.Valor()) +
                        QString::fromUtf8("\r\rDesconto acima do permitido no tipo de negociação!!");
  if (j_.Param().ValDescMax == 1) {
    ui::ShowMessage(texto);
    j_.RemoveLiberacao(1);
    return;
  }
  num::Decimal limite = limiteTipo;
  const bool haLiberacao = SolicitaLiberacao(nuNota, 1, QStringLiteral("TipNeg"), base, comparado, limite);
  if (resumoLiberacoes::ParaMoeda(comparado) <= resumoLiberacoes::ParaMoeda(limite)) return;
  throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.") : texto);
}

void TResumoLiberacoes::ValidaLucroMinimo() {
  TDmTSI* dm = j_.Dm();
  if (!dm) return;
  resumoLiberacoes::RlbValidaMinimo(j_, j_.NuNota() > 0 ? j_.NuNota() : 0, true,
                                    j_.CampoTipoNegociacao(QStringLiteral("LUCROMIN")).toDouble(), j_.MargemNota, *dm);
}

void TResumoLiberacoes::ValidaMargemMinima() {
  TDmTSI* dm = j_.Dm();
  if (!dm) return;
  resumoLiberacoes::RlbValidaMinimo(j_, j_.NuNota() > 0 ? j_.NuNota() : 0, false,
                                    j_.CampoTipoNegociacao(QStringLiteral("MARGEMMIN")).toDouble(), j_.MargemNota, *dm);
}

void TfrmResumo::TApagaParte::operator()(TResumoLiberacoes* p) const { delete p; }

TResumoLiberacoes& TfrmResumo::LiberacoesDaNota() {
  if (!LiberacoesDaNota_) LiberacoesDaNota_.reset(new TResumoLiberacoes(*this));
  return *LiberacoesDaNota_;
}

bool TfrmResumo::SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                                   num::Decimal valorAtual, num::Decimal& limite) {
  return LiberacoesDaNota().SolicitaLiberacao(nuNota, evento, texto, valorBase, valorAtual, limite);
}
void TfrmResumo::ArquivaPedido(const TPedidoLiberacao& pedido) { LiberacoesDaNota().ArquivaPedido(pedido); }
void TfrmResumo::ArquivaPedidosAdiados() { LiberacoesDaNota().ArquivaPedidosAdiados(); }
void TfrmResumo::ValidaDescontoNota() { LiberacoesDaNota().ValidaDescontoNota(); }
void TfrmResumo::ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo,
                                              num::Decimal abatimento) {
  LiberacoesDaNota().ValidaDescontoTipoNegociacao(desconto, descontoSemMaximo, abatimento);
}
void TfrmResumo::ValidaLucroMinimo() { LiberacoesDaNota().ValidaLucroMinimo(); }
void TfrmResumo::ValidaMargemMinima() { LiberacoesDaNota().ValidaMargemMinima(); }
void TfrmResumo::ValidaAtraso(bool verificaSempre) { LiberacoesDaNota().ValidaAtraso(verificaSempre); }
void TfrmResumo::ValidaLimiteCredito() { LiberacoesDaNota().ValidaLimiteCredito(); }
void TfrmResumo::ValidaCreditoMedia() { LiberacoesDaNota().ValidaCreditoMedia(); }
void TfrmResumo::ValidaPrazos() { LiberacoesDaNota().ValidaPrazos(); }
bool TfrmResumo::DispensaAnaliseCredito() { return LiberacoesDaNota().DispensaAnaliseCredito(); }
bool TfrmResumo::EhVendaConsumidor() { return LiberacoesDaNota().EhVendaConsumidor(); }
