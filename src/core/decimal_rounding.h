#pragma once

namespace zel {

// What an exact half does when a value is rounded on its 15-digit decimal text.
enum class HalfRule {
  AwayFromZero,  // decimal rounding (RoundDec, FormatFloat)
  ToEven,        // ABNT NBR 5891: the last kept digit ends even
  ToOdd,         // the last kept digit ends odd
};

// Rounds the value's decimal digits to `decimals` places: below a half keep, above a half round
// up (away from zero), an exact half by `rule`. The answer is parsed from the decimal text of the
// result, so it is the nearest double to the decimal answer.
double RoundOnDecimalText(double value, int decimals, HalfRule rule);

}  // namespace zel
