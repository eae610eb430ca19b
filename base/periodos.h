#pragma once
// Periods that reports and goals group dates by, and the file-name helper
// that goes with their exports.
#include <QString>

#include "platform/os/DateTime.h"

// Kinds of period: 1 week (Sunday to Saturday), 2 ten days (1-10, 11-20,
// 21 to the month's end), 3 half month (1-15, 16 to the month's end),
// 4 month, 5 two months, 6 quarter, 7 four months, 8 half year, 9 year.
// The time of day is dropped; any other kind gives the date unchanged.
TDateTime InicioPeriodo(int tipo, TDateTime data);
TDateTime FimPeriodo(int tipo, TDateTime data);

// The file name with its extension replaced ("dados.txt", "log" gives
// "dados.log"); a name without extension gets one. Only the name after the
// last folder separator is searched for the extension's ".".
QString TrocaExtensao(const QString& arquivo, const QString& extensao);
