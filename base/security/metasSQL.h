#pragma once
// SQL texts of the budget module that differ from one database to another:
// the start of a budget period as a SQL expression, and the gross value of a
// title (its value grossed up by the withheld taxes of its note and of the
// title itself). The SQL Server, Oracle and InterBase forms are kept as the
// texts those databases take; SQLite and PostgreSQL get forms of their own
// that give the same dates as InicioPeriodo.
#include <QString>

#include "platform/db/Connection.h"
#include "platform/os/DateTime.h"

// The last day of the budget period that holds the date (time dropped):
// 1 the Saturday of its week (weeks begin on Sunday); 2 the 10th, the 20th
// or the month's last day; 3 the 15th or the month's last day; 4 the month's
// last day; 5, 6, 7 the last day of its two-, three- or four-month block
// (blocks counted from January); 8 30 June or 31 December; 9 31 December;
// any other kind the date itself.
TDateTime FimPeriodoMeta(int tipo, TDateTime data);

// ", " followed by the SQL expression of the period start of `coluna`
// (kinds as FimPeriodoMeta; 0 and 10 the date without its time), in the
// text of Oracle or else SQL Server; on InterBase the column itself.
QString ExpressaoInicioPeriodo(int tipo, const QString& coluna, bool oracle, bool interbase);
// The same for the engine the program runs on; the expression gives a date.
QString ExpressaoInicioPeriodo(int tipo, const QString& coluna, db::Engine engine);

// The title value of the budget queries: VLRALIBERAR while VLRDESDOB is 0.
QString ValorTituloSQL();
// The title's value grossed up by the withheld taxes (not summed), through
// MULT_IMPOST_RETIDO_CAB and MULT_IMPOST_RETIDO_FIN, the quotient being 0
// when the note's factor is 0 (a note of value 0).
QString ValorBrutoSQL();
