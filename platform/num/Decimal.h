#pragma once
// The one decimal type for amounts: a whole number of billionths in 128 bits,
// so that sums, products and roundings of money and rates are exact decimals
// (binary floating point puts 2.675 a hair below the half and rounds it to
// 2.67, and adds 0.1 ten thousand times to 1000.0000000001588).
//
// A double enters only at the edge (a typed value, a value read from an old
// field), taken to the nearest billionth; inside, every step is exact or
// rounded to the nearest billionth, halves away from zero.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace num {

class Decimal {
 public:
  static constexpr int kCasas = 9;
  static constexpr qint64 kEscala = 1000000000;

  constexpr Decimal() = default;
  // A whole number.
  static Decimal Inteiro(qint64 v) { return Unidades(static_cast<__int128>(v) * kEscala); }
  // A count of 10^-casas units (0 <= casas <= 9): 12345 at 4 places is 1.2345.
  static Decimal DeUnidades(qint64 unidades, int casas);
  // The nearest billionth of a double (the edge between fields and
  // computations); NaN and infinities give zero.
  static Decimal De(double v);
  // A decimal text with a point ("-1234.5", "0.125", "1e3" refused); empty
  // when it is not one or holds more than nine decimals that are not zeros.
  static std::optional<Decimal> DeTexto(const QString& texto);
  // A number as a person types it ("1.234,56", "1234,56", "1234.56": see
  // os::NumeroDigitado); empty when it is not one number.
  static std::optional<Decimal> DeTextoRegional(const QString& texto);
  // A number in the plain form that os::TryStrToFloat reads, without its
  // exponent: blanks (spaces) around, an optional sign, digits with the
  // given decimal separator and no thousands marks ("-1234,5", ",25", "7,").
  // Empty when the text is not of that form, when its whole part passes
  // 10^28, or when it holds more than nine places that are not zeros.
  static std::optional<Decimal> DeTextoSimples(QStringView texto, QChar separador);
  // The same plain form with any number of places, rounded once to `casas`
  // places (0 to 9), halves away from zero, from the digits as written: how
  // a typed amount goes into a DECIMAL(p,s) column. Empty when the text is
  // not of that form or its whole part passes 10^28.
  static std::optional<Decimal> DeTextoArredondado(QStringView texto, QChar separador, int casas);
  // A double rounded once to `casas` places from the shortest text that
  // reads back to it; empty for NaN, infinities and whole parts past 10^28.
  static std::optional<Decimal> DeDoubleArredondado(double v, int casas);

  // The nearest double.
  double Valor() const;
  // The value as a count of 10^-casas units, rounded as the system rounds
  // (Arredonda) first: the four-place currency of stored values.
  qint64 EmUnidades(int casas) const;
  // Dot format: "1234.5" (casas < 0: no trailing zeros; else exactly casas
  // places, the value rounded as Arredonda rounds).
  QString Texto(int casas = -1) const;
  // The regional format of the settings (decimal separator, thousands
  // marks when `milhar`), exactly `casas` places.
  QString TextoRegional(int casas, bool milhar = true) const;

  // ---- rounding -------------------------------------------------------------
  // The system's rounding (the routine library's Arredonda): halves upwards,
  // so a positive half goes away from zero and a negative half towards it.
  // casas may be negative (tens, hundreds).
  Decimal Arredonda(int casas) const { return Arredondado(casas, Meio::ParaCima); }
  // Halves away from zero on both sides (how the database rounds a value
  // into a DECIMAL(p,s) column).
  Decimal ArredondaLonge(int casas) const { return Arredondado(casas, Meio::LongeDoZero); }
  // Halves to the even neighbour.
  Decimal ArredondaPar(int casas) const { return Arredondado(casas, Meio::Par); }
  // Cut (not rounded) to `casas` places (0 to 9); the value times the power
  // of ten is first taken to five decimals, so 2.9999999 at 0 places is 3.
  Decimal Trunca(int casas) const;

  // ---- arithmetic (exact, or to the nearest billionth) ------------------------
  // this x taxa / 100.
  Decimal Percentual(Decimal taxa) const { return Divide(u_ * taxa.u_, static_cast<__int128>(kEscala) * 100); }
  // this / taxa x 100 (zero for a zero rate).
  Decimal BaseDe(Decimal taxa) const {
    if (taxa.u_ == 0) return {};
    return Divide(u_ * 100 * kEscala, taxa.u_);
  }
  Decimal Vezes(Decimal o) const { return Divide(u_ * o.u_, kEscala); }
  // this / o (zero for a zero divisor, as the callers guard it).
  Decimal Dividido(Decimal o) const {
    if (o.u_ == 0) return {};
    return Divide(u_ * kEscala, o.u_);
  }
  Decimal Abs() const { return Unidades(u_ < 0 ? -u_ : u_); }
  int Sinal() const { return u_ > 0 ? 1 : u_ < 0 ? -1 : 0; }
  bool Zero() const { return u_ == 0; }

  Decimal operator+(Decimal o) const { return Unidades(u_ + o.u_); }
  Decimal operator-(Decimal o) const { return Unidades(u_ - o.u_); }
  Decimal operator*(Decimal o) const { return Vezes(o); }
  Decimal operator/(Decimal o) const { return Dividido(o); }
  Decimal& operator+=(Decimal o) {
    u_ += o.u_;
    return *this;
  }
  Decimal& operator-=(Decimal o) {
    u_ -= o.u_;
    return *this;
  }
  Decimal operator-() const { return Unidades(-u_); }
  bool operator<(Decimal o) const { return u_ < o.u_; }
  bool operator<=(Decimal o) const { return u_ <= o.u_; }
  bool operator>(Decimal o) const { return u_ > o.u_; }
  bool operator>=(Decimal o) const { return u_ >= o.u_; }
  bool operator==(Decimal o) const { return u_ == o.u_; }
  bool operator!=(Decimal o) const { return u_ != o.u_; }

 private:
  enum class Meio { ParaCima, LongeDoZero, Par };
  static std::optional<Decimal> Le(const QString& texto, QChar separador, QChar milhar);
  static std::optional<Decimal> LeSimples(QStringView texto, QChar separador, int arredonda);
  static Decimal Unidades(__int128 u) {
    Decimal d;
    d.u_ = u;
    return d;
  }
  Decimal Arredondado(int casas, Meio meio) const;
  // n / m to the nearest unit, halves away from zero.
  static Decimal Divide(__int128 n, __int128 m) {
    if (m < 0) {
      n = -n;
      m = -m;
    }
    __int128 q = n / m;
    const __int128 r = n % m;
    if (2 * (r < 0 ? -r : r) >= m) q += (n < 0 ? -1 : 1);
    return Unidades(q);
  }
  __int128 u_ = 0;
};

inline Decimal Dec(double v) { return Decimal::De(v); }

// ---- the currency of stored values ------------------------------------------------
// A whole number of ten-thousandths (four places), as values of the currency
// type are kept between the steps that round or store them. A value enters
// it rounded to four places, halves away from zero.
inline qint64 ParaMoeda(Decimal v) { return v.ArredondaLonge(4).EmUnidades(4); }
inline qint64 ParaMoeda(double v) { return ParaMoeda(Decimal::De(v)); }
inline Decimal DecimalDeMoeda(qint64 m) { return Decimal::DeUnidades(m, 4); }
inline double DeMoeda(qint64 m) { return DecimalDeMoeda(m).Valor(); }

}  // namespace num
