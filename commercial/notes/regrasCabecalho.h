#pragma once
// The header's own checks before confirming, as rules of the note as the
// caller shows it (TNotaVista, regrasConfirmacao.h): the overdue module's
// state at the start, the items, an order's daily capacity, the weekly
// soft-drink limit, the bonus TOP, the laboratory reports and lots,
// the least down payment, the compensation typed in the note's financial
// and the optical prescription. None asks a person or opens a window: what
// the caller shows or opens goes through its callbacks.
#include <QString>
#include <functional>

#include "commercial/notes/regrasConfirmacao.h"
#include "platform/num/Decimal.h"

class TDmTSI;
class TfrmCompFinan;

namespace regrasCabecalho {

using regrasConfirmacao::TNotaVista;

// A confirmation starts: the shared overdue module, when one exists, forgets
// what the last one left (the partner whose block notice it showed); none
// is created for it.
void IniciaConfirmacao();
// The note has no product, service or raw-material item: the caller is
// inserting it, or none of its item lists shows a row (listaComItens) and
// none is stored (SEQUENCIA above 0, USOPROD other than "D"). Without a
// database nothing stored is read.
bool NotaSemItens(TDmTSI* dm, qint64 nuNota, bool inserindo, const std::function<bool()>& listaComItens);
// An order (TIPMOV "P"), with VALM3DTENT on: the cubic metres of its
// capacity-controlled items per company and start date, with those of the
// confirmed orders of that day, within the company's daily capacity
// (CAPDIAPRODM3). A day above it files a request of event 53 without asking
// and refuses with one line per day, "[ Item: <seq> ] = Aguardando
// Liberação: ..."; a released request lets it pass.
void ValidaCapacidadeM3(const TNotaVista& n);
// The weekly soft-drink purchase limit of the staff price table's partners
// (TdmDezi), for a stored note.
void ValidaLimiteRefrigerante(TDmTSI& dm, qint64 nuNota);
// A bonus TOP: the partner must allow bonus discounts; one that allows
// them, under a negotiation type of limited promotions (DESCPROM "L"),
// stays within what the note's origin orders allow.
void ValidaBonificacao(TDmTSI& dm, const TNotaVista& n);
// The note's own laboratory reports and the lots its reports require: the
// report module fills them; until it does, they pass.
void ValidaLaudoNota(TDmTSI& dm, const TNotaVista& n);
void ValidaLoteControle(TDmTSI& dm, const TNotaVista& n);
// The negotiation type's least down payment (percMinEntrada of the note
// value less its interest, to the cent) on a financial TOP: a down payment
// below it (valorEntrada, read only then) makes reabreTipos get the
// notice; the caller shows it and offers the negotiation types again. The
// confirmation goes on either way.
void ValidaEntradaMinima(const TNotaVista& n, const num::Decimal& percMinEntrada,
                         const std::function<num::Decimal()>& valorEntrada,
                         const std::function<void(const QString& aviso)>& reabreTipos);
// What the compensation check reads of the caller: the settings of the
// note's side and the partner's compensable balance, and its compensation
// form (created on first use in the kind asked, kept afterwards).
struct TCompensacaoNota {
  qint64 ParceiroCodigoBarras = 0;  // PARCCOMPCODBAR
  bool Avisos = false;              // AVISARDEBFOR / AVISARCREDCLI of the note's side
  qint64 TipoTitulo = 0;            // TIPTITDEBFOR / TIPTITCREDCLI of that side
  num::Decimal Saldo;               // the partner's compensable balance
  bool LadoCompra = false;
  std::function<TfrmCompFinan&(int modo)> Formulario;
};
// The compensation typed in the note's financial: a return to the bar-code
// partner has its bar code written on the titles; otherwise, with the
// compensation warnings, the titles of the compensation type may not pass
// the partner's balance nor the note value, and none lets the note be
// compensated with the balance.
void ValidaValorCompensacao(TDmTSI& dm, const TNotaVista& n, const TCompensacaoNota& c);
// A sales order with an optical prescription (TOTREC): one frame and at
// most two blocks in its envelope, as the optical module says.
void ValidaReceitaOtica(TDmTSI& dm, const TNotaVista& n);

}  // namespace regrasCabecalho
