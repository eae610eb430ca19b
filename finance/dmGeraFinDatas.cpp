// Due dates of a note's titles: the base date by the negotiation type and
// the partner's term, the fixed due day and the move off weekends and
// holidays of the partner's place.
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/dmGeraFin.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
namespace dmGeraFinDatas {

QDate UltimoDia(QDate d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

}  // namespace dmGeraFinDatas
}  // namespace

// Picks the base date by basePrazo: 1 the coming Sunday, 2 the end of the ten-day period, 3 the
// end of the half month, 4 the end of the month; other values leave the date alone. An invalid
// date comes back unchanged.
QDate gerafin::AjustaBasePrazo(QDate data, int basePrazo) {
  if (!data.isValid()) return data;
  const int dia = data.day();
  switch (basePrazo) {
    case 1: {
      // The next Sunday strictly after the date (Qt: Sunday is 7).
      const int faltam = 7 - data.dayOfWeek();
      // A Wednesday (3) moves 4 days. On a Sunday faltam is 0, so a full week is added to keep the
      // result strictly later.
      return data.addDays(faltam == 0 ? 7 : faltam);
    }
    case 2:
      if (dia <= 10) return QDate(data.year(), data.month(), 10);
      if (dia <= 20) return QDate(data.year(), data.month(), 20);
      // From the 21st on the period ends with the month: 21 February 2023 gives the 28th. A 31st
      // is already that last day.
      return dia == 31 ? data : dmGeraFinDatas::UltimoDia(data);
    case 3:
      if (dia <= 15) return QDate(data.year(), data.month(), 15);
      return dia == 31 ? data : dmGeraFinDatas::UltimoDia(data);
    case 4: return dmGeraFinDatas::UltimoDia(data);
    default: return data;
  }
}

// The term in days comes first and the due day is sought from the resulting date, so the order
// matters. 25 March with 10 days gives 4 April; a due day of 3 has passed by then, so the result
// is 3 May.
QDate gerafin::AplicaPrazoCliente(QDate data, int prazoPag, int diaPag) {
  if (prazoPag > 0) data = data.addDays(prazoPag);
  if (diaPag > 0) {
    if (diaPag < data.day()) data = QDate(data.year(), data.month(), 1).addMonths(1);
    // A due day the month lacks falls on its last day: 31 in April gives the 30th.
    data = QDate(data.year(), data.month(), std::min(diaPag, data.daysInMonth()));
  }
  return data;
}

// Puts an instalment reached in 30-day steps on the fixed day. mesAnterior is the month of the
// instalment before it, 0 when there is none, which matches no month.
QDate gerafin::AplicaDiaFixo(QDate d, int diaFixo, int mesAnterior) {
  if (mesAnterior == 1 && d.month() == 3) {
    // Thirty days from the end of January can jump over February: 31 January 2023 plus 30 is 2
    // March, and taking off its 2 days lands on 28 February.
    d = d.addDays(-d.day());
  } else if (d.month() == mesAnterior) {
    // Thirty days can also stay inside a long month: 1 January plus 30 is 31 January, so the
    // instalment goes on to February instead of doubling January.
    d = QDate(d.year(), d.month(), 1).addMonths(1);
  }
  if ((d.month() == 2 && diaFixo > 28) || diaFixo == 31) return dmGeraFinDatas::UltimoDia(d);
  return QDate(d.year(), d.month(), std::min(diaFixo, d.daysInMonth()));
}

// Partner data counts only when the type has SOMAPRAZOCLIENTE 'S'. A partner without a term keeps
// the date even if a due day is registered, since DIAPAG is not read then.
QDate TDMGeraFinFinanceiro::AjustaDataBase(QDate data, const gerafin::TNotaFin& nota) {
  data = gerafin::AjustaBasePrazo(data, static_cast<int>(nota.tpv.value(QStringLiteral("BASEPRAZO")).toDouble()));
  if (nota.tpv.value(QStringLiteral("SOMAPRAZOCLIENTE")).toString().trimmed() == QLatin1String("S")) {
    const qint64 codParc = nota.Int("CODPARC");
    db::Connection& c = Con();
    const int prazoPag = c.SelectValue(QStringLiteral("SELECT COALESCE(PRAZOPAG, 0) FROM TGFPAR WHERE CODPARC = :C"),
                                       {{QStringLiteral("C"), conv::Int(codParc)}})
                             .toInt();
    if (prazoPag > 0) {
      const int diaPag = c.SelectValue(QStringLiteral("SELECT COALESCE(DIAPAG, 0) FROM TGFCPL WHERE CODPARC = :C"),
                                       {{QStringLiteral("C"), conv::Int(codParc)}})
                             .toInt();
      data = gerafin::AplicaPrazoCliente(data, prazoPag, diaPag);
    }
  }
  return data;
}

QDate TDMGeraFinFinanceiro::ProximoDiaUtil(QDate data, qint64 codParc, const gerafin::TNotaFin& nota) {
  if (!Config().transfVenc || !data.isValid()) return data;
  db::Connection& c = Con();
  // The place is read once per partner and kept until LimpaCache. A partner with no row is kept
  // too, with the default place, so the query is not repeated.
  if (!lugares_.contains(codParc)) {
    TLugar l;
    db::Query q(nullptr, &c);
    q.SQL = QStringList{QStringLiteral(
        "SELECT UFS.CODPAIS, CID.UF, CID.CODCID FROM TGFPAR PAR INNER JOIN TSICID CID ON CID.CODCID = PAR.CODCID"
        " LEFT JOIN TSIUFS UFS ON UFS.CODUF = CID.UF WHERE PAR.CODPARC = :C")};
    q.ParamByName(QStringLiteral("C")).SetAsInteger(codParc);
    q.Open();
    if (!q.Eof()) {
      l.pais = q.Fields(0).AsInteger();
      l.uf = q.Fields(1).AsInteger();
      l.cid = q.Fields(2).AsInteger();
    }
    lugares_.insert(codParc, l);
  }
  const TLugar lugar = lugares_.value(codParc);
  const qint64 codPais = lugar.pais, codUf = lugar.uf, codCid = lugar.cid;
  const QDate dtNeg = nota.Data("DTNEG");
  const bool devolucao = nota.tipMov == QLatin1String("D");
  // A holiday of the date, or a recurring one (stored in 1900) of its day
  // and month, of the partner's country, state or city, or national.
  const QString sql = QStringLiteral(
      "SELECT 1 FROM TSIFER WHERE ((DTFERIADO = :DTFERIADO AND RECORRENTE = 'N') OR (DTFERIADO = :DTRECORRENTE"
      " AND RECORRENTE = 'S')) AND (CODPAIS = :CODPAIS OR CODUF = :CODUF OR CODCID = :CODCID OR NACIONAL = 'I')");
  auto feriado = [&](const QDate& d) {
    // 1900 was not a leap year, so 29 February would make an invalid date; it is looked up as the
    // 28th.
    const QDate recorrente(1900, d.month(), d.month() == 2 && d.day() == 29 ? 28 : d.day());
    return c
        .SelectValue(sql, {{QStringLiteral("DTFERIADO"), conv::Dia(d)},
                           {QStringLiteral("DTRECORRENTE"), conv::Dia(recorrente)},
                           {QStringLiteral("CODPAIS"), conv::Int(codPais)},
                           {QStringLiteral("CODUF"), conv::Int(codUf)},
                           {QStringLiteral("CODCID"), conv::Int(codCid)}})
        .isValid();
  };
  // Weekend and holiday are tested again after each move: a Friday holiday leads to Saturday, then
  // Monday, which is tested in turn. The bound ends the loop even if the holiday table matches
  // every day.
  for (int voltas = 0; voltas < 366; ++voltas) {
    // Return notes, and a due date equal to the negotiation date, skip the weekend move but still
    // move off holidays.
    if (data != dtNeg && !devolucao) {
      if (data.dayOfWeek() == 7) data = data.addDays(1);
      else if (data.dayOfWeek() == 6) data = data.addDays(2);
    }
    if (!feriado(data)) break;
    data = data.addDays(1);
  }
  return data;
}

// Days between instalments: the forced title type's PRAZO under TipoPrazo 1, otherwise 30. A null
// or zero PRAZO comes back as 0, not 30.
int TDMGeraFinFinanceiro::IntervaloParcelas() {
  if (TipoPrazo == 1 && CodTipTitForcado != 0)
    return Con()
        .SelectValue(QStringLiteral("SELECT COALESCE(PRAZO, 0) FROM TGFTIT WHERE CODTIPTIT = :C"),
                     {{QStringLiteral("C"), conv::Int(CodTipTitForcado)}})
        .toInt();
  return 30;
}
