#include "taxes/round_half_odd.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/formats.h"

namespace zel {

double RoundHalfOdd(double value, int decimals) {
  if (!std::isfinite(value) || value == 0) return value;
  const DecimalDigits d = DecimalDigits::of(value);
  const int keep = d.exponent + decimals;  // digits left of the cut
  const int n = static_cast<int>(d.digits.size());
  if (keep >= n) return value;  // nothing beyond the cut
  if (keep < 0) return 0;       // below half a unit of the last place
  std::string kept = d.digits.substr(0, static_cast<size_t>(keep));
  const char next = d.digits[static_cast<size_t>(keep)];
  bool up = next > '5';
  if (next == '5') {
    // The digits carry no trailing zeros: more digits after the 5 mean more than a half.
    const bool exact_half = keep + 1 == n;
    const char last = kept.empty() ? '0' : kept.back();
    up = !exact_half || (last - '0') % 2 == 0;
  }
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[static_cast<size_t>(i)];
    }
  }
  if (kept.empty()) return 0;
  // kept × 10^-decimals, parsed from decimal text so the answer is the nearest double.
  const std::string text = (d.negative ? "-" : "") + kept + "e" + std::to_string(-decimals);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace zel
