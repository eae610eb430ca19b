#pragma once
// Calendar arithmetic for finance, fiscal and contract code: leap years,
// days of a month, first and last day of a month, months added or taken
// away, months between two periods, the check of a date interval typed in two
// date edits; and two helpers for hierarchical codes typed through masks.
//
// The second group repeats some routines under the other names callers use;
// each copy behaves exactly as its original.
#include <QString>

#include "platform/os/DateTime.h"

// Divisible by 4, and not by 100 unless by 400.
bool EhAnoBissexto(int ano);
// Days of the month (1 to 12) in that year; 0 for a month outside 1 to 12.
int DiasNoMes(int ano, int mes);
// Day 1 / the last day of the date's month (time of day dropped).
TDateTime PrimeiroDiaMes(TDateTime data);
TDateTime UltimoDiaMes(TDateTime data);
// The first day of the month `meses` - 1 months after the date's month
// (1: the date's own month); 0 when the date or the count is not positive.
// The months of a credit taken in monthly parts from the month of entry.
TDateTime PrimeiroDiaAposMeses(int meses, TDateTime data);
// What an empty date edit shows: the short-date text with every character
// but the date separator blanked ("  /  /    " for dd/mm/yyyy).
QString DataVazia();
// True when the final date is empty or not before the initial one; an empty
// initial date always passes; a text that is no date gives false.
bool ValidaPeriodo(const QString& dataInicial, const QString& dataFinal);
// The date `meses` months later / earlier, on the same day or the last day of
// the month when that day does not exist; the time of day is dropped. A
// negative count moves the other way; EConvertError past the years 1 to 9999.
TDateTime IncMes(TDateTime data, int meses);
TDateTime DecMes(TDateTime data, int meses);
// Months from the first period to the last, both included; 0 when either is
// not positive or the last one precedes the first. Both months come first.
int MesesEntre(int mesInicial, int mesFinal, int anoInicial, int anoFinal);

// Copies under the other names.
int DiaDoMes(TDateTime data);
QString SubstituiCaractere(const QString& texto, QChar antigo, QChar novo);
bool EhBissexto(int ano);
TDateTime InicioDoMes(TDateTime data);
int QtdDiasMes(int ano, int mes);
TDateTime FimDoMes(TDateTime data);

// A masked hierarchical code without its empty trailing levels: the text up
// to the first "." followed by a blank ("1.01.002. .  " gives "1.01.002").
QString CortaNiveisVazios(const QString& codigo);
// The input places ("9" and "a") of a code mask.
int ContaPosicoesMascara(const QString& mascara);
