#pragma once
// The release checks of a sale as its caller shows it: the least profit and
// margin, the discounts (the items' maximum, the negotiation type's formula
// and maximum), the partner's days without buying, overdue titles and
// blocks, payment terms, the credit limits (the partner's, the monthly one,
// by the average of negotiations). Each is a named rule reading the note
// (TNotaVista) and what its caller keeps beside it (TCabecalhoLiberacao); a
// release is asked through the caller's callbacks (TLiberacoes), a notice
// goes to the caller's Aviso. None shows or asks anything itself.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "commercial/notes/regrasConfirmacao.h"
#include "platform/db/DataSet.h"
#include "platform/num/Decimal.h"

class TDmTSI;
class TdmMargem;
class TfrmAvaliador;

namespace regrasLiberacao {

using regrasConfirmacao::TLiberacoes;
using regrasConfirmacao::TNotaVista;

// The discount sums of one item list (its items of a non-negative quantity).
struct TDescontosItens {
  num::Decimal DescontoMaximo;     // the discount the items allow
  num::Decimal DescontoDado;
  num::Decimal BaseValorItens;     // the items' value the discount is taken on
  num::Decimal DescontoSemMaximo;  // given on items without a maximum
  num::Decimal AbatimentoInterestadual;
  bool TemQtdNegativa = false;
};

// What the checks read beside the note's row: the parameters as the caller
// keeps them, its own values that are no column of the note and its modules,
// each read only when a check needs it.
struct TCabecalhoLiberacao {
  int ValDescMax = 0;          // VALDESCMAX: 0 none, 1 warn, 2 and 4 release, 3 without promotions
  bool DescTroca = true;       // DESCTROCA
  bool VordaLine = false;      // VORDALINE
  bool DescMaxTpn = false;     // DESCMAXTPN
  bool DistJDConf = false;     // DISTJDCONF
  bool ModoPrecoMP = false;    // EDITMPSOMPRECO = 1
  bool BloqVendaVist = false;  // BLOQVENDAVIST
  double AliqDesc = 0;         // ALIQDESC, a rate
  bool NotaInterestadual = false;
  db::DataSetState Estado = db::DataSetState::Browse;  // of the note's row as shown
  // A parameter as the caller reads it (the header lists the keys it read);
  // empty: the company's.
  std::function<bool(const QString&)> ParamLogico;
  std::function<qint64(const QString&)> ParamInteiro;
  // The partner's ICMS classification for the note (it may refuse).
  std::function<QString()> ClassificacaoICMS;
  // The bonus items' value kept apart from the note's (SEPARARITEMCAB).
  std::function<num::Decimal()> ValorBonificacao;
  // Each item list's sums, each item checked against its own maximum.
  std::function<QList<TDescontosItens>()> DescontosItens;
  // The note's profit and margin, and the negotiation type's discount
  // formula (made on first use by the caller).
  std::function<TdmMargem&()> Margem;
  std::function<TfrmAvaliador&()> Avaliador;
  std::function<void(const QString&)> Aviso;
};

// A column of the note's negotiation type in the version in force at its
// DHTIPVENDA (the latest without one); null without a type, such a column
// or a version.
QVariant CampoTipoNegociacao(TDmTSI& dm, const TNotaVista& n, const QString& coluna);
// A partner named "CONSUMIDOR" (any case), or a negotiation type of cash
// sale (SUBTIPOVENDA 1, unless BLOQVENDAVIST) or of sub-types 6 and 7:
// the credit analysis is skipped.
bool DispensaAnaliseCredito(TDmTSI& dm, const TNotaVista& n, bool bloqVendaVist);
// A consumer sale: the partner "CONSUMIDOR" or sub-types 1, 6 and 7.
bool EhVendaConsumidor(TDmTSI& dm, const TNotaVista& n);

// The least profit (event 19) and margin (event 48) of the negotiation type
// (LUCROMIN, MARGEMMIN, a percentage of the note's base).
void ValidaLucroMinimo(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib);
void ValidaMargemMinima(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib);
// Under VALDESCMAX: the items' and header's discount against the items'
// maximum (event 2), then the negotiation type's formula (event 21) and
// maximum (event 1); a note of exchange takes no discount unless DESCTROCA.
void ValidaDescontoNota(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib);
void ValidaDescontoTipoNegociacao(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c,
                                  const TLiberacoes& lib, num::Decimal desconto, num::Decimal descontoSemMaximo,
                                  num::Decimal abatimento);
// DIASSEMVENDA: a partner longer without a confirmed sale or order needs
// the release of event 9 (a negative value only warns); posting: checked
// outside an edit too.
void VerificaDiasSemNegociar(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib,
                             qint64 codParc, bool posting);
// The partner's overdue titles (event 8, VALIDAATRASO) and blocks, once per
// partner (parceiroVerificado, the one examined last); verificaSempre
// examines outside an edit and reads the release of a partner already
// examined, an unanswered or short one marking the note as waiting
// (pendente is only ever set).
void ValidaAtraso(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib,
                  bool verificaSempre, qint64& parceiroVerificado, bool& pendente);
// The payment terms of the note's titles: the average against the
// partner's term (event 7) and the type's PRAZOMEDMAX (event 5), the
// longest against PRAZOMAX (event 6).
void ValidaPrazos(TDmTSI& dm, const TNotaVista& n, const TLiberacoes& lib);
// VALLIMCRED: the partner's credit limit (event 3), then the monthly one
// (event 15); credit by the average of negotiations under the TOP's
// VALIDAMEDIANEGOC (event 26).
void ValidaLimiteCredito(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib);
void ValidaCreditoMedia(const TNotaVista& n, const TLiberacoes& lib);

}  // namespace regrasLiberacao
