#pragma once
// Tax amounts in the decimal type of amounts (exact sums, products and
// roundings of money and rates).
#include "platform/num/Decimal.h"

namespace impostos {

using TDecimal = num::Decimal;
using num::Dec;
// Rounded to `casas` places as the system rounds money.
inline double ArredondaDec(double v, int casas) { return num::Decimal::De(v).Arredonda(casas).Valor(); }

}  // namespace impostos
