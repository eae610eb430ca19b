#pragma once
// The value of a cell: a tagged value whose kind codes are those of OLE
// Automation variants, plus the two 8-bit and Unicode text kinds of the
// run time the workbook files come from.
#include <QByteArray>
#include <QString>

namespace xls {

enum TVarKind : quint16 {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,  // 64-bit integer scaled by 10,000
  varDate = 7,      // days since 1899-12-30, fraction = time of day
  varOleStr = 8,    // UTF-16 text
  varBoolean = 11,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 256,   // 8-bit text in the workbook's code page
  varUString = 258,  // Unicode text
};

class TXLSVariant {
 public:
  TXLSVariant() = default;
  static TXLSVariant Null() { return TXLSVariant(varNull); }
  static TXLSVariant Integer(qint64 v, TVarKind kind = varInteger);
  static TXLSVariant Float(double v, TVarKind kind = varDouble);
  static TXLSVariant Double(double v) { return Float(v, varDouble); }
  static TXLSVariant DateTime(double v) { return Float(v, varDate); }
  static TXLSVariant Currency(qint64 scaled);  // value x 10,000
  static TXLSVariant Boolean(bool v);
  static TXLSVariant WideText(const QString& v, TVarKind kind = varOleStr);
  static TXLSVariant AnsiText(const QByteArray& v);
  // Any other kind code; its value is zero.
  static TXLSVariant OfKind(quint16 kind) { return TXLSVariant(kind); }

  quint16 Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == varEmpty; }
  bool IsNull() const { return kind_ == varNull; }
  // Numbers, currency, date-times and booleans as a double (true is -1).
  double AsDouble() const;
  bool AsBoolean() const { return integer_ != 0; }
  qint64 AsInteger() const { return integer_; }
  const QString& Wide() const { return wide_; }
  const QByteArray& Ansi() const { return ansi_; }

  bool operator==(const TXLSVariant& other) const;
  bool operator!=(const TXLSVariant& other) const { return !(*this == other); }

 private:
  explicit TXLSVariant(quint16 kind) : kind_(kind) {}
  quint16 kind_ = varEmpty;
  qint64 integer_ = 0;  // integers, currency (scaled), booleans
  double float_ = 0;    // single, double, date-time
  QString wide_;
  QByteArray ansi_;
};

inline TXLSVariant TXLSVariant::Integer(qint64 v, TVarKind kind) {
  TXLSVariant r(kind);
  r.integer_ = v;
  return r;
}
inline TXLSVariant TXLSVariant::Float(double v, TVarKind kind) {
  TXLSVariant r(kind);
  r.float_ = v;
  return r;
}
inline TXLSVariant TXLSVariant::Currency(qint64 scaled) { return Integer(scaled, varCurrency); }
inline TXLSVariant TXLSVariant::Boolean(bool v) { return Integer(v ? -1 : 0, varBoolean); }
inline TXLSVariant TXLSVariant::WideText(const QString& v, TVarKind kind) {
  TXLSVariant r(kind);
  r.wide_ = v;
  return r;
}
inline TXLSVariant TXLSVariant::AnsiText(const QByteArray& v) {
  TXLSVariant r(varString);
  r.ansi_ = v;
  return r;
}
inline double TXLSVariant::AsDouble() const {
  switch (kind_) {
    case varSingle:
    case varDouble:
    case varDate:
      return float_;
    case varCurrency:
      return static_cast<double>(integer_) / 10000.0;
    default:
      return static_cast<double>(integer_);
  }
}
inline bool TXLSVariant::operator==(const TXLSVariant& o) const {
  return kind_ == o.kind_ && integer_ == o.integer_ && float_ == o.float_ && wide_ == o.wide_ &&
         ansi_ == o.ansi_;
}

}  // namespace xls
