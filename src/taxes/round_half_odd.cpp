/*
 * Delegates to the decimal-text rounding with the to-odd tie rule.
 */
#include "taxes/round_half_odd.h"

#include "core/decimal_rounding.h"

namespace zel {

double RoundHalfOdd(double value, int decimals) {
  return RoundOnDecimalText(value, decimals, HalfRule::ToOdd);
}

}  // namespace zel
