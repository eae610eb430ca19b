#pragma once
// The write-off of a title kept in another currency: the values converted
// from the negotiation quotation to the write-off one, the closing of the
// value paid in either currency, the numbers typed with thousands marks, the
// checks of a payment through an account kept in a currency, the quotation
// typed on the closing tab, and the discount an index currency grants for an
// early payment.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

namespace moedaBaixa {

using num::Decimal;

// The value columns converted by quotation, in this order.
const QStringList& CamposConvertidos();

// One value at the new quotation: value / old x new, at 2 places. A zero
// old quotation converts nothing (the value stays).
Decimal AjustaPelaCotacao(Decimal valor, Decimal nova, Decimal antiga);
// Converts every column of CamposConvertidos the map holds.
void ConverteValoresMoeda(QMap<QString, Decimal>& campos, Decimal nova, Decimal antiga);

// The number of a text typed with thousands marks: only the digits and the
// decimal comma are read, in order ("1.234,56" is 1234.56, "" is 0); a
// leading minus sign is kept, so that a negative value fails the field's own
// check. Empty when what is left is not a number ("1,2,3").
std::optional<Decimal> ValorDoTexto(const QString& texto);

// The closing of the value paid: typed in the default currency it shows
// value / quotation in the currency, typed in the currency the value paid is
// value x quotation (both at 2 places; a zero quotation or value gives none).
std::optional<Decimal> ValorEmMoeda(Decimal valor, Decimal cotacao);
std::optional<Decimal> ValorEmReais(Decimal valorMoeda, Decimal cotacao);

// A payment through an account kept in a currency (codMoedaConta not 0):
// not for an index-currency title, only in the title's own currency, and
// only with the quotation of the write-off typed. Raises the refusal.
void ValidaContaMoeda(int codMoedaConta, int codMoedaTitulo, bool tituloIndice, Decimal vlrMoedaBaixa);

// Whether the quotation typed on the closing tab is one of the currency's,
// dated on or before the write-off date (compared at 6 places).
bool CotacaoExiste(db::Connection& con, int codMoeda, Decimal cotacao, TDateTime dataBaixa);

// The discount of an index-currency title paid before its due date: the
// loaded discount plus INDICEDESC % of the loaded value for each day of
// advance, when the currency's latest quotation is dated on or before the
// write-off date and carries a discount index. None when nothing applies.
std::optional<Decimal> DescontoIndice(db::Connection& con, int codMoeda, TDateTime dataBaixa, TDateTime dtVenc,
                                      Decimal vlrDesdobOrig, Decimal vlrDescOrig);

// The currency balance of a payment (recDespMovimento -1) from an account
// kept in a currency (codMoedaConta above 0): the finance module's exchange
// variation over the account's receipts (TGFMBS), in the caller's
// transaction; its refusal undoes the caller's posting. Nothing otherwise.
void ApuraVariacaoConta(int codMoedaConta, int recDespMovimento, qint64 nuBco, int codCtaBcoInt, Decimal vlrLanc,
                        Decimal vlrMoeda, const QDateTime& dtLanc);

}  // namespace moedaBaixa
