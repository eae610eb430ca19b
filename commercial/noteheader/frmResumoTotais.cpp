// Totals and reloading of the header: the least behaviour each operation
// states; the note engine's totals and the item recalculation complete them.
#include <QAction>
#include <QScopeGuard>
#include <QWidget>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmCriterioRateio.h"
#include "commercial/notes/ports/metasNota.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/dmDezi.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/noteheader/resumoValores.h"
#include "commercial/noteheader/frmResumoCampos.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmKit.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"

namespace {
namespace frmResumoTotais {

// Writes a computed value, also into a field the user may not type in,
// with the field's change handler detached.
void GravaSemEvento(db::Field& f, double v) {
  auto antes = std::move(f.OnChange);
  f.OnChange = nullptr;
  const bool somenteLeitura = f.ReadOnly;
  f.ReadOnly = false;
  try {
    f.SetAsFloat(v);
  } catch (...) {
    f.ReadOnly = somenteLeitura;
    f.OnChange = std::move(antes);
    throw;
  }
  f.ReadOnly = somenteLeitura;
  f.OnChange = std::move(antes);
}

}  // namespace frmResumoTotais
}  // namespace

void TfrmResumo::ReabreCabecalho() {
  const qint64 nuNota = NuNota();
  const bool primeira = PrimeiraAbertura;
  PrimeiraAbertura = true;
  try {
    AbreCabecalho(nuNota);
  } catch (...) {
    PrimeiraAbertura = primeira;
    throw;
  }
  PrimeiraAbertura = primeira;
  ParceiroCarregado = conv::TextoSeAberto(*queTGFCAB, "CODPARC").toLongLong();
  EmpresaCarregada = conv::TextoSeAberto(*queTGFCAB, "CODEMP").toInt();
  OrdemCargaCarregada = conv::TextoSeAberto(*queTGFCAB, "ORDEMCARGA").toLongLong();
}

void TfrmResumo::LeLiberacaoData() {
  // "Dt=" followed by the liberated number, up to ";" (six characters at
  // most).
  // The item tabs are told the term; a text that is not a number leaves
  // them as they were.
  LiberacaoData = 0;
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  const QString lib = !dm || nuNota <= 0 ? QString()
                                         : dm->dba
                                               .SelectValue(QStringLiteral("SELECT LIBERACOES FROM TGFLIB WHERE NUNOTA = :NUNOTA"),
                                                            {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}})
                                               .toString();
  const int p = lib.indexOf(QLatin1String("Dt="));
  if (p < 0) {
    InformaPrazoLiberado(0);
    return;
  }
  QString numero = lib.mid(p + 3);
  const int fim = numero.indexOf(QLatin1Char(';'));
  if (fim >= 0) numero.truncate(fim);
  bool ok = false;
  const int dias = numero.left(6).trimmed().toInt(&ok);
  if (!ok) return;
  LiberacaoData = dias;
  InformaPrazoLiberado(dias);
}

void TfrmResumo::InformaPrazoLiberado(int dias) {
  for (TfrmNotaItens* i : {ItensProdutos, ItensServicos})
    if (i) i->PrazoLiberado = dias;
}

void TfrmResumo::AbreAtrasoParceiro() {
  // A consumer or cash sale opens the partner's overdue titles at once.
  const QChar l = Letra();
  if (l != QLatin1Char('L') && l != QLatin1Char('P') && l != QLatin1Char('V')) return;
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty() || !EhVendaConsumidor()) return;
  const qint64 codParc = resumo::Int(*queTGFCAB, "CODPARC");
  if (codParc == 0) return;
  AbreAtraso(static_cast<int>(codParc));
  ParceiroAtrasoAberto = codParc;
}

void TfrmResumo::IniciaNovaNota() {
  queTGFCAB->DisableControls();
  try {
    queTGFCAB->Append();
  } catch (...) {
    queTGFCAB->EnableControls();
    throw;
  }
  queTGFCAB->EnableControls();
}



void TfrmResumo::RecalculaTotais(bool defineValorNota, bool aplicaJuro) {
  db::DataSet& cab = *queTGFCAB;
  db::Field* vlr = cab.Active() ? cab.FindField(QStringLiteral("VLRNOTA")) : nullptr;
  // Nothing while the header is inserted (or empty).
  if (!vlr || cab.IsEmpty() || cab.State() == db::DataSetState::Insert) return;
  AtualizaLimiteDezi();
  const bool editava = cab.State() == db::DataSetState::Edit;
  auto edita = [&cab] {
    if (cab.State() == db::DataSetState::Browse) cab.Edit();
  };
  double calculado = vlr->AsFloat();
  TdmNumeracaoMotor* motor = RegistroDmNumeracao::Registrado()
                                 ? dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia())
                                 : nullptr;
  if (motor) {
    // The engine's totals on the header itself; the values it writes do not
    // recalculate again meanwhile.
    const bool recalculando = Recalculando;
    Recalculando = true;
    try {
      const QString ipiIncICMS = IPIIncideICMS();
      impostos::TDecimal stSomado, total;
      motor->TotalizaNota(cab, ipiIncICMS, false, stSomado, total, CampoTOP(QStringLiteral("SOMASUBST")));
      // ISS of the services, or none without services.
      if (ItensServicos && ItensServicos->EstaVazio()) {
        for (const char* c : {"VLRDESCSERV", "BASEISS", "VLRISS"})
          if (db::Field* f = cab.FindField(QLatin1String(c)); f && f->AsFloat() != 0) {
            edita();
            frmResumoTotais::GravaSemEvento(*f, 0);
          }
      } else {
        motor->CalculaISS(cab);
      }
      TDmTSI* dm = Dm();
      const QString calcINSS =
          dm ? dm->dba
                   .SelectValue(QStringLiteral("SELECT CALCINSS FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                {{QStringLiteral("CODPARC"), db::BoundValue{conv::TextoSeAberto(cab, "CODPARC").toLongLong()}}})
                   .toString()
                   .trimmed()
             : QString();
      motor->CalculaINSS(cab, calcINSS == QLatin1String("S") &&
                                  CampoTOP(QStringLiteral("TEMFUNRURAL")) != QLatin1String("N"));
      motor->CalculaIRFNota(cab);
      motor->CalculaValoresCabecalho(cab, ipiIncICMS, stSomado, total);
      calculado = Arredonda(total.Valor(), 2);
    } catch (...) {
      Recalculando = recalculando;
      throw;
    }
    Recalculando = recalculando;
  }
  // Interest of the negotiation type over the value less the down payment.
  if (aplicaJuro && CampoTipoNegociacao(QStringLiteral("TIPJURO")).toString().trimmed() == QLatin1String("O") &&
      CampoTipoNegociacao(QStringLiteral("TAXAJURO")).toDouble() != 0 &&
      CampoTipoNegociacao(QStringLiteral("TIPTAXA")).toString().trimmed() == QLatin1String("U")) {
    db::Field* juro = cab.FindField(QStringLiteral("VLRJURO"));
    const double jurosAntes = juro ? juro->AsFloat() : 0;
    const num::Decimal semJuroDec = num::Dec(calculado) - num::Dec(jurosAntes);
    const num::Decimal entrada = NotaFinanceiro ? NotaFinanceiro->ValorEntrada(NuNota()) : num::Decimal();
    const double novo =
        semJuroDec.Zero() ? 0
                          : (semJuroDec - entrada)
                                .Percentual(num::Dec(CampoTipoNegociacao(QStringLiteral("TAXAJURO")).toDouble()))
                                .Arredonda(2)
                                .Valor();
    if (juro && std::abs(novo - jurosAntes) > 0.000001) {
      edita();
      frmResumoTotais::GravaSemEvento(*juro, novo);
      calculado = (semJuroDec + num::Dec(novo)).Arredonda(2).Valor();
    }
  }
  ValorNotaCalculado = calculado;
  // The note value written when asked (its change handler detached), then
  // the percentage of the header discount applied to it.
  if (defineValorNota && std::abs(vlr->AsFloat() - calculado) > 0.000001) {
    edita();
    frmResumoTotais::GravaSemEvento(*vlr, calculado);
    Valores().AplicaPercDesconto();
  }
  if (vlr->AsFloat() < 0 && CampoTOP(QStringLiteral("ATUALFIN")).toInt() != 0)
    throw Exception(QStringLiteral("Nota/Pedido com financeiro não pode ter valor negativo."));
  // A header that was only browsed is stored (or left as it was).
  if (!editava && cab.State() == db::DataSetState::Edit) {
    if (cab.Modified())
      cab.Post();
    else
      CancelaSemEvento();
  }
}

bool TfrmResumo::TemDescontoProgressivo(qint64 nuNota, int sequencia) {
  // Only when "Desconto Progressivo..." is enabled. A failed look-up is
  // raised to the caller (never read as "no rows"); the next call reads
  // again.
  QAction* a = Entrada(QStringLiteral("Desconto Progressivo..."));
  TDmTSI* dm = Dm();
  if (!a || !a->isEnabled() || !dm) return false;
  return dm->dba
             .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFIDA WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                          {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
                           {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}})
             .toLongLong() > 0;
}

void TfrmResumo::BloqueiaFretePedido() {
  // A confirmed note billed from a freight order keeps its freight as
  // billed: the three fields read-only and the transport-document tab off.
  const bool bloqueia = resumo::Texto(*queTGFCAB, "STATUSNOTA") == QLatin1String("L") &&
                        resumo::Texto(*queTGFCAB, "NUNOTAPEDFRET").toLongLong() != 0;
  for (const char* c : {"NUNOTAPEDFRET", "TIPFRETE", "VLRFRETE"})
    if (db::Field* f = resumo::Campo(*queTGFCAB, c)) f->ReadOnly = bloqueia;
  if (tabDocTransporte) tabDocTransporte->setEnabled(!bloqueia);
}

void TfrmResumo::AtualizaPrevisaoMetas() {
  // Requisitions always; other notes while pending under a TOP that
  // provisions payables.
  const qint64 nuNota = NuNota();
  if (nuNota <= 0) return;
  if (Letra() == QLatin1Char('J') ||
      (resumo::Texto(*queTGFCAB, "PENDENTE") == QLatin1String("S") &&
       CampoTOP(QStringLiteral("TIPATUALFIN")) == QLatin1String("P") &&
       CampoTOP(QStringLiteral("ATUALFIN")).toInt() == -1))
    RegistroDmMETAS::Instancia().AtualizaPrevisaoMetas(nuNota);
}
// With a soft-drink limit table, the note's older release list goes and an
// approved note's limit is checked again.
void TfrmResumo::AtualizaLimiteDezi() {
  TDmTSI* dm = Dm();
  const qint64 nuNota = NuNota();
  if (dm && nuNota > 0) TdmDezi(*dm).RevalidaLimite(nuNota);
}
// The automatic apportionment of the note by product or group that its TOP
// allows, through the apportionment module; true when it apportioned.
bool TfrmResumo::RateiaAutomaticamente() {
  const qint64 nuNota = NuNota();
  return nuNota > 0 && RegistroDmCriterioRateio::Instancia().RateiaPorProdutoGrupo(nuNota);
}

void TfrmResumo::AbreVersaoTOP() {
  queTOP->Close();
  queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(conv::TextoSeAberto(*queTGFCAB, "CODTIPOPER").toLongLong());
  db::Field* dh = queTGFCAB->Active() ? queTGFCAB->FindField(QStringLiteral("DHTIPOPER")) : nullptr;
  if (dh && !dh->IsNull())
    queTOP->ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(dh->AsDateTime());
  else
    queTOP->ParamByName(QStringLiteral("DHALTER")).Clear();
  queTOP->Open();
}

QString TfrmResumo::ChaveFinanceiro() {
  const bool provisao = queTOP->Active() && conv::TextoSeAberto(*queTOP, "TIPATUALFIN") == QLatin1String("P");
  const bool naoConfirmada = (Letra() == QLatin1Char('V') || Letra() == QLatin1Char('C')) &&
                             conv::TextoSeAberto(*queTGFCAB, "STATUSNOTA") != QLatin1String("L");
  return provisao || naoConfirmada ? QStringLiteral("S") : QStringLiteral("N");
}

double TfrmResumo::TotalProdutosNota() {
  // The note value with the discounts and withheld taxes added back, less
  // the service items.
  db::DataSet& cab = *queTGFCAB;
  auto n = [&cab](const char* c) { return num::Dec(resumo::Num(cab, c)); };
  num::Decimal total = n("VLRNOTA") + n("VLRDESCTOT") + n("VLRIRF") + n("VLRDESCSERV");
  if (conv::TextoSeAberto(cab, "IRFRETIDO").trimmed() == QLatin1String("S")) total += n("VLRINSS");
  if (conv::TextoSeAberto(cab, "ISSRETIDO").trimmed() == QLatin1String("S")) total += n("VLRISS");
  TDmTSI* dm = Dm();
  if (dm && NuNota() > 0)
    total -= num::Dec(dm->dba
                          .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRTOT), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                                      " AND SEQUENCIA > 0 AND USOPROD = 'S'"),
                                       {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}})
                          .toDouble());
  return total.Arredonda(2).Valor();
}

double TfrmResumo::TotalItensPromocao() {
  TDmTSI* dm = Dm();
  if (!dm || NuNota() <= 0) return 0;
  const QString st = CampoTOP(QStringLiteral("SOMASUBST")) == QLatin1String("S")
                         ? QStringLiteral(" + COALESCE(VLRSUBST, 0)")
                         : QString();
  return Arredonda(
      dm->dba
          .SelectValue(QStringLiteral("SELECT COALESCE(SUM(COALESCE(VLRTOT, 0) - COALESCE(VLRDESC, 0)"
                                      " - COALESCE(VLRREPRED, 0) + COALESCE(VLRIPI, 0)%1), 0) FROM TGFITE"
                                      " WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0 AND COALESCE(NUPROMOCAO, 0) <> 0"
                                      " AND COALESCE(USOPROD, ' ') <> 'S'")
                           .arg(st),
                       {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}})
          .toDouble(),
      2);
}
double TfrmResumo::ValorBonificacao() { return 0; }
// Filled by the note items sub-form (TfrmNotaItens), which keeps no header value yet.
void TfrmResumo::ZeraValorItens() {}

void TfrmResumo::DistribuiJuroDesconto() {
  // The header's discount and interest go onto the items through the note
  // engine's distribution, which clears them on the header; the taxes are
  // recomputed and the header reloaded after each spread.
  TDmTSI* dm = Dm();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  const qint64 nuNota = NuNota();
  if (!dm || !motor || nuNota <= 0) return;
  db::DataSet& cab = *queTGFCAB;
  auto depois = [&] {
    motor->RecalculaImpostosNota(nuNota);
    ReabreCabecalho();
  };
  // The discount to spread: with a TOP that settles indemnities, the part
  // of the indemnity not spread yet joins it.
  const double descTot = resumo::Num(cab, "VLRDESCTOT");
  const double desconto = CampoTOP(QStringLiteral("ATUALINDENIZ")).toInt() == -1
                              ? (num::Dec(descTot) + num::Dec(resumo::Num(cab, "VLRINDENIZ")) -
                                 num::Dec(resumo::Num(cab, "VLRINDENIZDIST")))
                                    .Valor()
                              : descTot;
  const double juro = resumo::Num(cab, "VLRJURO");
  const QString tipMov = resumo::Texto(cab, "TIPMOV").trimmed();
  const bool venda = tipMov == QLatin1String("D") || tipMov == QLatin1String("P") || tipMov == QLatin1String("V");
  if (Param().DistJDConf && venda && (desconto > 0 || (Param().DistJuro && juro > 0))) {
    {
      TDMJuroDesconto jd(*dm);
      if (Param().ModoPrecoMP) jd.PreparaKit(nuNota);
      if (Param().DistJuro && juro > 0)
        jd.DistribuiJuro(nuNota, desconto);
      else if (!EhCupomFiscal())
        jd.DistribuiDesconto(nuNota, Param().VordaLine, desconto);
    }
    depois();
  }
  // An NF-e of a company on a layout above 4.00 carries no header discount.
  if (resumo::Num(cab, "VLRDESCTOT") > 0 && dm->NotaEhNFe(nuNota) &&
      dm->dba
              .SelectValue(QStringLiteral("SELECT VERSAONFE FROM TGFEMP WHERE CODEMP = :CODEMP"),
                           {{QStringLiteral("CODEMP"), db::BoundValue{resumo::Int(cab, "CODEMP")}}})
              .toLongLong() > 400) {
    if (!LeParamLogico(QStringLiteral("DISTDESCNFE")))
      throw Exception(QStringLiteral(
          "NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\nExiste um parâmetro "
          "(DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição."));
    {
      TDMJuroDesconto jd(*dm);
      if (Param().ModoPrecoMP) jd.PreparaKit(nuNota);
      jd.DistribuiDescontoTotal(nuNota);
    }
    depois();
  }
}
// The kit of the note exploded into its components under the TOP's stock
// effect, the note's taxes computed again and the header reloaded, then the
// header's own ICMS on insurance and packaging stored without the header's
// store rules. Etapa names the step under way for the failure report.
void TfrmResumo::ProcessaKits(QString& etapa) {
  TDmTSI* dm = Dm();
  TdmNumeracaoMotor* motor = resumo::MotorNotas();
  const qint64 nuNota = NuNota();
  if (!dm || !motor || nuNota <= 0) return;
  etapa = QStringLiteral("Kit");
  {
    TdmKit kit(*dm);
    kit.ExplodeKitLote(nuNota, CampoTOP(QStringLiteral("ATUALEST")), etapa);
  }
  etapa = QStringLiteral("Kit-Calculo de ICMS");
  motor->CalculaICMS(nuNota, 1);
  ReabreCabecalho();
  etapa = QStringLiteral("Kit-Calculo de ICMS Cabeçalho");
  CalculaICMSSeguroEmbalagem();
  if (resumo::Editando(*queTGFCAB)) {
    resumo::Marca semPosPost(PosPostDesligado);
    GravaCabecalhoSemRegras();
  }
}
void TfrmResumo::RecalculaKitICMS() { ProcessaKits(EtapaConfirmacao); }
// Filled by the load-order module (TdmOrdemCarga: the load order's freight), not built yet.
void TfrmResumo::AtualizaFreteOrdemCarga() {}
// Filled by the load-order module (TdmOrdemCarga), not built yet.
void TfrmResumo::AtualizaOrdemCarga() {}
