/*
 * Unpacks compact RK numbers into doubles and turns values into display text. The two text
 * functions branch on the value's type, one for Qt variants and one for workbook cells, and share
 * the boolean wording and regional formatting so that equal values read alike.
 */
#include "platform/xls/XLSValues.h"

#include <QDate>
#include <QDateTime>

#include <cstring>

#include "platform/xls/XLSText.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace xls {

double DecodeRK(quint32 rk) {
  double value;
  if (rk & 0x02) {
    // The cast comes before the shift so that the sign is kept: 0xFFFFFFFE gives -1, and 0x192
    // gives 100.
    value = static_cast<double>(static_cast<qint32>(rk) >> 2);
  } else {
    // 0x3FF00000 becomes the upper half of 1.0; with bit 0 also set, the division below makes it
    // 0.01.
    const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  if (rk & 0x01) value /= 100;
  return value;
}

bool IsNumberKind(quint16 kind) {
  switch (kind) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

namespace {

QString BooleanText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

QString ValueText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QString();
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return os::FloatToStr(v.toDouble());
    case QMetaType::QDateTime: return os::DateTimeToStr(os::FromQDateTime(v.toDateTime()));
    case QMetaType::QDate: return os::DateToStr(os::FromQDate(v.toDate()));
    case QMetaType::Bool: return BooleanText(v.toBool());
    // Integers and texts take QVariant's own text form.
    default: return v.toString();
  }
}

QString ValueText(const TXLSVariant& v, quint32 codePage) {
  switch (v.Kind()) {
    case varEmpty:
    case varNull:
      return QString();
    case varOleStr:
    case varUString:
      return v.Wide();
    case varString:
      return AnsiToWide(v.Ansi(), codePage);
    case varBoolean:
      return BooleanText(v.AsBoolean());
    case varDate:
      return os::DateTimeToStr(v.AsDouble());
    default:
      // AsDouble has already unscaled currency, so a stored 12345 is formatted as 1.2345. A kind
      // code not listed above also lands here.
      return os::FloatToStr(v.AsDouble());
  }
}

}  // namespace xls
