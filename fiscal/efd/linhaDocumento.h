#pragma once
// Reading the rows of the document queries of the digital fiscal book
// file: texts trimmed, whole numbers, amounts to four places, days.
#include <QDate>
#include <QDateTime>
#include <QVariantMap>

#include "base/conversoes.h"
#include "platform/num/Decimal.h"

namespace efd::linha {

inline QString T(const QVariantMap& l, const char* c) { return conv::Texto(l, c); }
inline qint64 I(const QVariantMap& l, const char* c) { return conv::Inteiro(l, c); }
inline num::Decimal V(const QVariantMap& l, const char* c) {
  return conv::Quantia4(l.value(QString::fromLatin1(c)));
}
inline QDate Dia(const QVariantMap& l, const char* c) { return conv::DiaDe(l.value(QString::fromLatin1(c))); }
inline bool Nulo(const QVariantMap& l, const char* c) { return conv::Nulo(l.value(QString::fromLatin1(c))); }
inline QString Ddmmyyyy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("ddMMyyyy")) : QString(); }
inline QString Zeros(qint64 n, int digitos) { return QString::number(n).rightJustified(digitos, QLatin1Char('0')); }
// The start of a day as a bound instant.
inline db::BoundValue Inicio(const QDate& d) { return conv::DataHora(QDateTime(d, QTime(0, 0))); }

}  // namespace efd::linha
