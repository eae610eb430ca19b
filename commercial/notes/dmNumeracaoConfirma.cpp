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
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "commercial/notes/ports/metasNota.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IFrmAvaliador2.h"
#include "base/servicos/IFrmCompFinan.h"
#include "base/servicos/IFrmEtiqProduto.h"
#include "base/servicos/IFrmSerieProduto.h"
#include "base/servicos/IFrmVendaCasada.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmJuroDesconto.h"
#include "commercial/notes/confirmacaoNota.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmCotacao.h"
#include "pricing/dmCusto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmKit.h"
#include "pricing/paramComerciais.h"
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

// These readers work on whatever note CarregaNota loaded last. A caller must load the right note
// first, and load it again after a step that changes the header. Text is trimmed so that padded
// columns compare equal to the short codes in the code.
QString Cab(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsString().trimmed();
}
qint64 CabInt(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsInteger();
}
double CabDbl(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFCAB->FieldByName(QLatin1String(campo)).AsFloat();
}
// The same readers for the note's TOP row, which CarregaNota places beside the header.
QString Top(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFTOP->FieldByName(QLatin1String(campo)).AsString().trimmed();
}
qint64 TopInt(TdmNumeracaoMotor& m, const char* campo) {
  return m.queTGFTOP->FieldByName(QLatin1String(campo)).AsInteger();
}

// The state is created on first use and kept by the motor, so marks made by ValidaSeriesNota are
// still there when ExcluiSeriesMarcadas runs later.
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
  // The release check runs ahead of the goals and only for ATUALFIN -1. The two texts given to it
  // are the messages for a budget release in progress and for goals awaiting a limit.
  if (TopInt(m, "ATUALFIN") == -1)
    m.ValidaLiberacaoOrcamento(
        nuNota, {QStringLiteral("Solicitação de Liberação de Orçamento está em andamento.\rAguardando: "),
                 QStringLiteral("Aguardando Liberação de Limites p/Metas.")});
  RegistroDmMETAS::Instancia().AtualizaMetasNota(nuNota);
  // The header is read again after the goals are updated, so the status tested next is the current
  // one.
  m.CarregaNota(nuNota);
  // For a note already at status L whose TOP has ATUALEST 'E', the open (STATUS 'A') type C goal
  // movements are set to zero. Rows already at 0 are left out of the update.
  if (Cab(m, "STATUSNOTA") == QLatin1String("L") && Top(m, "ATUALEST") == QLatin1String("E"))
    m.Dm().dba.ExecSQL(QStringLiteral("UPDATE TGMTRA SET VALOR = 0 WHERE NUNOTA = :NUNOTA AND TIPO = 'C' "
                                      "AND STATUS = 'A' AND VALOR <> 0"),
                       conv::Nota(nuNota));
}

}  // namespace dmNumeracaoConfirma
}  // namespace

void TdmNumeracaoMotor::ConfirmaNota(qint64 nuNota) { ConfirmaNotaOpcoes(nuNota, false, false, false, false); }

// An empty status is passed on as one blank, so ConfirmaNotaOpcoes receives a non-empty text on
// this path.
void TdmNumeracaoMotor::ConfirmaNotaVista(qint64 nuNota, const QString& statusVisto) {
  ConfirmaNotaOpcoes(nuNota, false, false, false, false, statusVisto.isEmpty() ? QStringLiteral(" ") : statusVisto);
}

// Runs the checks in a fixed order and throws at the first that fails, so what follows can count
// on what came before. It is not purely a check: it updates goals, can distribute interest or
// discount over the items and then recalculates the taxes. The note is loaded again between groups
// of steps because Cab and Top read the loaded copy, and it is left freshly loaded for the caller.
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
  // Cleared on each run and set just before the exception below, so a caller can tell this refusal
  // from the others and a value left by an earlier note does not linger.
  EnvioWMSPendente = false;
  if (!VerificacaoPeloWMS && tipMov != QLatin1String("T") && dmNumeracaoConfirma::Top(*this, "UTILIZAWMS") != QLatin1String("N") &&
      dmNumeracaoConfirma::Top(*this, "ENVIARWMSCONF") == QLatin1String("S") &&
      wms.EmpresaUtilizaWMS(static_cast<int>(dmNumeracaoConfirma::CabInt(*this, "CODEMP"))) && wms.NotaTemItensWMS(nuNota) &&
      wms.ItensParaEnviarWMS(nuNota)) {
    EnvioWMSPendente = true;
    throw Exception(QStringLiteral("Enviar para o WMS não preparado."));
  }

  if (Param.ExigeConfTransf && dmNumeracaoConfirma::Top(*this, "EXIGECONF") == QLatin1String("S") &&
      dmNumeracaoConfirma::Top(*this, "TIPMOV") == QLatin1String("T") && dmNumeracaoConfirma::Cab(*this, "APROVADO") != QLatin1String("S"))
    throw Exception(QStringLiteral("Transferência não conferida."));

  // An approved sale that is a fiscal coupon, by its TOP or by series CF, must carry the server's
  // current date. DateOf drops the time, so only the day is compared.
  if (tipMov == QLatin1String("V") && dmNumeracaoConfirma::Cab(*this, "APROVADO") == QLatin1String("S") &&
      (dmNumeracaoConfirma::Top(*this, "CUPOMFISCAL") == QLatin1String("S") || dmNumeracaoConfirma::Cab(*this, "SERIENOTA") == QLatin1String("CF")) &&
      os::DateOf(queTGFCAB->FieldByName(QStringLiteral("DTNEG")).AsDateTime()) != dm.DataServidor())
    throw Exception(QStringLiteral("A data do Cupom deve ser ajustada antes de confirmar a nota."));

  ValidarTipNegoc(nuNota, static_cast<QStringList*>(nullptr));
  ValidaItensNFe(nuNota);
  ValidaModeloDocumentoNFe(nuNota);
  ValidaDescontoGrandeCarga(nuNota, 0);
  VerificaLiberacaoReprovada(nuNota);
  // Releases of deleted items are removed before SemLiberacaoPendente is asked, so a request for
  // an item that no longer exists doesn't hold the note back.
  ExcluiLiberacoesItensExcluidos(nuNota);
  CarregaNota(nuNota);
  const bool exigeLib = dmNumeracaoConfirma::Top(*this, "EXIGELIB") == QLatin1String("S");
  const bool exigeLibSempre = dmNumeracaoConfirma::Top(*this, "EXIGELIBSEMPRE") == QLatin1String("S");
  // The two TOP flags are independent: either, both or neither check may run. The test for pending
  // releases after them applies in all cases.
  if (exigeLib) ValidaLiberacaoConfirmacao(nuNota);
  if (exigeLibSempre) ValidaLiberacaoTOP(nuNota);
  if (!SemLiberacaoPendente(nuNota)) throw Exception(QStringLiteral("Aguardando Liberações de Limites."));

  CarregaNota(nuNota);
  // Placed after the limit releases, so a note still waiting for one throws before its goals are
  // updated.
  dmNumeracaoConfirma::ValidaOrcamentoEMetas(*this, nuNota);

  // The serial check can open a dialog for the user, and it only marks surplus serial rows; they
  // stay in the table until ExcluiSeriesMarcadas runs.
  if (Param.TemProdutoSerie) ValidaSeriesNota(nuNota);
  ValidaEstoqueAdiado(nuNota);
  ValidaFormulaRevenda(nuNota);
  ValidaImobilizado(nuNota);

  CarregaNota(nuNota);
  // With EXIGECOTACAO 'S' a single item without an origin note is enough to refuse the note.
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
  // When the TOP has ATUALINDENIZ -1, the part of the indemnity not yet distributed counts as
  // discount. With a discount of 100, an indemnity of 30 and 10 already distributed, the amount is
  // 100 + 30 - 10 = 120; otherwise it is 100.
  const double descTot = dmNumeracaoConfirma::CabDbl(*this, "VLRDESCTOT");
  const double desconto = dmNumeracaoConfirma::TopInt(*this, "ATUALINDENIZ") == -1
                              ? descTot + dmNumeracaoConfirma::CabDbl(*this, "VLRINDENIZ") - dmNumeracaoConfirma::CabDbl(*this, "VLRINDENIZDIST")
                              : descTot;
  const double juro = dmNumeracaoConfirma::CabDbl(*this, "VLRJURO");
  // Interest enters only with DistJuro on, so a note with interest but no discount is skipped when
  // that parameter is off.
  if (Param.DistJDConf && conv::Em(tipMov, "DPV") && (desconto > 0 || (Param.DistJuro && juro > 0))) {
    {
      // The inner block ends the life of jd before the taxes are recalculated.
      TDMJuroDesconto jd(dm);
      if (Param.EditMPSomPreco) jd.PreparaKit(nuNota);
      // Interest and discount share one call when there is interest to distribute, and the
      // discount goes along as an argument. The branch for discount alone leaves fiscal coupons
      // out, even though the taxes are recalculated for them as well.
      if (Param.DistJuro && juro > 0)
        jd.DistribuiJuro(nuNota, desconto);
      else if (!EhCupomFiscal(nuNota))
        jd.DistribuiDesconto(nuNota, Param.Vordaline, desconto);
    }
    // The distribution changes the items, so the taxes are worked out again and the header
    // reloaded before its totals are read below.
    RecalculaImpostosNota(nuNota);
    CarregaNota(nuNota);
  }

  // Looks at the discount still on the header as last loaded, after any distribution above. A note
  // whose VLRDESCTOT is 0 by now skips this step.
  if (dmNumeracaoConfirma::CabDbl(*this, "VLRDESCTOT") > 0 && NotaEhNFeOperacao(nuNota)) {
    const qint64 versao =
        dm.dba
            .SelectValue(QStringLiteral("SELECT VERSAONFE FROM TGFEMP WHERE CODEMP = :CODEMP"),
                         {{QStringLiteral("CODEMP"), {dmNumeracaoConfirma::CabInt(*this, "CODEMP"), db::FieldType::Integer}}})
            .toLongLong();
    if (versao > 400) {
      // With VERSAONFE above 400 the discount can't stay on the header: either DistDescNFe lets
      // the code spread it here, or the confirmation is refused.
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
  // BuscaLigacaoTroca fills both numbers. The exchange is validated only when this note is itself
  // the exchange note; if it is found as the other side of the link, nothing is checked here.
  if (BuscaLigacaoTroca(nuNota, nuNotaTroca, nuNotaOrigem) && nuNotaTroca == nuNota)
    ValidaTroca(nuNota, nuNotaOrigem, 0, 0, QStringLiteral("Confirmacao"));
  CarregaNota(nuNota);
}

// Packs the options into one request for confirmacaoNota::Confirma, which does the confirmation.
// ConfirmaNota and ConfirmaNotaVista both come through here, so a new option needs a field in the
// request and a value at this point.
void TdmNumeracaoMotor::ConfirmaNotaOpcoes(qint64 nuNota, bool imprimir, bool manterNumero, bool naoTransmitir,
                                           bool semRecalcularImpostos, const QString& statusVisto) {
  confirmacaoNota::TPedidoConfirmacao p;
  p.NuNota = nuNota;
  p.Imprimir = imprimir;
  p.ManterNumero = manterNumero;
  p.NaoTransmitir = naoTransmitir;
  p.SemRecalcularImpostos = semRecalcularImpostos;
  p.StatusVisto = statusVisto;
  confirmacaoNota::Confirma(*this, p);
}

// Deletes the serial rows that ValidaSeriesNota marked, so it has to run after that check and
// inside the confirmation's transaction. It works through the whole list, whichever notes the
// entries belong to.
void TdmNumeracaoMotor::ExcluiSeriesMarcadas() {
  EstadoConfirma& estado = dmNumeracaoConfirma::EstadoConfirmacao(*this);
  for (const auto& s : std::as_const(estado.seriesExcluir))
    Dm().dba.ExecSQL(QStringLiteral("DELETE FROM TGFSER WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                     {{QStringLiteral("NUNOTA"), {s.first, db::FieldType::Integer}},
                      {QStringLiteral("SEQUENCIA"), {s.second, db::FieldType::Integer}}});
  // The list is emptied after the last delete. If one of them throws, the marks are still there
  // for another attempt.
  estado.seriesExcluir.clear();
}

// Compares the serial rows of each item with its quantity, according to the product's stock
// control. C and E need one row per unit, and rows found under any other control are marked for
// deletion. Depending on the case a difference throws or lets the user type the missing serials,
// and ValidaSeries finishes the check for the whole note.
void TdmNumeracaoMotor::ValidaSeriesNota(qint64 nuNota) {
  TDmTSI& dm = Dm();
  CarregaNota(nuNota);
  // Taken before the loop to decide whether the user may be asked: the serial dialog is not opened
  // while a transaction is open, since its locks would be held for as long as the user takes.
  const bool emTransacao = dm.dba.InTransaction();
  const int modo = dmNumeracaoConfirma::ModoDataVeiculacao(*this);
  const QString atualEst = dmNumeracaoConfirma::Top(*this, "ATUALEST");
  // When the TOP neither moves nor reserves into a checked state (ATUALEST N or R), serials matter
  // only in placement date mode.
  if ((atualEst == QLatin1String("N") || atualEst == QLatin1String("R")) && modo <= 0) return;
  const qint64 atualEstMP = dmNumeracaoConfirma::TopInt(*this, "ATUALESTMP");
  EstadoConfirma& estado = dmNumeracaoConfirma::EstadoConfirmacao(*this);
  // Marks left by an earlier check of this note are dropped, so a repeated check doesn't list an
  // item twice or delete rows of an item corrected since. Marks of other notes stay.
  estado.seriesExcluir.erase(std::remove_if(estado.seriesExcluir.begin(), estado.seriesExcluir.end(),
                                            [nuNota](const QPair<qint64, int>& s) { return s.first == nuNota; }),
                             estado.seriesExcluir.end());

  db::Query q(nullptr, &dm.dba);
  // The smallest and largest product among an item's serial rows are read with the count. If they
  // differ, the rows belong to more than one product, which the loop can tell without reading them
  // one by one.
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
      // The comparison is exact: 3 units need 3 rows, and a quantity such as 2.5 can't match any
      // count.
      if (static_cast<double>(qtdSeries) != qtd) {
        if (modo > 0)
          throw Exception(linhaProduto +
                          QStringLiteral("Diferença na quantidade e Data(s) de Veiculação(ões) digitada(s)!"));
        // Raw material follows ATUALESTMP, where 1 and -1 move stock; other items follow ATUALEST,
        // where B and E do.
        const bool materiaPrima = q.FieldByName(QStringLiteral("USOPROD")).AsString().trimmed() == QLatin1String("M");
        const bool movimenta = materiaPrima ? (atualEstMP == 1 || atualEstMP == -1)
                                            : (atualEst == QLatin1String("B") || atualEst == QLatin1String("E"));
        // Only control E, on an item that moves stock and outside a transaction, gives the user
        // the chance to complete the serials. Every other difference throws.
        if (!emTransacao && controle == QLatin1String("E") && movimenta) {
          ui::ShowMessage(linhaProduto + QStringLiteral("Diferença na quantidade e séries digitadas!") +
                          QLatin1Char('\r') + QStringLiteral("Conclua o lançamento para continuar."));
          // Direction given to the dialog: raw material uses ATUALESTMP as it is, other items get
          // -1 for ATUALEST B and 1 for E.
          const int sinal = materiaPrima ? static_cast<int>(atualEstMP) : (atualEst == QLatin1String("B") ? -1 : 1);
          const int codEmpItem = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
          const int r = RegistroFrmSerieProduto::Instancia().InformarSeries(
              nuNota, sequencia, codEmpItem, codEmpItem,
              static_cast<int>(q.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger()), 0, static_cast<int>(codProd),
              sinal, q.FieldByName(QStringLiteral("DESCRPROD")).AsString(), statusNota, tipMov, qtd, dtNeg, true, true,
              true);
          // Any answer other than OK stops the whole check, not just this item.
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
      // Only marked here, because this check may run outside a transaction, and a delete made now
      // would stand even if the confirmation failed later.
      estado.seriesExcluir.append({nuNota, sequencia});
    }
  }
  q.Close();
  ValidaSeries(nuNota);
}

// Each resale item whose product has USOPROD 'D' needs at least one TGFVAR row that links another
// line of the same note to it through SEQUENCIAORIG. One item without such a row refuses the note,
// and the message does not say which.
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
  // Tells whether the note ties component lines to their product line. If it does, each product
  // counts its own components; if not, the sum covers all lines of the note with that component.
  const bool ligacoesKit =
      dm.dba
          .SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = :NUNOTA AND NUNOTAORIG = :NUNOTA "
                                      "AND SEQUENCIAORIG <> 0"),
                       conv::Nota(nuNota))
          .toLongLong() > 0;
  // Word that opens the messages below when they name a component; the parameter replaces the
  // default.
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
    // Only formula rows with this fixed location, control and variation are read. A product with
    // no such rows passes without a check.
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
      // Location 0 and a blank control in the formula mean that any will do, so the filter is
      // added only when the formula names one.
      if (localMp != 0) {
        sql += QStringLiteral(" AND ITE.CODLOCALORIG = :CODLOCAL");
        b.append({QStringLiteral("CODLOCAL"), {localMp, db::FieldType::Integer}});
      }
      if (!controleMp.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND ITE.CONTROLE = :CONTROLE");
        b.append({QStringLiteral("CONTROLE"), {controleMp, db::FieldType::String}});
      }
      // Uses the sequence of the product line, so two lines of the same product on one note don't
      // count each other's components.
      if (ligacoesKit) {
        sql += QStringLiteral(
            " AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA "
            "AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA "
            "AND VAR.SEQUENCIAORIG = :SEQORIG)");
        b.append({QStringLiteral("SEQORIG"), {seqItem, db::FieldType::Integer}});
      }
      double q = dm.dba.SelectValue(sql, b).toDouble();
      // When the component itself isn't on the note, its alternatives from TGFPAL are added up
      // instead. This sum looks at the product and a positive quantity alone, without the
      // location, control and link filters above.
      if (q == 0)
        q = dm.dba
                .SelectValue(QStringLiteral("SELECT SUM(ITE.QTDNEG) FROM TGFITE ITE INNER JOIN TGFPAL PAL "
                                            "ON PAL.CODPRODALT = ITE.CODPROD WHERE ITE.NUNOTA = :NUNOTA "
                                            "AND PAL.CODPROD = :CODPROD AND ITE.QTDNEG > 0"),
                             {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                              {QStringLiteral("CODPROD"), {codMp, db::FieldType::Integer}}})
                .toDouble();
      // Needed quantity rounded to two places: 2.5 per unit on 4 units gives 10. The typed sum is
      // rounded the same way before comparing, so digits beyond the second don't cause a
      // difference.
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

// Hands the commission to the evaluator according to the TOP's ATUALCOM. Values other than L and P
// mean no commission here, and the method returns without touching the evaluator.
void TdmNumeracaoMotor::CalculaComissaoNota(qint64 nuNota) {
  // Reuses the header when it already holds this note and loads it otherwise. A caller that
  // changed the note must therefore load it again before this call if the change matters here.
  if (!queTGFCAB->Active() || queTGFCAB->IsEmpty() ||
      queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger() != nuNota)
    CarregaNota(nuNota);
  const QString atualCom = dmNumeracaoConfirma::Top(*this, "ATUALCOM");
  if (atualCom != QLatin1String("L") && atualCom != QLatin1String("P")) return;
  TfrmAvaliador2& avaliador = RegistroFrmAvaliador2::Instancia();
  // The evaluator is a shared instance, so its queries are closed before it starts on this note.
  avaliador.FechaConsultas();
  // The note goes in twice, as a number and as a list in parentheses: note 123 gives "(123)". Of
  // the two flags exactly one is true, the first for P and the second for L.
  avaliador.CalculaComissaoNota(nuNota, QStringLiteral("(") + QString::number(nuNota) + QStringLiteral(")"),
                                atualCom == QLatin1String("P"), atualCom == QLatin1String("L"));
}
