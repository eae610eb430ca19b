// Confirmation of a note: the checks before confirming, the confirmation
// sequence, serial numbers, resale formulas, components and commissions.
//
// Transactions: the confirmation works in a transaction of its own on the
// central connection, a savepoint when the caller has one open. It commits
// what it began (with FazCommit), releases its savepoint for the caller to
// commit, and undoes only its own work when it fails. The note's header row
// is locked when that transaction begins and the note read again under the
// lock: a note another user confirmed meanwhile is refused before it gets a
// number, and the counter is locked after the note, in every caller.
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/exportaTexto.h"
#include "base/parametrosDV.h"
#include "base/rotinas.h"
#include "base/security/metdreal.h"
#include "base/servicos/BaixaTitulosNota.h"
#include "base/servicos/dmMETAS.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/dmWMS.h"
#include "base/servicos/frmAvaliador2.h"
#include "base/servicos/frmCompFinan.h"
#include "base/servicos/frmEtiqProduto.h"
#include "base/servicos/frmSerieProduto.h"
#include "base/servicos/frmVendaCasada.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "commercial/pricing/dmCotacao.h"
#include "commercial/pricing/dmCusto.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/dmKit.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

// Serial rows of items of other stock control that the serial check found:
// they are deleted inside the confirmation's transaction (after it is
// opened), never by the check itself.
struct TdmNumeracaoMotor::EstadoConfirma {
  QList<QPair<qint64, int>> seriesExcluir;  // NUNOTA, SEQUENCIA
};

namespace {
namespace dmNumeracaoConfirma {

QString Cab(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsString().trimmed();
}
qint64 CabInt(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsInteger();
}
double CabDbl(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsFloat();
}
QString Top(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFTOP->FieldByName(QLatin1String(campo)).AsString().trimmed();
}
qint64 TopInt(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFTOP->FieldByName(QLatin1String(campo)).AsInteger();
}

TdmNumeracaoMotor::EstadoConfirma& EstadoConfirmacao(TdmNumeracaoMotor& m) {
  if (!m.confirma_) m.confirma_ = std::make_shared<TdmNumeracaoMotor::EstadoConfirma>();
  return *m.confirma_;
}

// Above 0 the serial rows of products stand for placement dates (our own
// setting of the installation, base/parametrosDV.h).
int ModoDataVeiculacao(TdmNumeracaoMotor& m) {
  return static_cast<int>(m.Dm().ParamInteiro(QLatin1String(dv::kModoDataVeiculacao)));
}

// Budget release state, budget check and goals (payables consult the
// budget first).
void ValidaOrcamentoEMetas(TdmNumeracaoMotor& m, qint64 nuNota) {
  if (TopInt(m, "ATUALFIN") == -1)
    m.ValidaLiberacaoOrcamento(
        nuNota, {QStringLiteral("Solicitação de Liberação de Orçamento está em andamento.\rAguardando: "),
                 QStringLiteral("Aguardando Liberação de Limites p/Metas.")});
  RegistroDmMETAS::Instancia().AtualizaMetasNota(nuNota);
  m.CarregaNota(nuNota);
  if (Cab(m, "STATUSNOTA") == QLatin1String("L") && Top(m, "ATUALEST") == QLatin1String("E"))
    m.Dm().dba.ExecSQL(QStringLiteral("UPDATE TGMTRA SET VALOR = 0 WHERE NUNOTA = :NUNOTA AND TIPO = 'C' "
                                      "AND STATUS = 'A' AND VALOR <> 0"),
                       conv::Nota(nuNota));
}

// Records the note in the cash register open for the logged user (the cash
// module records a note at most once).
void RegistraCaixa(TdmNumeracaoMotor& m, qint64 nuNota) {
  if (m.Dm().CaixaAberto == 0) return;
  m.RegistraCaixaNota(nuNota, dmNumeracaoConfirma::Cab(m, "TIPMOV"), dmNumeracaoConfirma::CabDbl(m, "VLRNOTA"));
}

// Compensation of the note's titles without showing the form, when the
// setting of its side is on and the TOP's finance matches.
void OfereceCompensacao(TdmNumeracaoMotor& m, qint64 nuNota) {
  const QString tipMov = Cab(m, "TIPMOV");
  bool avisar = false;
  if (conv::Em(tipMov, "CO"))
    avisar = m.Param.AvisarDebFor;
  else if (conv::Em(tipMov, "PV"))
    avisar = m.Param.AvisarCredCli;
  if (!avisar) return;
  m.CompFinan(conv::Em(tipMov, "CEO") ? 1 : 2);
  m.CompensaTituloNota(nuNota, avisar, dmNumeracaoConfirma::Top(m, "TIPATUALFIN"), dmNumeracaoConfirma::TopInt(m, "ATUALFIN"), conv::Em(tipMov, "PV") ? 1 : -1);
}

// Loads the note again only when the header dataset is no longer on it
// (an operation called in between confirmed or loaded another note).
void GaranteNota(TdmNumeracaoMotor& m, qint64 nuNota) {
  if (!m.queTGFCAB->Active() || m.queTGFCAB->IsEmpty() ||
      m.queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota)
    m.CarregaNota(nuNota);
}

// The confirmation's transaction: the engine's own (outermost) or a
// savepoint in the caller's. Ended at the confirmation's commit points; what
// is still open when the confirmation fails is undone.
class TransacaoConfirma {
 public:
  explicit TransacaoConfirma(TdmNumeracaoMotor& m) : m_(m) {}
  TransacaoConfirma(const TransacaoConfirma&) = delete;
  TransacaoConfirma& operator=(const TransacaoConfirma&) = delete;
  ~TransacaoConfirma() {
    if (ticket_.Valid()) m_.Dm().Rollback(ticket_);
  }
  void Abre() {
    if (ticket_.Valid()) return;
    propria_ = !m_.Dm().dba.InTransaction();
    ticket_ = m_.Dm().dba.Begin();
  }
  // A commit point: the engine's own transaction is committed with
  // FazCommit; a savepoint is released (the caller commits).
  void Encerra() {
    if (!ticket_.Valid() || (propria_ && !m_.FazCommit)) return;
    const db::TransactionTicket t = ticket_;
    ticket_ = db::TransactionTicket();
    if (propria_)
      m_.Dm().Commit(t);
    else
      m_.Dm().dba.Commit(t);
  }
  // The confirmation ended: a savepoint still open is released, and the
  // engine's own transaction left open (FazCommit off) goes to the caller.
  void Finaliza() {
    if (!ticket_.Valid()) return;
    if (propria_) {
      m_.transacaoDeixada_ = ticket_;
      ticket_ = db::TransactionTicket();
      return;
    }
    Encerra();
  }

 private:
  TdmNumeracaoMotor& m_;
  db::TransactionTicket ticket_;
  bool propria_ = false;
};

}  // namespace dmNumeracaoConfirma
}  // namespace

void TdmNumeracaoMotor::ConfirmaNota(qint64 nuNota) { ConfirmaNotaOpcoes(nuNota, false, false, false, false); }

void TdmNumeracaoMotor::ConfirmaNotaVista(qint64 nuNota, const QString& statusVisto) {
  ConfirmaNotaOpcoes(nuNota, false, false, false, false, statusVisto.isEmpty() ? QStringLiteral(" ") : statusVisto);
}

void TdmNumeracaoMotor::VerificaAntesConfirmar(qint64 nuNota) {
  TDmTSI& dm = Dm();
  CarregaNota(nuNota);
  const QString tipMov = dmNumeracaoConfirma::Cab(*this, "TIPMOV");
  const QString precifica = dmNumeracaoConfirma::Top(*this, "PRECIFICA");

  if (!IgnoraPrecificacao && conv::Em(tipMov, "CDEOT")) {
    if (precifica == QLatin1String("S")) throw Exception(QStringLiteral("Calculo de preço não preparado."));
    if (Param.CalcCustoMedCAF && precifica != QLatin1String("N") && precifica != QLatin1String("A"))
      throw Exception(QStringLiteral("Parâmetro \"Calc.Custo Médio na C.A.Forn.na Confirmação?\" não preparado."));
  }
  if (tipMov == QLatin1String("C") && Param.VendaCasada) throw Exception(QStringLiteral("Venda casada não preparada."));
  if (dmNumeracaoConfirma::Top(*this, "EXIGEPEDFRET") == QLatin1String("S") && dmNumeracaoConfirma::Cab(*this, "TIPFRETE") == QLatin1String("N") &&
      dmNumeracaoConfirma::CabDbl(*this, "VLRFRETE") != 0)
    throw Exception(QStringLiteral("Faturamento do Pedido de Frete não preparado."));

  TdmWMS& wms = RegistroDmWMS::Instancia();
  EnvioWMSPendente = false;
  if (tipMov != QLatin1String("T") && dmNumeracaoConfirma::Top(*this, "UTILIZAWMS") != QLatin1String("N") &&
      dmNumeracaoConfirma::Top(*this, "ENVIARWMSCONF") == QLatin1String("S") &&
      wms.EmpresaUtilizaWMS(static_cast<int>(dmNumeracaoConfirma::CabInt(*this, "CODEMP"))) && wms.NotaTemItensWMS(nuNota) &&
      wms.ItensParaEnviarWMS(nuNota)) {
    EnvioWMSPendente = true;
    throw Exception(QStringLiteral("Enviar para o WMS não preparado."));
  }

  if (Param.ExigeConfTransf && dmNumeracaoConfirma::Top(*this, "EXIGECONF") == QLatin1String("S") &&
      dmNumeracaoConfirma::Top(*this, "TIPMOV") == QLatin1String("T") && dmNumeracaoConfirma::Cab(*this, "APROVADO") != QLatin1String("S"))
    throw Exception(QStringLiteral("Transferência não conferida."));

  if (tipMov == QLatin1String("V") && dmNumeracaoConfirma::Cab(*this, "APROVADO") == QLatin1String("S") &&
      (dmNumeracaoConfirma::Top(*this, "CUPOMFISCAL") == QLatin1String("S") || dmNumeracaoConfirma::Cab(*this, "SERIENOTA") == QLatin1String("CF")) &&
      os::DateOf(queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime()) != dm.DataServidor())
    throw Exception(QStringLiteral("A data do Cupom deve ser ajustada antes de confirmar a nota."));

  ValidarTipNegoc(nuNota, static_cast<QStringList*>(nullptr));
  ValidaItensNFe(nuNota);
  ValidaDescontoGrandeCarga(nuNota, 0);
  VerificaLiberacaoReprovada(nuNota);
  ExcluiLiberacoesItensExcluidos(nuNota);
  CarregaNota(nuNota);
  const bool exigeLib = dmNumeracaoConfirma::Top(*this, "EXIGELIB") == QLatin1String("S");
  const bool exigeLibSempre = dmNumeracaoConfirma::Top(*this, "EXIGELIBSEMPRE") == QLatin1String("S");
  if (exigeLib) ValidaLiberacaoConfirmacao(nuNota);
  if (exigeLibSempre) ValidaLiberacaoTOP(nuNota);
  if (!SemLiberacaoPendente(nuNota)) throw Exception(QStringLiteral("Aguardando Liberações de Limites."));

  CarregaNota(nuNota);
  dmNumeracaoConfirma::ValidaOrcamentoEMetas(*this, nuNota);

  if (Param.TemProdutoSerie) ValidaSeriesNota(nuNota);
  ValidaEstoqueAdiado(nuNota);
  ValidaFormulaRevenda(nuNota);
  ValidaImobilizado(nuNota);

  CarregaNota(nuNota);
  if (dmNumeracaoConfirma::Top(*this, "EXIGECOTACAO") == QLatin1String("S") && !TodosItensComOrigem(nuNota))
    throw Exception(QStringLiteral("A TOP exige que tenha nota de origem."));

  ValidaComponentes(nuNota, 0);
  ValidaDeclaracaoImportacao(nuNota);
  ValidaDescontosPromocionais(nuNota);
  ValidaServicosNFSe(nuNota, 0);
  ValidaPesagem(nuNota);
  ValidaPrevisaoEntrega(nuNota);
  ValidaFreteNegociado(nuNota, true, true);
  ValidaEmpresaItens(nuNota);

  DecideDesagrupamentoBoletos(nuNota, conv::Em(tipMov, "DE"));

  CarregaNota(nuNota);
  const double descTot = dmNumeracaoConfirma::CabDbl(*this, "VLRDESCTOT");
  const double desconto = dmNumeracaoConfirma::TopInt(*this, "ATUALINDENIZ") == -1
                              ? descTot + dmNumeracaoConfirma::CabDbl(*this, "VLRINDENIZ") - dmNumeracaoConfirma::CabDbl(*this, "VLRINDENIZDIST")
                              : descTot;
  const double juro = dmNumeracaoConfirma::CabDbl(*this, "VLRJURO");
  if (Param.DistJDConf && conv::Em(tipMov, "DPV") && (desconto > 0 || (Param.DistJuro && juro > 0))) {
    {
      TDMJuroDesconto jd(dm);
      if (Param.EditMPSomPreco) jd.PreparaKit(nuNota);
      if (Param.DistJuro && juro > 0)
        jd.DistribuiJuro(nuNota, desconto);
      else if (!EhCupomFiscal(nuNota))
        jd.DistribuiDesconto(nuNota, Param.Vordaline, desconto);
    }
    RecalculaImpostosNota(nuNota);
    CarregaNota(nuNota);
  }

  if (dmNumeracaoConfirma::CabDbl(*this, "VLRDESCTOT") > 0 && NotaEhNFeOperacao(nuNota)) {
    const qint64 versao =
        dm.dba
            .SelectValue(QStringLiteral("SELECT VERSAONFE FROM TGFEMP WHERE CODEMP = :CODEMP"),
                         {{QStringLiteral("CODEMP"), {dmNumeracaoConfirma::CabInt(*this, "CODEMP"), db::FieldType::Integer}}})
            .toLongLong();
    if (versao > 400) {
      if (!Param.DistDescNFe)
        throw Exception(QStringLiteral(
            "NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\nExiste um parâmetro "
            "(DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição."));
      {
        TDMJuroDesconto jd(dm);
        jd.DistribuiDescontoTotal(nuNota);
      }
      RecalculaImpostosNota(nuNota);
      CarregaNota(nuNota);
    }
  }

  qint64 nuNotaTroca = 0, nuNotaOrigem = 0;
  if (BuscaLigacaoTroca(nuNota, nuNotaTroca, nuNotaOrigem) && nuNotaTroca == nuNota)
    ValidaTroca(nuNota, nuNotaOrigem, 0, 0, QStringLiteral("Confirmacao"));
  CarregaNota(nuNota);
}

void TdmNumeracaoMotor::ConfirmaNotaOpcoes(qint64 nuNota, bool imprimir, bool manterNumero, bool naoTransmitir,
                                           bool semRecalcularImpostos, const QString& statusVisto) {
  TDmTSI& dm = Dm();
  TContextoNota contexto(*this);
  const bool transacaoDoChamador = dm.dba.InTransaction();
  transacaoDeixada_ = db::TransactionTicket();
  dmNumeracaoConfirma::TransacaoConfirma transacao(*this);

  // 1. Checks. A pending liberation belongs to the owner of the transaction:
  // with none of the caller's, the requests are filed and the message goes
  // on as a plain refusal (the checks' own work was undone by the checks).
  if (VerificaAntes) {
    try {
      VerificaAntesConfirmar(nuNota);
    } catch (const ELiberacaoPendente& e) {
      if (transacaoDoChamador) throw;
      ArquivaLiberacoesPendentes(e);
      throw Exception(e.Message());
    }
  } else {
    CarregaNota(nuNota);
  }
  // The status the note had when the user asked for the confirmation (the
  // caller's screen, else this first read): a change to "L" found under the
  // lock is another user's confirmation. The caller's view counts first, as
  // the other user may have committed between the screen and this read.
  const bool confirmadaAoCarregar =
      (statusVisto.isEmpty() ? dmNumeracaoConfirma::Cab(*this, "STATUSNOTA") : statusVisto.trimmed()) ==
      QLatin1String("L");

  // 2. Printing.
  const bool cupom = dmNumeracaoConfirma::Top(*this, "CUPOMFISCAL") == QLatin1String("S");
  const QString emiteNota = dmNumeracaoConfirma::Top(*this, "EMITENOTA");
  bool imprime = false;
  if (cupom)
    imprime = false;
  else if (emiteNota == QLatin1String("O"))
    imprime =
        ui::MessageDlg(QStringLiteral("Deseja imprimir?"), ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
  else
    imprime = imprimir || emiteNota == QLatin1String("S");

  // 3. Carrier of the load order.
  if (dmNumeracaoConfirma::Top(*this, "ATUALTRANSPNFOC") == QLatin1String("S")) {
    AtualizaTransportadoraOC();
    CarregaNota(nuNota);
  }

  // 4. Taxes.
  if (dmNumeracaoConfirma::CabDbl(*this, "BASEICMS") == 0 && dmNumeracaoConfirma::Top(*this, "CALCICMS") != QLatin1String("G")) {
    CalculaICMS(nuNota, 1);
    CarregaNota(nuNota);
    if (dmNumeracaoConfirma::Cab(*this, "STATUSNOTA") != QLatin1String("L")) CalculaImpostosConfirmacao(nuNota);
  } else if (!semRecalcularImpostos) {
    CalculaImpostosConfirmacao(nuNota);
  }
  CarregaNota(nuNota);

  // 5. and 6. The confirmation's transaction, the note locked first (always
  // before the counter, so that two workstations never wait on each other
  // crosswise) and read again under the lock; then the counter, the tax
  // records and the NF-e module.
  transacao.Abre();
  const TNotaTravada travada = TravaNota(dm.dba, nuNota);
  if (!travada.existe) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
  if (!confirmadaAoCarregar && travada.status == QLatin1String("L")) throw Exception(kNotaConfirmadaEnquantoDigitava);
  NotaTravadaNaTransacao(nuNota);
  CarregaNota(nuNota);
  TravaNumeracao(dmNumeracaoConfirma::Top(*this, "BASENUMERACAO"), dmNumeracaoConfirma::Top(*this, "TIPONUMERACAO"), QString::number(dmNumeracaoConfirma::CabInt(*this, "CODTIPOPER")),
                 queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).AsString(),
                 static_cast<int>(dmNumeracaoConfirma::CabInt(*this, "CODEMP")), static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "CODMODNF")),
                 static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "CODMODDOC")));
  VerificaImpostosNFe(nuNota);
  dm.CriaDmNFE();
  EstadoConfirma& estado = dmNumeracaoConfirma::EstadoConfirmacao(*this);
  for (const auto& s : std::as_const(estado.seriesExcluir))
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFSER WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                   {{QStringLiteral("NUNOTA"), {s.first, db::FieldType::Integer}},
                    {QStringLiteral("SEQUENCIA"), {s.second, db::FieldType::Integer}}});
  estado.seriesExcluir.clear();

  // 7. Notification hook.
  if (AoConfirmar) {
    AoConfirmar(nuNota);
    CarregaNota(nuNota);
  }

  // 8. Investment authorisations.
  const QString tipMov = dmNumeracaoConfirma::Cab(*this, "TIPMOV");
  const int codTipOper = static_cast<int>(dmNumeracaoConfirma::CabInt(*this, "CODTIPOPER"));
  const int codEmp = static_cast<int>(dmNumeracaoConfirma::CabInt(*this, "CODEMP"));
  const QString pendente = ProvisionaOrcamento(tipMov, dmNumeracaoConfirma::Cab(*this, "PENDENTE"), dmNumeracaoConfirma::Top(*this, "TIPATUALFIN"),
                                               dmNumeracaoConfirma::TopInt(*this, "ATUALFIN"))
                              ? QStringLiteral("S")
                              : QStringLiteral("N");
  Orcamento().UsaAutorizacaoInvestimento(nuNota, codTipOper, dmNumeracaoConfirma::CabDbl(*this, "VLRNOTA"), pendente);

  // 9. Lot kits.
  if (ParamComerciais.StEmBut && (conv::Em(tipMov, "COE") ? Param.TemMPCompra : Param.TemMPVenda)) {
    QString etapa;
    DmKit().ExplodeKitLote(nuNota, dmNumeracaoConfirma::Top(*this, "ATUALEST"), etapa);
    CalculaICMS(nuNota, 1);
    CarregaNota(nuNota);
  }

  // 10. Cash.
  dmNumeracaoConfirma::RegistraCaixa(*this, nuNota);

  // 11. Fiscal document kind.
  const bool nfe = dmNFE && dmNFE->UsaNFe(nuNota);

  const qint64 tpEmisNFe = dmNumeracaoConfirma::CabInt(*this, "TPEMISNFE");
  const bool nfeNormal = nfe && tpEmisNFe != 2 && tpEmisNFe != 4;
  const bool nfse = dmNFE && NotaEhNFSeOperacao(nuNota) && dmNumeracaoConfirma::Cab(*this, "TPEMISNFSE") != QLatin1String("2");

  // 12. Numbering.
  bool alterado = false;
  bool enviaNFSe = false;
  if (dmNumeracaoConfirma::CabInt(*this, "NUMNOTA") == 0 && dmNumeracaoConfirma::Top(*this, "CUPOMFISCAL") != QLatin1String("S")) {
    if (dmNumeracaoConfirma::Top(*this, "BASENUMERACAO") == QLatin1String("S") && dmNumeracaoConfirma::CabInt(*this, "CODPROJ") != 0 &&
        tipMov == QLatin1String("P")) {
      queTGFCAB->Edit();
      queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(dmNumeracaoConfirma::CabInt(*this, "CODPROJ"));
      alterado = true;
    } else if (nfeNormal) {
      if (!naoTransmitir) {
        dmNFE->EnviaLoteNFe({nuNota});
        CarregaNota(nuNota);
      }
    } else {
      const qint64 numero = ProximoNumeroNota(
          dmNumeracaoConfirma::CabInt(*this, "NUMNOTA"), dmNumeracaoConfirma::Top(*this, "BASENUMERACAO"), dmNumeracaoConfirma::Top(*this, "TIPONUMERACAO"),
          QString::number(codTipOper), dmNumeracaoConfirma::Top(*this, "VALIDADATA"),
          queTGFCAB->FieldByName(QStringLiteral("SERIENOTA")).AsString(), codEmp,
          static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "CODMODNF")), static_cast<int>(dmNumeracaoConfirma::CabInt(*this, "CODPARC")),
          static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "CODMODDOC")), queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime());
      dmNumeracaoConfirma::GaranteNota(*this, nuNota);
      queTGFCAB->Edit();
      queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(numero);
      alterado = true;
      enviaNFSe = nfse && !naoTransmitir;
    }
  }

  // 13. Production records keep no number of their own.
  if (!manterNumero && codTipOper != 0 && (codTipOper == Param.TopRomaneio || codTipOper == Param.TopProdSemNF)) {
    const qint64 semNota =
        dm.dba
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = :CODPARC AND PRODUTORTEMNF = 'N'"),
                         {{QStringLiteral("CODPARC"), {dmNumeracaoConfirma::CabInt(*this, "CODPARC"), db::FieldType::Integer}}})
            .toLongLong();
    if (semNota == 0) {
      if (queTGFCAB->State() == db::DataSetState::Browse) queTGFCAB->Edit();
      queTGFCAB->FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(0);
      alterado = true;
    }
  }

  // 14. Stamp and post; an NFS-e lot goes after its number is posted.
  if (alterado) {
    const TDateTime agora = AgoraDaOperacao();
    queTGFCAB->FieldByName(QStringLiteral("DTALTER")).SetAsDateTime(agora);
    const db::Field& dtMov = queTGFCAB->FieldByName(QStringLiteral("DTMOV"));
    if (!dtMov.IsNull() && os::DateOf(dtMov.AsDateTime()) == os::DateOf(agora))
      queTGFCAB->FieldByName(QStringLiteral("HRMOV")).SetAsInteger(HoraToInt(agora));
    queTGFCAB->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
    queTGFCAB->Post();
  }
  if (enviaNFSe) {
    dmNFE->EnviaLoteNFSe({nuNota});
    CarregaNota(nuNota);
  }

  // 15. Electronic freight bill.
  if (dmNumeracaoConfirma::TopInt(*this, "CODMODDOC") == 57 && dm.EmpresaGeraCTRC(codEmp)) {
    if (dmNumeracaoConfirma::CabInt(*this, "NUMALEATORIO") == 0) {
      dmNFE->GeraArquivoCTRC(nuNota);
      transacao.Encerra();
      transacao.Finaliza();
      return;
    }
    if (!dmNFE->LeRetornoCTRC(nuNota)) throw Exception(QStringLiteral("Arquivo de Retorno e-CTRC não localizado"));
    CarregaNota(nuNota);
  }

  // 16. Outside WMS.
  EnviarWis(tipMov);
  dmNumeracaoConfirma::GaranteNota(*this, nuNota);

  // Fixed assets of the note, once, now that its number is known.
  const bool jaConfirmada = dmNumeracaoConfirma::Cab(*this, "STATUSNOTA") == QLatin1String("L");
  const QString atualBem = dmNumeracaoConfirma::Top(*this, "ATUALBEM");
  if (!jaConfirmada) {
    if (conv::Em(atualBem, "CB1")) {
      const db::Field& dtEntSai = queTGFCAB->FieldByName(QStringLiteral("DTENTSAI"));
      AtualizaCompraBens(
          nuNota, dmNumeracaoConfirma::CabInt(*this, "NUMNOTA"), conv::Em(atualBem, "C1"),
          dtEntSai.IsNull() ? queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime() : dtEntSai.AsDateTime());
    } else if (atualBem == QLatin1String("E")) {
      BaixaBens(nuNota);
    }
    CarregaNota(nuNota);
  }

  // 17. Confirmation proper.
  if (!jaConfirmada) {
    ExecutaConfirmacaoNota(nuNota, static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "ATUALFIN")),
                           dmNumeracaoConfirma::Top(*this, "TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S") : QStringLiteral("N"));
  } else {
    DmEst().MarcaAlteracaoNota(nuNota);
    CalculaComissaoNota(nuNota);
    if (Param.BxCruzEmp) BaixaCruzada(nuNota);
  }
  dmNumeracaoConfirma::GaranteNota(*this, nuNota);

  // 18. Compensation.
  if (!nfeNormal) dmNumeracaoConfirma::OfereceCompensacao(*this, nuNota);

  // 19. Costs.
  const QString precifica = dmNumeracaoConfirma::Top(*this, "PRECIFICA");
  if (conv::Em(tipMov, "CDEOT") && precifica != QLatin1String("N") && precifica != QLatin1String("A")) {
    QString mensagem;
    Custo().CalculaCustoNota(static_cast<int>(nuNota), mensagem);
  }
  dmNumeracaoConfirma::GaranteNota(*this, nuNota);

  // 20. Cash again (recorded once).
  dmNumeracaoConfirma::RegistraCaixa(*this, nuNota);

  // 21. Optical production step.
  if (tipMov == QLatin1String("P")) DmEst().RegistraEtapaOtica(nuNota, nuNota, 2);

  // 22. Commit, unless the TOP holds the counter until the note is printed.
  const bool travaAteImprimir = dmNumeracaoConfirma::Top(*this, "TRAVAFIMIMP") == QLatin1String("S");
  if (!travaAteImprimir) transacao.Encerra();

  // 23. EDI files.
  if (!nfe && !nfse) Intercambio().GeraEDINota(nuNota);

  // 24. Product labels.
  if (Param.TopImpEtiqueta.contains(codTipOper))
    RegistroFrmEtiqProduto::Instancia().Executa(10,
                                                QStringLiteral("(") + QString::number(nuNota) + QStringLiteral(")"));

  // 25. Printing: the printer never commits; the engine does, after it.
  const QString impressora = ImpressoraNota();
  const bool bematech = impressora.trimmed().toUpper() == QLatin1String("BEMATECH");
  if (!nfe && !nfse && imprime && !bematech) {
    IniciaFuncoesImpressao();
    TImpressaoSemCommit semCommit;
    QString modelo;
    ModeloNota(nuNota, modelo);
    ImprimirNota(modelo, impressora, nuNota, TipoImpressora(), true, false, -1);
  }

  // 26. Commit (ends the counter lock of a TOP that holds it until printed).
  transacao.Encerra();
  dmNumeracaoConfirma::GaranteNota(*this, nuNota);

  // 27. Volume register of the origin orders.
  if (tipMov == QLatin1String("V") && dmNumeracaoConfirma::Top(*this, "EMITEREGVOL") == QLatin1String("S"))
    ImprimePedidosWMS(nuNota, tipMov);

  // 28. Tied sales.
  if (tipMov == QLatin1String("C") && Param.VendaCasada)
    RegistroFrmVendaCasada::Instancia().ExibirVendasCasadas(nuNota, true);

  // 29. NF-e lot result.
  if (nfeNormal && !naoTransmitir) {
    transacao.Encerra();
    CarregaNota(nuNota);
    if (ConsultaRetornoLoteNota(nuNota, dmNumeracaoConfirma::Cab(*this, "STATUSNFE"), dmNumeracaoConfirma::Cab(*this, "NUMRECEB"), dmNumeracaoConfirma::CabInt(*this, "NULOTENFE"),
                                dmNumeracaoConfirma::Cab(*this, "CHAVENFE"))) {
      if (!dm.dba.InTransaction()) transacao.Abre();
      CarregaNota(nuNota);
      if (dmNumeracaoConfirma::Cab(*this, "STATUSNFE") == QLatin1String("A")) dmNumeracaoConfirma::OfereceCompensacao(*this, nuNota);
      transacao.Encerra();
    }
    CarregaNota(nuNota);
  }

  // 30. Follow-up of ordinary notes.
  if (!nfe && !nfse) {
    ZeraICMSNota(codEmp, nuNota, cupom, dmNumeracaoConfirma::CabInt(*this, "CODPARC"), tipMov);
    EnviaEmailNota(nuNota, nullptr, TFiltroEmailNota{}, true);
    RegistroBaixaTitulosNota::Instancia().BaixaTitulosNota(nuNota, FazCommit);
    dmNumeracaoConfirma::GaranteNota(*this, nuNota);
    if (imprime && !DmFaturamento(dm).FaturandoPedidos && dmNumeracaoConfirma::Top(*this, "EMITEBOLETA") == QLatin1String("S") &&
        dmNumeracaoConfirma::TopInt(*this, "ATUALFIN") != 0) {
      AbreTipoNegociacao(nuNota);
      if (queTGFTPV && queTGFTPV->Active() && !queTGFTPV->IsEmpty() &&
          queTGFTPV->FieldByName(QStringLiteral("EMITEBOLETA")).AsString().trimmed() == QLatin1String("S"))
        ImprimirBoletosNota(nuNota, impressora);
    }
    if (imprime && !bematech && dmNumeracaoConfirma::Top(*this, "IMPNOTAADICIONAL") == QLatin1String("S"))
      ImprimeNotaAdicional(nuNota, codTipOper, codEmp);
    if (imprime && !bematech && tipMov == QLatin1String("V")) ImprimirReceituario(nuNota, true);
    dmNumeracaoConfirma::GaranteNota(*this, nuNota);
    const int codTipOperRem = static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "CODTIPOPERREM"));
    if (codTipOperRem != 0) {
      DmFaturamento(dm).GeraRemessa(nuNota, codTipOperRem);
    } else {
      if (dmNumeracaoConfirma::Top(*this, "FATESTCONF") == QLatin1String("S"))
        DmFaturamento(dm).FaturaProdutosComEstoque(nuNota, static_cast<int>(dmNumeracaoConfirma::TopInt(*this, "CODTIPOPERDESTINO")));
      dmNumeracaoConfirma::GaranteNota(*this, nuNota);
      if (dmNumeracaoConfirma::Top(*this, "SOLCOMPRA") == QLatin1String("S")) {
        const qint64 solicitacao = Cotacao().GeraSolicitacaoCompra(nuNota, true, true);
        if (solicitacao != 0)
          ui::ShowMessage(QStringLiteral("Foi gerada a Solicitação de Compra número: ") + QString::number(solicitacao) +
                          QStringLiteral("."));
      }
    }
  }

  // 31. Discount of a fiscal coupon spread by ICMS rate.
  dmNumeracaoConfirma::GaranteNota(*this, nuNota);
  if (dmNumeracaoConfirma::CabDbl(*this, "VLRDESCTOT") != 0 && EhCupomFiscal(nuNota)) {
    {
      TDMJuroDesconto jd(dm);
      jd.DistribuiDescontoPorAliquota(nuNota);
    }
    RecalculaImpostosNota(nuNota);
    AjustaICMSCupom(nuNota);
    CarregaNota(nuNota);
  }
  transacao.Finaliza();
}

void TdmNumeracaoMotor::ValidaSeriesNota(qint64 nuNota) {
  TDmTSI& dm = Dm();
  CarregaNota(nuNota);
  const bool emTransacao = dm.dba.InTransaction();
  const int modo = dmNumeracaoConfirma::ModoDataVeiculacao(*this);
  const QString atualEst = dmNumeracaoConfirma::Top(*this, "ATUALEST");
  if ((atualEst == QLatin1String("N") || atualEst == QLatin1String("R")) && modo <= 0) return;
  const qint64 atualEstMP = dmNumeracaoConfirma::TopInt(*this, "ATUALESTMP");
  EstadoConfirma& estado = dmNumeracaoConfirma::EstadoConfirmacao(*this);
  estado.seriesExcluir.erase(std::remove_if(estado.seriesExcluir.begin(), estado.seriesExcluir.end(),
                                            [nuNota](const QPair<qint64, int>& s) { return s.first == nuNota; }),
                             estado.seriesExcluir.end());

  db::Query q(nullptr, &dm.dba);
  q.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.USOPROD, ITE.CODEMP, ITE.CODLOCALORIG,"),
           QStringLiteral("  PRO.TIPCONTEST, PRO.DESCRPROD,"),
           QStringLiteral("  (SELECT COUNT(*) FROM TGFSER SER WHERE SER.NUNOTA = ITE.NUNOTA"),
           QStringLiteral("    AND SER.SEQUENCIA = ITE.SEQUENCIA) AS QTDSERIES,"),
           QStringLiteral("  (SELECT MIN(SER.CODPROD) FROM TGFSER SER WHERE SER.NUNOTA = ITE.NUNOTA"),
           QStringLiteral("    AND SER.SEQUENCIA = ITE.SEQUENCIA) AS MENORPROD,"),
           QStringLiteral("  (SELECT MAX(SER.CODPROD) FROM TGFSER SER WHERE SER.NUNOTA = ITE.NUNOTA"),
           QStringLiteral("    AND SER.SEQUENCIA = ITE.SEQUENCIA) AS MAIORPROD"),
           QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
           QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"),
           QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  const QString statusNota = dmNumeracaoConfirma::Cab(*this, "STATUSNOTA");
  const QString tipMov = dmNumeracaoConfirma::Cab(*this, "TIPMOV");
  const TDateTime dtNeg = queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  for (; !q.Eof(); q.Next()) {
    const QString controle = q.FieldByName(QStringLiteral("TIPCONTEST")).AsString().trimmed();
    const int sequencia = static_cast<int>(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    const qint64 codProd = q.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    const double qtd = q.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    const qint64 qtdSeries = q.FieldByName(QStringLiteral("QTDSERIES")).AsInteger();
    const QString linhaProduto = QStringLiteral("Produto: ") + QString::number(codProd) + QLatin1Char('\r');
    if (controle == QLatin1String("C") || controle == QLatin1String("E")) {
      if (static_cast<double>(qtdSeries) != qtd) {
        if (modo > 0)
          throw Exception(linhaProduto +
                          QStringLiteral("Diferença na quantidade e Data(s) de Veiculação(ões) digitada(s)!"));
        const bool materiaPrima = q.FieldByName(QStringLiteral("USOPROD")).AsString().trimmed() == QLatin1String("M");
        const bool movimenta = materiaPrima ? (atualEstMP == 1 || atualEstMP == -1)
                                            : (atualEst == QLatin1String("B") || atualEst == QLatin1String("E"));
        if (!emTransacao && controle == QLatin1String("E") && movimenta) {
          ui::ShowMessage(linhaProduto + QStringLiteral("Diferença na quantidade e séries digitadas!") +
                          QLatin1Char('\r') + QStringLiteral("Conclua o lançamento para continuar."));
          const int sinal = materiaPrima ? static_cast<int>(atualEstMP) : (atualEst == QLatin1String("B") ? -1 : 1);
          const int codEmpItem = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
          const int r = RegistroFrmSerieProduto::Instancia().InformarSeries(
              nuNota, sequencia, codEmpItem, codEmpItem,
              static_cast<int>(q.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger()), 0, static_cast<int>(codProd),
              sinal, q.FieldByName(QStringLiteral("DESCRPROD")).AsString(), statusNota, tipMov, qtd, dtNeg, true, true,
              true);
          if (r != ui::mrOk) throw Exception(QStringLiteral("Operação cancelada pelo usuário."));
        } else {
          throw Exception(linhaProduto + QStringLiteral("Diferença na quantidade e séries digitadas!"));
        }
      }
      if (q.FieldByName(QStringLiteral("MENORPROD")).AsInteger() !=
          q.FieldByName(QStringLiteral("MAIORPROD")).AsInteger())
        throw Exception(linhaProduto + (modo > 0 ? QStringLiteral("Produto diferente na Data de Veiculação!")
                                                 : QStringLiteral("Produto diferente na série!")));
    } else if (qtdSeries > 0) {
      estado.seriesExcluir.append({nuNota, sequencia});
    }
  }
  q.Close();
  ValidaSeries(nuNota);
}

void TdmNumeracaoMotor::ValidaFormulaRevenda(qint64 nuNota) {
  const qint64 semMateriaPrima =
      Dm().dba
          .SelectValue(
              // The note's items drive the count (the product is looked up
              // by its key): read the other way round, every product would
              // scan the note's items.
              QStringLiteral("SELECT COUNT(*) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND EXISTS (SELECT 1 "
                             "FROM TGFPRO PRO WHERE PRO.CODPROD = ITE.CODPROD AND PRO.USOPROD = 'D') "
                             "AND NOT EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA "
                             "AND VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA)"),
              conv::Nota(nuNota))
          .toLongLong();
  if (semMateriaPrima > 0)
    throw Exception(QStringLiteral("Existe Produto de Revenda com Fórmula sem digitação das Mat.Primas."));
}

void TdmNumeracaoMotor::ValidaComponentes(qint64 nuNota, int sequencia) {
  TDmTSI& dm = Dm();
  const bool ligacoesKit =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :NUNOTA "
                                      "AND SEQUENCIAORIG <> 0"),
                       conv::Nota(nuNota))
          .toLongLong() > 0;
  QString nome = ParamComerciais.NomeCompProd.trimmed();
  if (nome.isEmpty()) nome = QStringLiteral("Site");

  db::Query itens(nullptr, &dm.dba);
  itens.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, PRO.COMPONOBRIG"),
               QStringLiteral("FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
               QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND PRO.COMPONOBRIG IN ('S', 'I')"),
               QStringLiteral("AND (:SEQUENCIA = 0 OR ITE.SEQUENCIA = :SEQUENCIA)"),
               QStringLiteral("ORDER BY ITE.SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  itens.Open();
  for (; !itens.Eof(); itens.Next()) {
    const int seqItem = static_cast<int>(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    const double qtdItem = itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    const bool obrigatorio =
        itens.FieldByName(QStringLiteral("COMPONOBRIG")).AsString().trimmed() == QLatin1String("S");
    db::Query comp(nullptr, &dm.dba);
    comp.SQL = {QStringLiteral("SELECT ICP.CODMATPRIMA, ICP.CODLOCALMP, ICP.CONTROLEMP, ICP.QTDMISTURA, PRO.DESCRPROD"),
                QStringLiteral("FROM TGFICP ICP LEFT JOIN TGFPRO PRO ON PRO.CODPROD = ICP.CODMATPRIMA"),
                QStringLiteral("WHERE ICP.CODPROD = :CODPROD AND ICP.CODLOCAL = 0 AND ICP.CONTROLE = ' '"),
                QStringLiteral("AND ICP.VARIACAO = 30000"), QStringLiteral("ORDER BY ICP.CODMATPRIMA")};
    comp.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger());
    comp.Open();
    for (; !comp.Eof(); comp.Next()) {
      const qint64 codMp = comp.FieldByName(QStringLiteral("CODMATPRIMA")).AsInteger();
      const qint64 localMp = comp.FieldByName(QStringLiteral("CODLOCALMP")).AsInteger();
      const QString controleMp = comp.FieldByName(QStringLiteral("CONTROLEMP")).AsString();
      QString sql = QStringLiteral(
          "SELECT SUM(ITE.QTDNEG) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD");
      conv::Binds b = conv::Nota(nuNota);
      b.append({QStringLiteral("CODPROD"), {codMp, db::FieldType::Integer}});
      if (localMp != 0) {
        sql += QStringLiteral(" AND ITE.CODLOCALORIG = :CODLOCAL");
        b.append({QStringLiteral("CODLOCAL"), {localMp, db::FieldType::Integer}});
      }
      if (!controleMp.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND ITE.CONTROLE = :CONTROLE");
        b.append({QStringLiteral("CONTROLE"), {controleMp, db::FieldType::String}});
      }
      if (ligacoesKit) {
        sql += QStringLiteral(
            " AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA "
            "AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA "
            "AND VAR.SEQUENCIAORIG = :SEQORIG)");
        b.append({QStringLiteral("SEQORIG"), {seqItem, db::FieldType::Integer}});
      }
      double q = dm.dba.SelectValue(sql, b).toDouble();
      if (q == 0)
        q = dm.dba
                .SelectValue(QStringLiteral("SELECT SUM(ITE.QTDNEG) FROM TGFITE ITE INNER JOIN TGFPAL PAL "
                                            "ON PAL.CODPRODALT = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA "
                                            "AND PAL.CODPROD = :CODPROD AND ITE.QTDNEG > 0"),
                             {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                              {QStringLiteral("CODPROD"), {codMp, db::FieldType::Integer}}})
                .toDouble();
      const double r = Arredonda(comp.FieldByName(QStringLiteral("QTDMISTURA")).AsFloat() * qtdItem, 2);
      const QString inicio = nome + QStringLiteral(" \"") + QString::number(codMp) + QStringLiteral("\" \"") +
                             comp.FieldByName(QStringLiteral("DESCRPROD")).AsString().trimmed() + QLatin1Char('"');
      if (obrigatorio) {
        if (q == 0) throw Exception(inicio + QStringLiteral(" deve ser informada a quantidade."));
        if (Arredonda(q, 2) < r)
          throw Exception(inicio + QStringLiteral(" deve ser maior ou igual a ") + Formata82(r) + QLatin1Char('.'));
      } else if (Arredonda(q, 2) != r) {
        throw Exception(inicio + QStringLiteral(" deve ser ") + Formata82(r) + QLatin1Char('.'));
      }
    }
  }
}

void TdmNumeracaoMotor::CalculaComissaoNota(qint64 nuNota) {
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty() ||
      queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota)
    CarregaNota(nuNota);
  const QString atualCom = dmNumeracaoConfirma::Top(*this, "ATUALCOM");
  if (atualCom != QLatin1String("L") && atualCom != QLatin1String("P")) return;
  TfrmAvaliador2& avaliador = RegistroFrmAvaliador2::Instancia();
  avaliador.FechaConsultas();
  avaliador.CalculaComissaoNota(nuNota, QStringLiteral("(") + QString::number(nuNota) + QStringLiteral(")"),
                                atualCom == QLatin1String("P"), atualCom == QLatin1String("L"));
}
