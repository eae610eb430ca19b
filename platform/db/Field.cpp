#include "platform/db/Field.h"

#include "platform/num/Decimal.h"

#include <cmath>

#include "platform/db/DataSet.h"
#include "platform/db/Errors.h"
#include "platform/os/Regional.h"
#include "platform/os/TextosConversao.h"

namespace db {

bool IsIntegerType(FieldType t) {
  return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt;
}
bool IsNumericType(FieldType t) {
  return IsIntegerType(t) || t == FieldType::Float || t == FieldType::BCD;
}
bool IsTextType(FieldType t) {
  return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::Memo;
}
bool IsDateTimeType(FieldType t) {
  return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

bool TextMeansTrue(const QString& text) {
  const QString s = text.trimmed().toUpper();
  return s == QLatin1String("TRUE") || s == QLatin1String("T") || s == QLatin1String("S") ||
         s == QLatin1String("1") || s == QLatin1String("Y") || s == QLatin1String("V");
}

FieldType FieldTypeOfValue(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Float;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QTime: return FieldType::Time;
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::QByteArray: return FieldType::Blob;
    default: return FieldType::String;
  }
}

Field::Field(DataSet* owner, QString name, FieldType type, int size, FieldKind kind)
    : owner_(owner), name_(std::move(name)), type_(type), size_(size), kind_(kind) {}

int Field::Index() const { return index_; }

void Field::ChangeDataType(FieldType type) {
  if (owner_->Active())
    throw EDatabaseError(QStringLiteral("%1: O tipo do campo '%2' só muda com o conjunto de dados fechado.").arg(owner_->Name(), name_));
  type_ = type;
}

QVariant Field::Value() const { return owner_->CurrentValue(index_); }
bool Field::IsNull() const {
  QVariant v = Value();
  return !v.isValid() || v.isNull();
}
void Field::Clear() { owner_->StoreValue(*this, QVariant()); }
void Field::SetValue(const QVariant& v) { owner_->StoreValue(*this, Coerce(v)); }

namespace {

TDateTime VariantToDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime: return os::FromQDateTime(v.toDateTime());
    case QMetaType::QDate: return os::FromQDate(v.toDate());
    case QMetaType::QTime: return os::FromQTime(v.toTime());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toDouble();
    case QMetaType::QString: {
      const QString s = v.toString().trimmed();
      if (s.isEmpty()) return 0;
      // Values stored by the database come in ISO form; typed ones in the
      // regional form.
      const QDateTime iso = os::ParseIsoDateTime(s);
      if (iso.isValid()) return os::FromQDateTime(iso);
      QDate d = QDate::fromString(s, Qt::ISODate);
      if (d.isValid()) return os::FromQDate(d);
      return os::StrToDateTime(s);
    }
    default: return v.toDouble();
  }
}

}  // namespace

QVariant Field::CoerceNumber(const QVariant& v) const {
  if (v.typeId() == QMetaType::Double) return v;
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return QVariant();
    double d = 0;
    if (os::TryStrToFloat(s, d)) return QVariant(d);
    // Database drivers hand decimals over as texts with a point.
    bool ok = false;
    d = s.toDouble(&ok);
    if (ok) return QVariant(d);
    return QVariant(os::StrToFloat(s));  // raises the conversion error
  }
  bool ok = false;
  double d = v.toDouble(&ok);
  if (!ok) throw EConvertError(os::TextoNumeroInvalido(v.toString()));
  return QVariant(d);
}

QVariant Field::Coerce(const QVariant& v) const {
  if (!v.isValid() || v.isNull()) return QVariant();
  // Values already of the kind the field keeps pass as they are.
  const int t = v.typeId();
  if (type_ == FieldType::BCD && Scale > 0 && Scale < num::Decimal::kCasas) {
    // A DECIMAL(p,s) column keeps s places, rounded as the server rounds
    // (halves away from zero): both engines store the same cents.
    // The value is rounded once, from the digits its source wrote: a text
    // as typed (regional separator, or the point drivers use), a double
    // from the shortest text that reads back to it, never through a double
    // first taken to nine places (1.0049999999 stays below the half).
    if (t == QMetaType::QString) {
      const QString s = v.toString();
      std::optional<num::Decimal> exato = num::Decimal::DeTextoArredondado(s, os::Regional().DecimalSeparator, Scale);
      if (!exato) exato = num::Decimal::DeTextoArredondado(s, QLatin1Char('.'), Scale);
      if (exato) return QVariant(exato->Valor());
    }
    QVariant d = t == QMetaType::Double ? v : CoerceNumber(v);
    if (d.isNull()) return d;
    if (const std::optional<num::Decimal> r = num::Decimal::DeDoubleArredondado(d.toDouble(), Scale)) return QVariant(r->Valor());
    return QVariant(num::Decimal::De(d.toDouble()).ArredondaLonge(Scale).Valor());
  }
  if ((t == QMetaType::LongLong && IsIntegerType(type_)) ||
      (t == QMetaType::Double && (type_ == FieldType::Float || type_ == FieldType::BCD)))
    return v;
  switch (type_) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo: {
      QString s;
      if (v.typeId() == QMetaType::Double) s = os::FloatToStr(v.toDouble());
      else if (v.typeId() == QMetaType::QDateTime) s = os::DateTimeToStr(os::FromQDateTime(v.toDateTime()));
      else if (v.typeId() == QMetaType::QDate) s = os::DateToStr(os::FromQDate(v.toDate()));
      else s = v.toString();
      if (s.isNull()) s = QLatin1String("");  // an empty text is a value, not a null
      if (size_ > 0 && type_ != FieldType::Memo && s.size() > size_) s.truncate(size_);
      return s;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
      if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return QVariant();
        return QVariant(static_cast<qlonglong>(os::StrToInt(s)));
      }
      if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QVariant(static_cast<qlonglong>(std::llround(v.toDouble())));
      if (v.typeId() == QMetaType::Bool) return QVariant(static_cast<qlonglong>(v.toBool() ? 1 : 0));
      bool ok = false;
      qlonglong n = v.toLongLong(&ok);
      if (!ok) throw EConvertError(os::TextoInteiroInvalido(v.toString()));
      return QVariant(n);
    }
    case FieldType::Float:
    case FieldType::BCD:
      return CoerceNumber(v);
    case FieldType::Boolean: {
      if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.trimmed().isEmpty()) return QVariant();
        return QVariant(TextMeansTrue(s));
      }
      return QVariant(v.toBool());
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
      TDateTime d = VariantToDateTime(v);
      if (type_ == FieldType::Date) d = std::floor(d);
      if (type_ == FieldType::Time) d = d - std::floor(d);
      return QVariant(os::ToQDateTime(d));
    }
    case FieldType::Blob: return QVariant(v.toByteArray());
    case FieldType::Unknown: return v;
  }
  return v;
}

QString Field::AsString() const { return TextOf(Value()); }

QString Field::TextOf(const QVariant& v) const {
  if (!v.isValid() || v.isNull()) return QString();
  switch (type_) {
    case FieldType::Float:
    case FieldType::BCD: return os::FloatToStr(v.toDouble());
    case FieldType::Date: return os::DateToStr(VariantToDateTime(v));
    case FieldType::Time: return os::TimeToStr(VariantToDateTime(v));
    case FieldType::DateTime: return os::DateTimeToStr(VariantToDateTime(v));
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
      if (v.typeId() == QMetaType::Double) return os::FloatToStr(v.toDouble());
      return v.toString();
  }
}

qint64 Field::AsInteger() const {
  QVariant v = Value();
  if (!v.isValid() || v.isNull()) return 0;
  if (v.typeId() == QMetaType::Double) return std::llround(v.toDouble());
  if (v.typeId() == QMetaType::QString) return os::StrToInt(v.toString());
  return v.toLongLong();
}

double Field::AsFloat() const {
  QVariant v = Value();
  if (!v.isValid() || v.isNull()) return 0;
  if (v.typeId() == QMetaType::QString) return os::StrToFloat(v.toString());
  if (v.typeId() == QMetaType::QDateTime) return os::FromQDateTime(v.toDateTime());
  return v.toDouble();
}

num::Decimal Field::AsDecimal() const {
  const QVariant v = Value();
  if (!v.isValid() || v.isNull()) return {};
  const int t = v.typeId();
  if (t == QMetaType::LongLong || t == QMetaType::Int) return num::Decimal::Inteiro(v.toLongLong());
  if (t == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return {};
    std::optional<num::Decimal> d = num::Decimal::DeTextoSimples(s, os::Regional().DecimalSeparator);
    if (!d) d = num::Decimal::DeTexto(s);
    if (!d) d = num::Decimal::DeTextoRegional(s);
    if (d) return *d;
    return num::Decimal::De(os::StrToFloat(s));  // raises the conversion error
  }
  const double d = AsFloat();
  const int casas = IsNumericType(type_) && Scale > 0 && Scale < num::Decimal::kCasas ? Scale : num::Decimal::kCasas;
  if (const std::optional<num::Decimal> r = num::Decimal::DeDoubleArredondado(d, casas)) return *r;
  return num::Decimal::De(d);
}

TDateTime Field::AsDateTime() const {
  QVariant v = Value();
  if (!v.isValid() || v.isNull()) return 0;
  return VariantToDateTime(v);
}

bool Field::AsBoolean() const {
  QVariant v = Value();
  if (!v.isValid() || v.isNull()) return false;
  if (v.typeId() == QMetaType::QString) return TextMeansTrue(v.toString());
  return v.toBool();
}

void Field::SetAsString(const QString& v) {
  if (v.isEmpty() && !IsTextType(type_)) {
    Clear();
    return;
  }
  SetValue(QVariant(v));
}
void Field::SetAsInteger(qint64 v) { SetValue(QVariant(static_cast<qlonglong>(v))); }
void Field::SetAsFloat(double v) { SetValue(QVariant(v)); }
void Field::SetAsDecimal(const num::Decimal& v) {
  if (type_ == FieldType::BCD && Scale > 0 && Scale < num::Decimal::kCasas) {
    SetValue(QVariant(v.ArredondaLonge(Scale).Valor()));
    return;
  }
  SetValue(QVariant(v.Valor()));
}
void Field::SetAsDateTime(TDateTime v) { SetValue(QVariant(os::ToQDateTime(v))); }
void Field::SetAsBoolean(bool v) { SetValue(QVariant(v)); }

QString Field::Text() const {
  if (OnGetText) {
    QString t = AsString();
    OnGetText(*this, t, false);
    return t;
  }
  return AsString();
}

QString Field::DisplayText() const {
  if (Secreto) return IsNull() ? QString() : QStringLiteral("*****");
  if (OnGetText) {
    QString t = AsString();
    OnGetText(*this, t, true);
    return t;
  }
  if (!DisplayFormat.isEmpty() && !IsNull()) {
    if (IsNumericType(type_)) return os::FormatFloat(DisplayFormat, AsFloat());
    if (IsDateTimeType(type_)) return os::FormatDateTime(DisplayFormat, AsDateTime());
  }
  return AsString();
}

void Field::SetText(const QString& text) {
  // An amount typed by a person: grouped by thousands or with a decimal
  // point, it is read as the number it is; what reads as no one number is
  // refused rather than guessed.
  QString t = text;
  if (type_ == FieldType::Float || type_ == FieldType::BCD) {
    const std::optional<QString> lido = os::NumeroDigitado(text);
    if (!lido) throw EConvertError(os::TextoNumeroInvalido(text.trimmed()));
    t = *lido;
  }
  if (OnSetText) {
    OnSetText(*this, t);
    return;
  }
  SetAsString(t);
}

}  // namespace db
