#include "core/rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/decimal_rounding.h"
#include "core/error.h"
#include "core/formats.h"

namespace zel {
double RoundOnDecimalText(double value, int decimals, HalfRule rule) {
  if (!std::isfinite(value) || value == 0) return value;
  // A double's digits lie between 10^308 and 10^-324 and it has at most 17 of them: beyond
  // 400 decimals either way every digit is kept or every digit dropped, and the cut position
  // below stays far from the ends of int whatever the caller asked.
  constexpr int kDecimalsBeyondEveryDigit = 400;
  decimals = std::clamp(decimals, -kDecimalsBeyondEveryDigit, kDecimalsBeyondEveryDigit);
  const DecimalDigits d = DecimalDigits::of(value);
  const int keep = d.exponent + decimals;  // digits left of the cut
  const int n = static_cast<int>(d.digits.size());
  if (keep >= n) {
    // Nothing beyond the cut: the value's own decimal, parsed back, so that binary noise below the
    // fifteenth digit goes (14.190000000000001 is 14.19).
    const std::string text =
        (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent - n);
    return std::strtod(text.c_str(), nullptr);
  }
  if (keep < 0) return 0;
  std::string kept = d.digits.substr(0, static_cast<size_t>(keep));
  const char next = d.digits[static_cast<size_t>(keep)];
  bool up = next > '5';
  if (next == '5') {
    // The digits carry no trailing zeros: more digits after the 5 mean more than a half.
    const bool exact_half = keep + 1 == n;
    const bool last_odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    switch (rule) {
      case HalfRule::AwayFromZero: up = true; break;
      case HalfRule::ToEven: up = !exact_half || last_odd; break;
      case HalfRule::ToOdd: up = !exact_half || !last_odd; break;
    }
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
  // kept * 10^-decimals, built as decimal text so the parse gives the nearest double.
  std::string text = (d.negative ? "-" : "") + kept + "e" + std::to_string(-decimals);
  return std::strtod(text.c_str(), nullptr);
}

double RoundDec(double value, int decimals) {
  return RoundOnDecimalText(value, decimals, HalfRule::AwayFromZero);
}

double RoundABNT(double value, int decimals) { return RoundOnDecimalText(value, decimals, HalfRule::ToEven); }

namespace {

// A number FloatToStr wrote (sign, digits, the decimal separator, an exponent) read back, as
// StrToFloat reads it: from_chars and strtod both give the nearest double to the decimal.
double read_float_text(std::string_view text) {
  char buf[40];
  if (text.size() >= sizeof buf) return StrToFloat(text);
  const char separator = format_settings().decimal_separator;
  for (size_t i = 0; i < text.size(); ++i) buf[i] = text[i] == separator ? '.' : text[i];
  double value = 0;
  const std::from_chars_result r = std::from_chars(buf, buf + text.size(), value);
  if (r.ec != std::errc() || r.ptr != buf + text.size()) return StrToFloat(text);
  return value;
}

}  // namespace

double Trunc2(double value) {
  if (std::fabs(value) < 0.001) return 0;
  const std::string text = FloatToStr(value);
  const size_t sep = text.find(format_settings().decimal_separator);
  if (sep == std::string::npos) return read_float_text(text);
  // Values of 1E15 and over print in scientific form; they carry no cents to cut.
  if (text.find('E') != std::string::npos) return value;
  const size_t kept_len = std::min(text.size(), sep + 3);
  const std::string_view kept = std::string_view(text).substr(0, kept_len);
  const std::string_view following = std::string_view(text).substr(kept_len, 4);
  if (following != "9999") return read_float_text(kept);
  // Step the kept cents by one in decimal, so the answer is the exact decimal (0.13, never
  // 0.12999999999999998 from adding 0.01 in binary).
  std::string digits = text.substr(text[0] == '-' ? 1 : 0, sep - (text[0] == '-' ? 1 : 0));
  std::string cents = text.substr(sep + 1, kept_len - sep - 1);
  if (cents.size() < 2) cents += '0';
  long long scaled = std::atoll((digits + cents).c_str()) + 1;
  const std::string out = (text[0] == '-' ? "-" : "") + std::to_string(scaled) + "e-2";
  return std::strtod(out.c_str(), nullptr);
}

std::string Ajusta(std::string_view code, int width) {
  if (width > kMaxCodeWidth) {
    throw Error("Ajusta: a width of " + std::to_string(width) + " is wider than any code (at most " +
                std::to_string(kMaxCodeWidth) + " characters)");
  }
  std::string s(code);
  if (static_cast<int>(s.size()) >= width) return s;
  return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

}  // namespace zel
