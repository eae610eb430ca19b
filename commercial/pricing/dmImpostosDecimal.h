#pragma once
// Tax amounts as whole billionths, so that sums, products and roundings of
// money and rates are exact decimals: binary floating point would put
// 2.675 a hair below the half and round it to 2.67.
#include <QtGlobal>
#include <cmath>

namespace impostos {

class TDecimal {
 public:
  static constexpr qint64 kEscala = 1000000000;

  TDecimal() = default;
  // The value at nine decimal places, the nearest billionth.
  static TDecimal De(double v) {
    TDecimal d;
    d.u_ = static_cast<__int128>(std::llround(static_cast<long double>(v) * kEscala));
    return d;
  }
  double Valor() const { return static_cast<double>(static_cast<long double>(u_) / kEscala); }

  // The system's rounding: halves away from zero for positive values, a
  // negative half towards zero.
  TDecimal Arredonda(int casas) const {
    __int128 passo = 1;
    for (int i = casas; i < 9; ++i) passo *= 10;
    __int128 q = u_ / passo;
    const __int128 r = u_ % passo;
    if (r > 0 && 2 * r >= passo) ++q;
    if (r < 0 && -2 * r > passo) --q;
    TDecimal d;
    d.u_ = q * passo;
    return d;
  }
  // Cut (not rounded) to `casas` places (0 to 9); the value times the power
  // of ten is first taken to five decimals, so 2.9999999 at 0 places is 3.
  TDecimal Trunca(int casas) const {
    __int128 escala = 1, passo = 1;
    for (int i = 0; i < casas; ++i) escala *= 10;
    for (int i = casas; i < 9; ++i) passo *= 10;
    // The scaled value in units of 1e-5, rounded half away from zero.
    const __int128 escalado = u_ * escala;
    const __int128 q = (escalado >= 0 ? escalado + 5000 : escalado - 5000) / 10000;
    TDecimal d;
    d.u_ = q / 100000 * passo;
    return d;
  }
  // this x taxa / 100, to the nearest billionth.
  TDecimal Percentual(TDecimal taxa) const { return Divide(u_ * taxa.u_, static_cast<__int128>(kEscala) * 100); }
  // this / taxa x 100, to the nearest billionth (0 for a zero rate).
  TDecimal BaseDe(TDecimal taxa) const {
    if (taxa.u_ == 0) return {};
    return Divide(u_ * 100 * kEscala, taxa.u_);
  }
  TDecimal Vezes(TDecimal o) const { return Divide(u_ * o.u_, kEscala); }

  TDecimal operator+(TDecimal o) const { return Unidades(u_ + o.u_); }
  TDecimal operator-(TDecimal o) const { return Unidades(u_ - o.u_); }
  TDecimal& operator+=(TDecimal o) { u_ += o.u_; return *this; }
  TDecimal& operator-=(TDecimal o) { u_ -= o.u_; return *this; }
  TDecimal operator-() const { return Unidades(-u_); }
  bool operator<(TDecimal o) const { return u_ < o.u_; }
  bool operator<=(TDecimal o) const { return u_ <= o.u_; }
  bool operator>(TDecimal o) const { return u_ > o.u_; }
  bool operator>=(TDecimal o) const { return u_ >= o.u_; }
  bool operator==(TDecimal o) const { return u_ == o.u_; }
  bool operator!=(TDecimal o) const { return u_ != o.u_; }
  bool Zero() const { return u_ == 0; }

 private:
  static TDecimal Unidades(__int128 u) {
    TDecimal d;
    d.u_ = u;
    return d;
  }
  // n / m to the nearest unit, halves away from zero.
  static TDecimal Divide(__int128 n, __int128 m) {
    if (m < 0) { n = -n; m = -m; }
    __int128 q = n / m;
    const __int128 r = n % m;
    if (2 * (r < 0 ? -r : r) >= m) q += (n < 0 ? -1 : 1);
    return Unidades(q);
  }
  __int128 u_ = 0;
};

inline TDecimal Dec(double v) { return TDecimal::De(v); }
// Rounded to `casas` places as the system rounds money.
inline double ArredondaDec(double v, int casas) { return TDecimal::De(v).Arredonda(casas).Valor(); }

}  // namespace impostos
