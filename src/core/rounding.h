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

// The value as the decimal it stands for, on the same 15-digit text: a sum or difference of cents
// comes out as those cents, not as a binary neighbour (10.11 - 8.09 gives 2.02, where plain
// arithmetic gives 2.0199999999999996), so written amounts compare and sum as the cents they are.
// Nothing at or above the tenth decimal changes.
inline double ExactDecimal(double value) { return RoundDec(value, 10); }

// Rounding by the Brazilian ABNT NBR 5891 rule on the same decimal text: below 5 keep; above 5, or
// 5 followed by any non-zero digit, round up; 5 followed by nothing or zeros rounds up only when
// the last kept digit is odd (2.665 → 2.66, 2.675 → 2.68, 2.6651 → 2.67). Negatives mirror.
double RoundABNT(double value, int decimals);

// The widest code Ajusta pads to. The system's own codes are at most 10 characters (sale and
// cash-movement numbers), and every code and number column is at most 60 characters wide: a wider
// code could not be stored anywhere. A caller's width beyond it would only build a text as large
// as the caller asks (a width of 2^31 is a 2 GB text per call), so it is an error.
constexpr int kMaxCodeWidth = 60;

// A numeric code brought to `width` with leading zeros; a code at or over the width stays as it
// is. Callers compare these codes as text, so equal width is what they rely on. Throws Error for a
// width over kMaxCodeWidth.
std::string Ajusta(std::string_view code, int width);

inline Variant iif(bool condition, const Variant& a, const Variant& b) {
  return condition ? a : b;
}

}  // namespace zel
