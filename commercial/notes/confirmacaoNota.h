#pragma once
// The confirmation of a note: the one routine every caller uses (the note
// header, the central, billing, the selection hub's printing, the releases).
// The caller fills a request (the note, printing, keeping the number, not
// transmitting, the status its screen showed and the window's own steps and
// questions), makes one call and shows the result.
//
// The steps run in one named list; a confirmation asked from the note header
// runs them in the header's order (the counter positioned and the notes made
// for the confirmation before its transaction, the NF-e lot of a note in two
// parts sent after the commit), any other in the engine's order (the note
// locked first, the NF-e lot sent when the note is numbered).
//
// Transactions: the confirmation works in a transaction of its own on the
// central connection, a savepoint when the caller has one open. It commits
// what it began (the engine's FazCommit off leaves it to the caller, see
// TdmNumeracaoMotor::TomaTransacao), releases its savepoint for the caller to
// commit, and undoes its own work when it fails. The note's header row is
// locked when that transaction begins and read again under the lock: a note
// another user confirmed meanwhile is never numbered again.
#include <QChar>
#include <QString>
#include <functional>

#include "commercial/notes/ports/armazemNota.h"
#include "platform/num/Decimal.h"

class TDmTSI;
class TdmNumeracaoMotor;

namespace confirmacaoNota {

// The order of the steps: the header's or the engine's.
enum class Ordem { Motor, Cabecalho };

// The steps that belong to the window asking for the confirmation. Each one
// left empty does nothing (a caller without a window).
struct TPassosJanela {
  // After the load order's carrier, before the printing question: the
  // window's titles, apportionment, goals, budget, order links and interest
  // and discount spread.
  std::function<void()> PreparaNota;
  // In the transaction, in the header's order.
  std::function<void()> LigaDevolucaoOrigem;
  std::function<void()> UsaOrcamento;
  std::function<void()> ContaVolumes;       // a note without volumes (QTDVOL 0) gets its count
  std::function<void()> RecalculaKitICMS;
  std::function<void()> NumeraNota;         // numbers the note when it has no number
  std::function<void()> OfereceCompensacao; // empty: the engine's compensation
  std::function<void()> CalculaCustos;      // costs and prices of the item tabs
  std::function<void()> ImprimeEtiquetas;   // labels of the items at confirmation
  std::function<void()> DevolucaoAutorizacaoVenda;
  std::function<void()> EnviaPedidoWis;
  // The window reads the note again (after a lot is sent, after a refresh).
  std::function<void()> Recarrega;

  // The notes made before the transaction, each an entry of the header's
  // list that raises to stop the confirmation: the blind conference and the
  // analysis reports' return note (the window's item flags and windows),
  // and the freight order billed as the carrier's note (its new NUNOTA, 0
  // when none). On a failure the window removes what they made.
  std::function<void()> ConferenciaCega;
  std::function<void()> DevolucaoLaudo;
  std::function<qint64(qint64 nuNotaPedido, qint64 numNota, double dtNeg, const num::Decimal& vlrNota,
                       const num::Decimal& vlrFrete, int codModDoc)>
      FaturaPedidoFrete;
  std::function<void()> ExcluiNotasGeradas;
  // The warehouse's dock dialog of a note handed over at confirmation
  // (false: cancelled). Empty: the warehouse's own dialog.
  std::function<bool(TEnvioWMSConfirmacao& envio)> EscolheDocaWMS;

  // The follow-up of the header's request (see TOpcoesSeguimento): the
  // window shows the committed note and tells its host the number; the
  // slips, the expedition document, the orders waiting for an entry's
  // products, the additional note and a new note when continuous insertion
  // is ticked are the window's.
  std::function<void()> Confirmada;
  std::function<void()> ImprimeBoletos;
  std::function<void()> ImprimeExpedicao;
  std::function<void()> FaturaPedidosEntradaProducao;
  std::function<void()> ImprimeNotaAdicional;
  std::function<void()> InclusaoContinua;
};

// The follow-up after the commit is one list; each road turns on what its
// own confirmation runs, with its own conditions:
// - the engine's (default): ICMS zeroed and the e-mail before the titles'
//   write-off, which opens with FazCommit; slips, the additional note and the
//   prescription only for a printed note; tied sales of purchases; nothing
//   for any NF-e;
// - the header's (Cabecalho): the write-off opened committed, then the
//   e-mail; slips whenever the negotiation type and the TOP issue them; the
//   automatic additional models; the prescription under IMPRECEIT; tied
//   sales of orders; nothing only for an NF-e in two parts and an NFS-e;
//   and the header's own entries: the expedition document, the orders
//   billed at the entry of their products, the purchase cost update
//   (TOPSCUSINDNOTA), the price variation, labels (TOPIMPETIQUETA), the
//   shipment note after a pause, the purchase's freight bill, continuous
//   insertion and the PAF digest.
struct TOpcoesSeguimento {
  bool Cabecalho = false;
  // Asked from the expedition button: the expedition document always.
  bool PelaExpedicao = false;
};

// What the caller asks for.
struct TPedidoConfirmacao {
  qint64 NuNota = 0;
  Ordem OrdemPassos = Ordem::Motor;
  bool Imprimir = false;             // print even when the TOP does not say so
  bool ManterNumero = false;         // production records keep their number
  bool NaoTransmitir = false;        // no NF-e or NFS-e lot is sent
  bool SemRecalcularImpostos = false;
  // The STATUSNOTA the caller's screen showed when the user asked for the
  // confirmation. Given, it decides whether a confirmed note found under the
  // row lock is another user's work or a deliberate re-run; empty, the
  // routine's first read decides.
  QString StatusVisto{};
  // The header's letter (its movement kind), empty: the note's TIPMOV.
  QChar Letra{};
  // The header found substitution tax in the note (the values are taken out
  // of the prices before the confirmation).
  bool TemSubstituicao = false;
  // The questions, the step under way and the notices. Defaults: the
  // platform's dialogs, nothing, the platform's message box.
  std::function<bool(const QString& pergunta)> Pergunta{};
  std::function<void(const QString& etapa)> Etapa{};
  std::function<void(const QString& aviso)> Aviso{};
  // A failed commit of the confirmation's transaction (the note's number):
  // shown before the failure goes on. Default: nothing.
  std::function<void(qint64 numNota)> ErroNoCommit{};
  TOpcoesSeguimento Seguimento{};
  TPassosJanela Janela{};
};

// What happened. On a failure the routine raises; what it had reached is in
// the result it was given.
struct TResultadoConfirmacao {
  bool Confirmada = false;
  bool ConfirmadaPorOutro = false;  // found confirmed under the lock (header's order)
  bool AguardandoCTRC = false;      // the e-CTRC file was made: waiting for its return
  qint64 NumNota = 0;
  bool NumeradaAqui = false;
  bool Imprime = false;
  bool NFe = false, NFeDuasPartes = false, NFSe = false;
  QString Etapa;                    // the last step text
  // The confirmation's transaction was begun: a failure from here on is
  // the confirmation's own, not a refusal before it.
  bool TransacaoIniciada = false;
  // The note was committed and its follow-up began: a failure from here on
  // leaves it confirmed.
  bool Seguindo = false;
};

// Confirms the note of the request. Raises the refusal or failure; r holds
// what was reached.
void Confirma(TdmNumeracaoMotor& m, const TPedidoConfirmacao& p, TResultadoConfirmacao& r);
TResultadoConfirmacao Confirma(TdmNumeracaoMotor& m, const TPedidoConfirmacao& p);

// Whether a code is one of the integer codes of a comma list ("1,12"
// holds 12, not 123).
bool CodigoNaLista(const QString& lista, qint64 codigo);

// The header's follow-up entry for purchases that price the products under
// APRVARPNFCOMPRA (TOP PRECIFICA "S"): the sale prices the confirmation's
// pricing wrote (dated with the server's day) against the versions before
// them, shown when the user asks (pergunta; empty: the platform's dialog).
void MostraVariacaoPrecos(TDmTSI& dm, qint64 nuNota, QChar letra, const QString& precifica,
                          const std::function<bool(const QString&)>& pergunta = {});

}  // namespace confirmacaoNota
