#pragma once
// The Portuguese names of the weekdays and months that printed texts use,
// one fixed table whatever the machine's language or the regional settings.
#include <QString>

#include "platform/os/DateTime.h"

// Weekday 1 (Sunday) to 7 (Saturday): "Domingo", "Segunda", ... "Sábado".
QString NomeDiaSemana(int dia);
// Month 1 to 12: "Janeiro" ... "Dezembro".
QString NomeMes(int mes);
// The names of a date's weekday and month.
QString NomeDiaSemanaData(TDateTime data);
QString NomeMesData(TDateTime data);
