#pragma once
// Conversions that both workbook readers (platform/xls and platform/xlsread) and the
// import read their cells with, kept in one place.
#include <QString>
#include <QVariant>

#include "platform/xls/XLSVariant.h"

namespace xls {

// The number of an RK value: bit 1 set, the value shifted right by 2 as a
// signed integer; clear, the value with its two low bits cleared as the
// upper half of a double whose lower half is 0; bit 0 set, that divided by
// 100.
double DecodeRK(quint32 rk);

// Whether a cell value of this kind is a number (integers of every width,
// single, double and currency; dates and booleans are not).
bool IsNumberKind(quint16 kind);

// A value as the text a person reads and the import compares: nothing for
// null, numbers and dates in the regional form, booleans as "True" and
// "False", texts as they are.
QString ValueText(const QVariant& v);
// The same for a cell of a workbook, 8-bit texts read by its code page.
QString ValueText(const TXLSVariant& v, quint32 codePage);

}  // namespace xls
