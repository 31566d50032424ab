#pragma once

#include <string>
#include <string_view>

#include "core/variant.h"

namespace zel {

// Money cut to cents, toward zero, on the value's 15-digit decimal text. A text whose third to
// sixth decimals are "9999" is taken as binary noise below the next cent (2.2999999999 → 2.30),
// while 2.2999 stays 2.29. Values below 0.001 in size are 0.
double Trunc2(double value);

// Decimal rounding half away from zero, decided on the 15-significant-digit decimal text so that
// binary noise never flips a result (1.005 → 1.01, 2.675 → 2.68).
double RoundDec(double value, int decimals);

// Rounding by the Brazilian ABNT NBR 5891 rule on the same decimal text: below 5 keep; above 5, or
// 5 followed by any non-zero digit, round up; 5 followed by nothing or zeros rounds up only when
// the last kept digit is odd (2.665 → 2.66, 2.675 → 2.68, 2.6651 → 2.67). Negatives mirror.
double RoundABNT(double value, int decimals);

// A numeric code brought to `width` with leading zeros; a code at or over the width stays as it
// is. Callers compare these codes as text, so equal width is what they rely on.
std::string Ajusta(std::string_view code, int width);

inline Variant iif(bool condition, const Variant& a, const Variant& b) {
  return condition ? a : b;
}

}  // namespace zel
