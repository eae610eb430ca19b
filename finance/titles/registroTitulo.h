#pragma once
// The financial title record (a TGFFIN row): its number, the computed
// columns that the title windows show and the texts of its code columns.
#include <QDateTime>
#include <QString>

#include "platform/num/Decimal.h"

namespace db {
class DataSet;
}

namespace registroTitulo {

// Gives a new title its number when NUFIN is 0 or null (the "TGFFIN"
// counter of company 1, inside the caller's transaction) and returns it; a
// number already filled stays. Refuses when the counter has no code left.
qint64 NumeraTitulo(db::DataSet& titulo);
// A new number from that counter (refused as above).
qint64 NovoNumeroTitulo();

// Days late: a written-off title (dhBaixa valid) counts DHBAIXA − DTVENC in
// days, time included, rounded to the nearest whole day with halves to the
// even one (negative when paid early); an open title counts 0 while DTVENC
// is not before `agora`, else the whole days from DTVENC to agora's date.
int DiasAtraso(const QDateTime& dtVenc, const QDateTime& dhBaixa, const QDateTime& agora);

// ICMS of a freight title: ALIQICMS x BASEICMS / 100 to the cent.
num::Decimal ValorIcms(num::Decimal aliquota, num::Decimal base);

// Texts of the code columns.
QString TextoRecDesp(qint64 recDesp);           // "Receita", "Despesa", "0"
qint64 RecDespDoTexto(const QString& texto);    // 1, -1, else 0
QString TextoTipMultaJuro(const QString& tipo); // "Incluso" for "1", else "Extra Nota"
QString TextoTipMarcCheq(const QString& valor); // the cheque marking's text, empty for none

// Texts of operation-type columns: ATUALEST, TIPATUALFIN and ATUALFIN.
QString TextoAtualEstoque(const QString& valor);
QString TextoTipoAtualFinanceiro(const QString& valor);
QString TextoAtualFinanceiro(const QString& valor);

}  // namespace registroTitulo
