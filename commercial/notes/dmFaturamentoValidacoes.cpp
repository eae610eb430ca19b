// The checks of an order before it is billed or copied: the order itself
// (present, pending, confirmed), its TOP version at its own date, the
// destination TOP version at the billing moment, and the pairs of origin
// and destination TOP that would update stock, finance, indemnity,
// indexation or the WMS twice or not at all.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace dmFaturamentoValidacoes {

// The stock sign of a TOP: "B" takes out, "E" enters; reserve counts as
// entering only on the destination side.
int SinalEstoque(const QString& atualEst, bool reservaEntra) {
  // The signs let the rules below compare stock effects as numbers: B gives -1, E gives 1 and
  // anything else 0. R gives 1 or 0 depending on the flag, so a reserving origin does not clash
  // with a destination that takes the stock out.
  if (atualEst == QLatin1String("B")) return -1;
  if (atualEst == QLatin1String("E")) return 1;
  if (reservaEntra && atualEst == QLatin1String("R")) return 1;
  return 0;
}

// Opens the TOP version in force at a reference date unless the dataset is
// open on it already.
void AbreVersaoTOP(db::Query& q, int codTipOper, TDateTime dtRef) {
  // The parameters of the open dataset serve as the record of what it was opened on, so they must
  // not be changed without reopening it. A match keeps the rows as first read, even if the TOP has
  // changed in the meantime.
  if (q.Active() && q.ParamByName(QStringLiteral("CODTIPOPER")).AsInteger() == codTipOper &&
      q.ParamByName(QStringLiteral("DTREF")).AsDateTime() == dtRef)
    return;
  q.Close();
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(codTipOper);
  q.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(dtRef);
  q.Open();
}


}  // namespace dmFaturamentoValidacoes
}  // namespace

// A moment of 0 means not set yet. Once set, it is reused, so repeated loads of one TOP keep the
// same reference date and AbreVersaoTOP can skip the query. The signs are read from queTOP, so
// they must follow the opening.
void TdmFaturamento::CarregaTOPDestino(int codTipOper) {
  if (MomentoFaturamento == 0) MomentoFaturamento = Dm().DataHoraServidor();
  dmFaturamentoValidacoes::AbreVersaoTOP(*queTOP, codTipOper, MomentoFaturamento);
  SinalEstoqueDestino = dmFaturamentoValidacoes::SinalEstoque(conv::Texto(*queTOP, "ATUALEST"), true);
  SinalEstoqueMPDestino = static_cast<int>(conv::Inteiro(*queTOP, "ATUALESTMP"));
  VerificaTOPCompraSemente();
}

// Loads the order, its TOP and the destination TOP, then compares the two. semValidar skips the
// order state and the stock and finance rules, semStatus only the confirmation, semRegras only the
// stock and finance rules; indemnity and indexation are checked in every case. The datasets and
// fields filled on the way are used by later steps, such as CodTipOperOrigem by the item filters.
void TdmFaturamento::ValidaPedidoFaturamento(qint64 nuNota, bool semValidar, bool semStatus, bool semRegras,
                                             bool abreTitulos) {
  TDmTSI& dm = Dm();
  // Taken anew for each order, so the destination TOP is read in the version valid now and not at
  // the moment of an earlier order.
  MomentoFaturamento = dm.DataHoraServidor();
  quePesqCAB->Close();
  quePesqCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  quePesqCAB->Open();
  if (quePesqCAB->RecordCount() == 0) conv::Recusa("Não encontramos a nota.");

  const bool faturando = !semValidar;
  const QString tipMovNota = conv::Texto(*quePesqCAB, "TIPMOV");
  if (faturando &&
      (tipMovNota == QLatin1String("J") || tipMovNota == QLatin1String("O") || tipMovNota == QLatin1String("P"))) {
    if (conv::Texto(*quePesqCAB, "PENDENTE") != QLatin1String("S")) conv::Recusa("Para faturar, o pedido deve estar pendente.");
    if (!semStatus && conv::Texto(*quePesqCAB, "STATUSNOTA") != QLatin1String("L")) conv::Recusa("Deve ser confirmada primeiro.");
  }

  CodTipVendaOrigem = conv::Inteiro(*quePesqCAB, "CODTIPVENDA");
  CodTipOperOrigem = static_cast<int>(conv::Inteiro(*quePesqCAB, "CODTIPOPER"));
  dmFaturamentoValidacoes::AbreVersaoTOP(*quePesqTOP, CodTipOperOrigem, quePesqCAB->FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());

  const int destinoOrigem = static_cast<int>(conv::Inteiro(*quePesqTOP, "CODTIPOPERDESTINO"));
  // The destination set on the origin TOP wins only when that option is on and the code is not 0;
  // otherwise the destination chosen for the run applies.
  const int destino = TOPOrigemComoDestino && destinoOrigem != 0 ? destinoOrigem : TOPDestino();
  CarregaTOPDestino(destino);

  db::DataSet& o = *quePesqTOP;
  db::DataSet& d = *queTOP;
  const QString tipOrig = conv::Texto(o, "TIPMOV");
  const QString tipDest = conv::Texto(d, "TIPMOV");
  const qint64 indenizOrig = conv::Inteiro(o, "ATUALINDENIZ"), indenizDest = conv::Inteiro(d, "ATUALINDENIZ");
  // A movement of the same type on both sides is exempt. A sale must not repeat the indemnity of
  // its origin, while a return must do the same as its origin, so both mismatches are refused.
  if (ParamComerciais.DescIndeniz && tipOrig != tipDest) {
    if (tipDest == QLatin1String("V") && indenizOrig != 0 && indenizDest != 0)
      conv::Recusa("Quando o pedido atualizou indenização, a venda não pode atualizar.");
    if (tipDest == QLatin1String("D") && indenizDest == 0 && indenizOrig != 0)
      conv::Recusa("Quando a venda atualizou indenização a devolução deve atualizar.");
    if (tipDest == QLatin1String("D") && indenizDest != 0 && indenizOrig == 0)
      conv::Recusa("Quando a venda não atualizou indenização a devolução não pode atualizar.");
  }
  if (ModuloIndexacao && tipOrig == QLatin1String("P") && conv::Texto(o, "TEMINDEX") == QLatin1String("S") &&
      conv::Texto(d, "TEMINDEX") == QLatin1String("N"))
    conv::Recusa("Quando o pedido tem indexação, a top de venda também deve usar indexação.");

  // Reset before the rules, so that a reservation found on an earlier order does not remain when
  // the rules are skipped.
  ReservaOrigem = QStringLiteral("N");
  if (faturando && !semRegras && destino != Param.TopRemConfLoc) {
    const QString atualEstOrig = conv::Texto(o, "ATUALEST");
    const int sinalOrig = dmFaturamentoValidacoes::SinalEstoque(atualEstOrig, false);
    const int sinalDest = SinalEstoqueDestino;
    if (atualEstOrig == QLatin1String("R") && conv::Texto(o, "VALEST") == QLatin1String("S"))
      ReservaOrigem = QStringLiteral("S");
    const bool reserva = ReservaOrigem == QLatin1String("S");
    const qint64 finOrig = conv::Inteiro(o, "ATUALFIN"), finDest = conv::Inteiro(d, "ATUALFIN");
    const bool provisionado = finOrig != 0 && conv::Texto(o, "TIPATUALFIN") == QLatin1String("P");
    const bool finOrigem = conv::Texto(d, "TEMFINORIGEM") == QLatin1String("S");
    const bool armazenagem = dm.OpcionalArmazenagem;

    if (armazenagem) {
      bool procuracao = false;
      // A destination listed in this parameter is excused from the rule that a reserved origin
      // must be taken out of stock. Spaces around the codes and empty entries are tolerated.
      for (const QString& c : dm.ParamCodigos(QStringLiteral("TOPSPROCURACAO")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (c.trimmed().toInt() == destino) procuracao = true;
      if (!procuracao && reserva && sinalDest != -1) conv::Recusa("A origem reserva estoque, a TOP de destino tem que baixar.");
    }
    // A provisional origin still needs its final finance entry, so the destination may neither
    // provision again nor leave finance alone. A return may leave it alone, and an order may
    // provision.
    if (provisionado && !finOrigem) {
      if (conv::Texto(d, "TIPATUALFIN") == QLatin1String("P") && tipDest != QLatin1String("P"))
        conv::Recusa("O Pedido/Nota de origem provisionou financeiro, a TOP de destino não pode provisionar.");
      if (finDest == 0 && tipDest != QLatin1String("D"))
        conv::Recusa("O Pedido/Nota de origem provisionou financeiro, a TOP de destino tem que atualizar o financeiro.");
    }
    const bool pedidoVenda = tipOrig == QLatin1String("P");
    const bool pedido = pedidoVenda || tipOrig == QLatin1String("O");
    // A sales order that entered stock and a destination that takes it out are a normal pair, so
    // only the finance rule applies and the stock and WMS rules below are passed over.
    if (pedidoVenda && sinalOrig == 1 && sinalDest == -1) {
      if (!finOrigem && finOrig != 0 && !provisionado && finDest != 0)
        conv::Recusa("A TOP de origem atualizou o financeiro, a TOP de destino não pode atualizar.");
    } else if (!pedido) {
      if (tipOrig == QLatin1String("V") && tipDest == QLatin1String("V")) {
        if (sinalOrig != 0 && sinalOrig == sinalDest)
          conv::Recusa("A atualização de estoque deve ser diferente entre a TOP de origem e a TOP de destino.");
        if (provisionado && finDest == 0)
          conv::Recusa("A Nota de origem provisionou financeiro, a TOP de destino tem que atualizar o financeiro.");
        if (!finOrigem && finOrig != 0 && !provisionado && finDest != 0)
          conv::Recusa("A TOP de origem atualizou o financeiro, a TOP de destino não pode atualizar.");
      } else {
        // Equal signs mean that stock would move twice the same way; the storage option lifts
        // this. Finance is refused only when both values are the same, so opposite values such as
        // 1 and -1 pass.
        if (!armazenagem && sinalOrig != 0 && sinalOrig == sinalDest)
          conv::Recusa("A atualização de estoque deve ser diferente entre a TOP de origem e a TOP de destino.");
        if (!finOrigem && finOrig != 0 && finOrig == finDest)
          conv::Recusa("A atualização do financeiro deve ser diferente entre a TOP de origem e a TOP de destino.");
      }
    } else {
      // Two nonzero signs are accepted only when they cancel: 1 and -1 add up to 0 and pass, 1 and
      // 1 add up to 2 and are refused. A 0 on either side passes.
      if (!reserva && sinalOrig != 0 && sinalDest != 0 && sinalOrig + sinalDest != 0)
        conv::Recusa("A TOP de origem já atualizou estoque, a TOP de destino não pode atualizar.");
      if (!finOrigem && finOrig != 0 && !provisionado && finDest == finOrig)
        conv::Recusa("A TOP de origem atualizou o financeiro, a TOP de destino não pode atualizar.");
      // Only the letter N means no WMS; any other content, an empty field included, counts as
      // using it.
      if (conv::Texto(o, "UTILIZAWMS") != QLatin1String("N") && conv::Texto(d, "UTILIZAWMS") != QLatin1String("N"))
        conv::Recusa("A TOP de origem utiliza WMS, a TOP de destino não pode utilizar.");
    }
  }

  if (abreTitulos) {
    // The titles are not read again when the dataset is already open on this order. When they are
    // not asked for, it is closed, so that no titles of another order stay visible.
    if (!(quePesqFIN->Active() && quePesqFIN->ParamByName(QStringLiteral("NUNOTA")).AsInteger() == nuNota)) {
      quePesqFIN->Close();
      quePesqFIN->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      quePesqFIN->Open();
    }
  } else {
    quePesqFIN->Close();
  }
}
