/*
 * Works out where a budget period ends as a date in the program, and where it begins as a SQL
 * expression for the database to evaluate. Both go by the same period kinds, so a change to one
 * kind has to be made in each function and in each database's branch. The expressions are
 * templates in which %s marks the column; it is filled in last, in all places at once. The
 * remaining functions give the value texts that the budget queries put inside SUM.
 */
#include "base/security/metasSQL.h"

#include "base/datas.h"

TDateTime FimPeriodoMeta(int tipo, TDateTime data) {
  const TDateTime dia = os::DateOf(data);
  int ano = 0, mes = 0, d = 0;
  os::DecodeDate(dia, ano, mes, d);
  auto ultimoDia = [&](int m) { return os::EncodeDate(ano, m, os::DaysInAMonth(ano, m)); };
  switch (tipo) {
    // DayOfWeek runs from 1 for Sunday to 7 for Saturday: a Wednesday (4) moves three days on, a
    // Saturday stays.
    case 1: return dia - os::DayOfWeek(dia) + 7;
    case 2: return d <= 10 ? os::EncodeDate(ano, mes, 10) : d <= 20 ? os::EncodeDate(ano, mes, 20) : ultimoDia(mes);
    case 3: return d <= 15 ? os::EncodeDate(ano, mes, 15) : ultimoDia(mes);
    case 4: return ultimoDia(mes);
    case 5:
    case 6:
    case 7: {
      // The kind gives the block length: 5, 6 and 7 become 2, 3 and 4 months. The integer division
      // finds the block: for May in blocks of four, (4 / 4 + 1) * 4 = 8, so the end is 31 August.
      // The result never passes 12, as these lengths divide the year.
      const int n = tipo - 3;
      return ultimoDia(((mes - 1) / n + 1) * n);
    }
    case 8: return mes <= 6 ? os::EncodeDate(ano, 6, 30) : os::EncodeDate(ano, 12, 31);
    case 9: return os::EncodeDate(ano, 12, 31);
    default: return dia;
  }
}

QString ExpressaoInicioPeriodo(int tipo, const QString& coluna, bool oracle, bool interbase) {
  if (interbase) return QStringLiteral(", ") + coluna;
  QString e;
  if (oracle) {
    switch (tipo) {
      case 1: e = QStringLiteral("TRUNC(%s, 'D')"); break;
      // The last value of DECODE is its default, which takes in day 31: (31 - 1) / 10 gives 3, and
      // the period still starts on the 21st. The 15-day form below relies on the same for day 31.
      case 2: e = QStringLiteral("TRUNC(%s, 'MM') + DECODE(TRUNC((TO_CHAR(%s,'DD')-1)/10),0,0,1,10,20)"); break;
      case 3: e = QStringLiteral("TRUNC(%s, 'MM') + DECODE(TRUNC((TO_CHAR(%s,'DD')-1)/15),0,0,15)"); break;
      case 4: e = QStringLiteral("TRUNC(%s, 'MM')"); break;
      case 5: e = QStringLiteral("ADD_MONTHS(TRUNC(%s, 'YYYY'), TRUNC((TO_CHAR(%s, 'MM')-1) / 2) * 2)"); break;
      case 6: e = QStringLiteral("TRUNC(%s, 'Q')"); break;
      case 7: e = QStringLiteral("ADD_MONTHS(TRUNC(%s, 'YYYY'), TRUNC((TO_CHAR(%s, 'MM')-1) / 4) * 4)"); break;
      case 8: e = QStringLiteral("ADD_MONTHS(TRUNC(%s, 'YYYY'), TRUNC((TO_CHAR(%s, 'MM')-1) / 6) * 6)"); break;
      case 9: e = QStringLiteral("TRUNC(%s, 'YYYY')"); break;
      default: e = QStringLiteral("TRUNC(%s)"); break;
    }
  } else {
    // As a float a datetime is a count of days with the time as its fraction, so floor drops the
    // time.
    const QString dia = QStringLiteral("cast(floor(CAST(%s AS float)) as datetime)");
    auto blocos = [](int n) {
      // Counts whole months from day 0, which is 1 January 1900. May 2024 in blocks of two gives
      // 124 * 12 + 4 = 1492 months, that is 1 May 2024.
      return QStringLiteral("dateadd(month,((year(%s)-1900)*12)+( floor((month(%s)-1) / %1) * %1 ),0)").arg(n);
    };
    switch (tipo) {
      case 1: e = dia + QStringLiteral(" - DatePart(dw,%s) + 2 "); break;
      case 2:
        // Taking the day number off lands on the last day of the month before, so 1, 11 or 21 is
        // added: 14 March - 14 + 11 is 11 March.
        e = dia + QStringLiteral(" - day(%s) + case when day(%s) <= 10 then 1 when day(%s) <= 20 then 11 else 21 end");
        break;
      case 3: e = dia + QStringLiteral(" - day(%s) + case when day(%s) <= 15 then 1 else 16 end"); break;
      case 4: e = dia + QStringLiteral(" - day(%s) + 1"); break;
      case 5: e = blocos(2); break;
      case 6: e = blocos(3); break;
      case 7: e = blocos(4); break;
      case 8: e = blocos(6); break;
      case 9: e = QStringLiteral("dateadd(month,((year(%s)-1900)*12),0)"); break;
      default: e = dia; break;
    }
  }
  return QStringLiteral(", ") + e.replace(QLatin1String("%s"), coluna);
}

// Any engine other than SQLite gets the PostgreSQL text.
QString ExpressaoInicioPeriodo(int tipo, const QString& coluna, db::Engine engine) {
  QString e;
  if (engine == db::Engine::SQLite) {
    // Dates are texts; the date functions give 'yyyy-mm-dd'.
    const QString diaMes = QStringLiteral("CAST(strftime('%d', %s) AS INTEGER)");
    const QString mes = QStringLiteral("CAST(strftime('%m', %s) AS INTEGER)");
    auto blocos = [&](int n) {
      // The cast to INTEGER makes the division drop its remainder: November in blocks of four
      // gives 10 / 4 * 4 = 8 months after January, so 1 September. The outer brackets are needed
      // because || binds tighter than arithmetic in SQLite.
      return QStringLiteral("date(%s, 'start of year', '+' || ((") + mes +
             QStringLiteral(" - 1) / %1 * %1) || ' months')").arg(n);
    };
    switch (tipo) {
      // '%w' is 0 on Sunday, so a Wednesday goes back three days and a Sunday stays.
      case 1: e = QStringLiteral("date(%s, '-' || strftime('%w', %s) || ' days')"); break;
      case 2:
        e = QStringLiteral("date(%s, 'start of month', '+' || (CASE WHEN ") + diaMes +
            QStringLiteral(" <= 10 THEN 0 WHEN ") + diaMes + QStringLiteral(" <= 20 THEN 10 ELSE 20 END) || ' days')");
        break;
      case 3:
        e = QStringLiteral("date(%s, 'start of month', '+' || (CASE WHEN ") + diaMes +
            QStringLiteral(" <= 15 THEN 0 ELSE 15 END) || ' days')");
        break;
      case 4: e = QStringLiteral("date(%s, 'start of month')"); break;
      case 5: e = blocos(2); break;
      case 6: e = blocos(3); break;
      case 7: e = blocos(4); break;
      case 8: e = blocos(6); break;
      case 9: e = QStringLiteral("date(%s, 'start of year')"); break;
      default: e = QStringLiteral("date(%s)"); break;
    }
  } else {
    const QString ts = QStringLiteral("CAST(%s AS TIMESTAMP)");
    const QString dia = QStringLiteral("EXTRACT(DAY FROM ") + ts + QStringLiteral(")");
    auto trunca = [&](const char* parte) {
      // The cast back to DATE matters: to a date PostgreSQL adds a plain integer as days, which
      // the 10- and 15-day kinds rely on.
      return QStringLiteral("CAST(date_trunc('%1', ").arg(QLatin1String(parte)) + ts + QStringLiteral(") AS DATE)");
    };
    auto blocos = [&](int n) {
      return QStringLiteral("CAST(date_trunc('year', ") + ts +
             QStringLiteral(") + make_interval(months => (CAST(EXTRACT(MONTH FROM ") + ts +
             QStringLiteral(") AS INTEGER) - 1) / %1 * %1) AS DATE)").arg(n);
    };
    switch (tipo) {
      case 1: e = QStringLiteral("CAST(%s AS DATE) - CAST(EXTRACT(DOW FROM ") + ts + QStringLiteral(") AS INTEGER)"); break;
      case 2:
        e = trunca("month") + QStringLiteral(" + CASE WHEN ") + dia + QStringLiteral(" <= 10 THEN 0 WHEN ") + dia +
            QStringLiteral(" <= 20 THEN 10 ELSE 20 END");
        break;
      case 3: e = trunca("month") + QStringLiteral(" + CASE WHEN ") + dia + QStringLiteral(" <= 15 THEN 0 ELSE 15 END"); break;
      case 4: e = trunca("month"); break;
      case 5: e = blocos(2); break;
      case 6: e = blocos(3); break;
      case 7: e = blocos(4); break;
      case 8: e = blocos(6); break;
      case 9: e = trunca("year"); break;
      default: e = QStringLiteral("CAST(%s AS DATE)"); break;
    }
  }
  // Only %s is replaced, so the '%d', '%m' and '%w' formats of strftime survive.
  return QStringLiteral(", ") + e.replace(QLatin1String("%s"), coluna);
}

QString ValorTituloSQL() {
  // ValorRealizadoNotas searches its query for this exact text to replace it, so queries must take
  // it from here and not write it out again.
  return QStringLiteral("CASE WHEN FIN.VLRDESDOB = 0 THEN FIN.VLRALIBERAR ELSE FIN.VLRDESDOB END");
}

QString ValorBrutoSQL() {
  // The inner CASE keeps the division from meeting a factor of 0. A title without a note (NULL or
  // 0) skips the division. For a title of 900 with a note factor of 0.9 and 50 from the title's
  // own function, the result is 900 / 0.9 + 50 = 1050.
  return QStringLiteral("CASE WHEN FIN.NUNOTA > 0 THEN CASE WHEN MULT_IMPOST_RETIDO_CAB(FIN.NUNOTA) = 0 THEN 0 ELSE ") +
         ValorTituloSQL() + QStringLiteral(" / MULT_IMPOST_RETIDO_CAB(FIN.NUNOTA) END ELSE ") + ValorTituloSQL() +
         QStringLiteral(" END + MULT_IMPOST_RETIDO_FIN(FIN.NUFIN)");
}
