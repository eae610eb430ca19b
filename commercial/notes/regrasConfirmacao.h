#pragma once
// The rules of the confirmation's check lists: each one a named check of the
// note as its caller shows it (its header row, the item lists as plain
// rows), raising its refusal, or answering whether a step of the list
// applies. None asks a person: a release request goes through the caller's
// callbacks (TLiberacoes). The engine's list
// (TdmNumeracaoMotor::VerificaAntesConfirmar) and the header's (its
// confirmation and its checks before confirming) call them by name, each in
// its own order; the questions, the windows and the order stay with the
// lists.
#include <QChar>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNumeracaoMotor;
namespace db {
class DataSet;
}

namespace regrasConfirmacao {

// The note as the caller shows it: its header row (pending edits included),
// the TOP it shows and the movement letter of its window (the note's TIPMOV
// when it has none).
class TNotaVista {
 public:
  TNotaVista(db::DataSet& cab, std::function<QString(const QString&)> top, QChar letra = QChar());
  QString Cab(const char* campo) const;
  QString CabBruto(const char* campo) const;  // as stored, blanks kept
  qint64 CabInt(const char* campo) const;
  double CabDbl(const char* campo) const;
  QDate CabData(const char* campo) const;           // null: invalid
  TDateTime CabDataHora(const char* campo) const;   // null: 0
  num::Decimal CabQuantia(const char* campo) const;  // an amount as stored
  bool CabVazio(const char* campo) const;
  QString Top(const char* campo) const;
  qint64 TopInt(const char* campo) const;
  QChar Letra() const;
  qint64 NuNota() const { return CabInt("NUNOTA"); }
  // The header shows a note (open and on a row).
  bool Aberta() const;

 private:
  db::DataSet& cab_;
  std::function<QString(const QString&)> top_;
  QChar letra_;
};

// The caller's release requests (its request dialog and its waiting list).
struct TLiberacoes {
  // Drops the note's unanswered requests of an event.
  std::function<void(int evento)> Remove;
  // Asks the release of an event for a value and answers whether it is
  // released (a request filed leaves the note waiting for it).
  std::function<bool(qint64 nuNota, int evento, const QString& texto, const num::Decimal& base,
                     const num::Decimal& atual)>
      Solicita;
  // As Solicita, with the limit the value is held to: given, the check's own
  // limit (negative: a least value); back, the limit a release moved it to.
  std::function<bool(qint64 nuNota, int evento, const QString& texto, const num::Decimal& base,
                     const num::Decimal& atual, num::Decimal& limite)>
      SolicitaAte;
  // Files a request of a key of a table without asking about it (the note
  // then waits for it).
  std::function<void(qint64 chave, int evento, const QString& tabela, const num::Decimal& atual,
                     const num::Decimal& limite)>
      Arquiva;
};

// An item as the caller's item list shows it, and the list read when a rule
// needs it.
struct TItemVisto {
  qint64 Sequencia = 0;
  qint64 CodProd = 0;
  QString Controle;
};
using TItensVistos = std::function<QList<TItemVisto>()>;
// The rows of an item list from its first (none when it is closed); the
// list comes back to the row it was on, its controls frozen meanwhile.
QList<TItemVisto> ItensDaLista(db::DataSet* itens);

// " IN (:P0, :P1...)" over the codes, with their binds appended (a list of
// one 0 when empty, which matches no product): codes are bound, never pasted.
QString InCodigos(const QList<qint64>& codigos, const QString& prefixo, QList<QPair<QString, db::BoundValue>>& binds);

// The integer codes of a comma (or line) list, each once; any other entry
// refuses, naming the parameter that holds the list.
QList<qint64> CodigosDaLista(const QString& texto, const QString& chave);

// ---- the header's confirmation ----------------------------------------------------------
// DTCALCVENC 2 (due dates from the entry/exit date) requires DTENTSAI.
void ValidaDataEntradaSaida(TDmTSI& dm, const TNotaVista& n);
// Under DTCALCVENC 2 an open note whose TOP moves finance has its titles
// made again before confirming.
bool RefazTitulosAntes(TDmTSI& dm, const TNotaVista& n);
// The note shows as confirmed: the button does nothing.
bool ConfirmadaNaTela(const TNotaVista& n);
// The document model and the NF-e fields of a document issued by another
// party, each checked while the header lets it be typed (TOP NFE "T", or a
// TOP booking the fiscal records of a company that issues no NF-e on a
// note not confirmed). A wrong field refuses; missing fields refuse when
// exigir, else their warning is returned for the caller to show.
QString ValidaModeloDocumento(TDmTSI& dm, const TNotaVista& n, bool exigir);
// A TOP of the HVI list needs an HVI report for every item.
void ValidaLaudoHVI(TDmTSI& dm, const TNotaVista& n);
// A sales return needs its linked boxes.
void ValidaCaixasDevolucao(const TNotaVista& n);
// The TOP's delivery forecast (any letter but C).
void ValidaPrevisaoEntrega(TdmNumeracaoMotor& m, const TNotaVista& n);
// A purchase whose TOP asks the tax or the CFOP conference: the note's and
// every listed item's conference done.
void ValidaConferenciaImpostosItens(TDmTSI& dm, qint64 nuNota, const QString& tipMov, const QString& confImposto,
                                    const QString& confCFOP, const TItensVistos& itens);
// The tax-check reasons of a note under either tax-check flag must be
// released (event 46, asked again at each attempt).
bool ExigeConferenciaImpostos(TDmTSI& dm, qint64 nuNota, bool impostosConfirmados, bool cfopConfirmado);
void ValidaConferenciaImpostos(qint64 nuNota, const TLiberacoes& lib);
// Neither inserting nor changing is allowed on the window.
void ValidaDireitoAlteracao(bool podeIncluir, bool podeAlterar);
// A sales order under the sales channels' critical-date restriction needs
// every listed item's lot; then the restriction mark is lifted.
void ValidaDataCritica(TDmTSI& dm, qint64 nuNota, const QString& tipMov, const QString& retDataCritica,
                       const TItensVistos& itens);
// A manual-numbering TOP needs the number typed.
void ValidaNumeracaoManual(const TNotaVista& n);
// The TOP asks for a fingerprint and the note has none (the list shows the
// message and ends).
bool FaltaDigital(const TNotaVista& n);
// WMS entries confirm themselves after their entry check; one already sent
// waits for its receiving's conference.
void ValidaEntradaWMS(TDmTSI& dm, const TNotaVista& n);
// Agronomic prescriptions, where the caller offers them: every item whose
// product needs one has its prescription.
void ValidaReceituarios(TDmTSI& dm, qint64 nuNota, bool receituarioOferecido);
qint64 ItensComReceituario(TDmTSI& dm, qint64 nuNota);
// A purchase whose TOP requires the bar-code check before it (the list asks
// whether to check now and ends).
bool FaltaConferenciaCompra(TDmTSI& dm, const TNotaVista& n);
// A transfer that must be checked first.
void ValidaTransferenciaConferida(TDmTSI& dm, const TNotaVista& n);
// A negotiation type by number of instalments with none chosen yet in the
// types window (the list opens it).
bool EscolheTipoNegociacao(const TNotaVista& n, qint64 nroParcelas, qint64 tipoEscolhido);
// A TOP that requires a release (event 18); under DESCINDENIZ a request
// already filed must be answered as well.
void ValidaTOPExigeLiberacao(TDmTSI& dm, qint64 nuNota, bool exigeLiberacao, bool descIndeniz,
                             const TLiberacoes& lib);

// ---- the header's checks before confirming ------------------------------------------------
// The number against the TOP's numbering (typed where it is automatic,
// missing where it is manual).
void ValidaNumeroNota(const TNotaVista& n);
// The company's accompanying TOP: the value, partner and release checks
// are skipped.
bool TOPAcompanhamento(TDmTSI& dm, const TNotaVista& n);
// A TOP that requires raw-material reports (EXIGELAUDO): the note's latest
// analysis of a kind that refuses confirmation may not be refused, some
// analysis must exist, and a pending one needs the release of event 45.
void ValidaLaudoMateriaPrima(TDmTSI& dm, qint64 nuNota, bool exigeLaudo, const TLiberacoes& lib);
// A TOP that requires the items' analysis (EXIGANALITENS "S") needs the
// release of event 41; otherwise an unanswered request is withdrawn.
void ValidaAnaliseItens(qint64 nuNota, const QString& exigAnalItens, const TLiberacoes& lib);
// TAXBOLNOT on a sale outside the accompanying TOP whose partner is not
// exempt: the boleto fee the note's interest must hold, when it holds
// another value.
std::optional<double> TaxaBoletaDevida(TdmNumeracaoMotor& m, const TNotaVista& n, bool taxBolNot,
                                       bool acompanhamento, bool isento);
// The questions on the taxes: a negative substitution tax; on the buying
// side an ICMS base above the note's total (with the withheld INSS of
// IRFRETIDO).
bool SubstituicaoNegativa(const TNotaVista& n);
bool BaseICMSAcimaDoTotal(const TNotaVista& n, bool ladoVenda);
// A purchase's lots valid no later than today plus diasMinimos days
// (MINDIASVALENT) need the release of event 61 naming them.
void ValidaValidadeLotes(TDmTSI& dm, qint64 nuNota, qint64 diasMinimos, const TLiberacoes& lib);
// The note's first item request of an event decides: unanswered, or
// answered below the value that asked for it, the note waits.
bool LiberacaoItensPendente(TDmTSI& dm, qint64 nuNota, int evento);
// Purchase requests of stocked products (event 40) of a SOLCOMPRA TOP: a
// refused one refuses, one granted below its value keeps the note waiting.
// Without any request yet, pedeItens files them (the products list) and
// they are read again.
bool LiberacaoCompraItensPendente(TDmTSI& dm, const TNotaVista& n, const std::function<void()>& pedeItens);
// The first instalment no later than the negotiation type's PRAZOMAXPRIPARC
// days after the base date (DTENTSAI under DTCALCVENC 2, DTFATUR under 1,
// else DTNEG); the first due date is read only when the rule applies.
void ValidaPrimeiraParcela(const TNotaVista& n, qint64 prazoMaximo, qint64 dtCalcVenc,
                           const std::function<QDate()>& primeiroVencimento);
// A freight order's TOP (PEDFRETE): exactly one pending service of the
// freight services (servFret: SERVFRET as read, its codes read only here).
void ValidaTOPPedidoFrete(TDmTSI& dm, const TNotaVista& n, const QString& servFret);
// The freight order an extra-note FOB freight is billed against: required
// by the TOP, open since desde, with a freight value, and (checaSaldo) a
// balance that covers it; any other note may not name one.
void ValidaPedidoFrete(TDmTSI& dm, const TNotaVista& n, const QString& servFret, const QDate& desde,
                       bool checaSaldo);
// A fiscal coupon TOP: its positive instalments of the note's company,
// summed from the smallest, may not pass the note's value before a further
// instalment.
void ValidaValorParcelas(TDmTSI& dm, const TNotaVista& n);
// The negotiation type's least (event 13) or greatest (event 14) note value
// on a sale, order or quote (L, P, V), the bonus items' value left out
// (bonificados); within the limit the unanswered request is withdrawn.
void ValidaLimiteTipoNegociacao(TDmTSI& dm, const TNotaVista& n, bool minimo, const num::Decimal& bonificados,
                                const TLiberacoes& lib);
// A CIF note below its freight minimum (the partner's region's under a
// financial TOP, else LIMCIF, limCif, for a partner outside the company's
// city) needs the release of event 12.
void ValidaMinimoCIF(TDmTSI& dm, const TNotaVista& n, const num::Decimal& limCif, const TLiberacoes& lib);
// EXIGLIBCTCPA: a contract's note needs the contract's release (event 20 of
// TCSCON); without one a request is filed and the note waits (true).
bool PrazoContratoPendente(TDmTSI& dm, const TNotaVista& n, bool exigLibCtCpa, const TLiberacoes& lib);
// DESCBONIF: a sale's or order's bonus discount (the items' VLRDESCBONIF,
// or the whole note under a bonus TOP) needs the release of event 23.
void ValidaDescontoBonificacao(TDmTSI& dm, const TNotaVista& n, bool descBonif, const TLiberacoes& lib);
// VALLIMPROJ: the bonus notes of the note's project within its limit, else
// the release of event 28; never beside an apportionment.
void ValidaBonificacaoProjeto(TDmTSI& dm, const TNotaVista& n, bool valLimProj, const TLiberacoes& lib);
// VALLIMCRED (valLimCred; 3 only for a TOP with finance) on a sale, order
// or quote: the note's titles against the partner's limits per group of
// title types (event 42); within them the unanswered request is withdrawn.
void ValidaLimiteCreditoGrupoTitulo(TDmTSI& dm, const TNotaVista& n, qint64 valLimCred, const TLiberacoes& lib);
// A sale, order or quote of a financial TOP: the partner's overdue titles
// against his limit (event 22); a released request raises the limit, one
// still short is filed and the note waits (true). Without releases kept in
// TSILIB the check's message refuses.
bool TitulosVencidosPendente(TDmTSI& dm, const TNotaVista& n, const TLiberacoes& lib);
// The note's stock release (event 10) read back: refused refuses, granted
// below its value waits.
void ValidaLiberacaoEstoqueLida(TDmTSI& dm, qint64 nuNota);
// A carrier required by the TOP, or given by the note's load order.
void ValidaTransportadoraExigida(TDmTSI& dm, const TNotaVista& n);
// A fiscal-coupon TOP never postpones the stock update to the confirmation.
void ValidaCupomAdiaEstoque(const TNotaVista& n);
// FOB freight with a value needs its carrier where the window shows it.
void ValidaTransportadoraFOB(const TNotaVista& n, bool transporteVisivel);
// TOP EXIGECOTACAO "S": at least one item from an order or note.
void ValidaItemComOrigem(TdmNumeracaoMotor& m, const TNotaVista& n);
// The boleto fee cannot stand beside a negotiation type's detached fee.
void ValidaTaxaBoleta(bool temTaxa, const QString& tipJuro, const QString& tipTaxa);

}  // namespace regrasConfirmacao
