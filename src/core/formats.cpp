/*
 * Converts numbers and date-times to and from text under one process-wide FormatSettings. Every
 * decimal decision for floats starts from DecimalDigits::of, the 15 significant digits of the
 * value. FloatToStr lays those digits out, and FormatFloat rounds them to a pattern's decimals
 * through scaled_rounded. Parsing accepts either ',' or '.' as the decimal mark, and a fixed list
 * of day-first and ISO date forms.
 */
#include "core/formats.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/error.h"

namespace zel {

// One mutable instance is shared by every conversion. ScopedDecimalSeparator changes it for the
// whole process, not only for the current thread.
FormatSettings& format_settings() {
  static FormatSettings settings;
  return settings;
}

ScopedDecimalSeparator::ScopedDecimalSeparator(char separator)
    : previous_(format_settings().decimal_separator) {
  format_settings().decimal_separator = separator;
}

ScopedDecimalSeparator::~ScopedDecimalSeparator() {
  format_settings().decimal_separator = previous_;
}

// Zero, NaN and infinities all yield digits "0" with exponent 0.
DecimalDigits DecimalDigits::of(double value) {
  DecimalDigits d;
  if (value == 0 || !std::isfinite(value)) {
    d.digits = "0";
    return d;
  }
  // The exact value rounded to 15 significant digits, as printf's "%.14e" gives it
  // (d.dddddddddddddde±XX); to_chars with a precision is specified to write the same text.
  char buf[40];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  char digits[16];
  size_t n = 0;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exponent = 0;
  // Skips a '+' in the exponent. from_chars reads a '-' itself.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);
  // Turns d.ddd×10^e into 0.dddd×10^(e+1). For example, 150 prints as "1.50000000000000e+02" and
  // becomes digits "15" with exponent 3.
  d.exponent = exponent + 1;
  while (n > 1 && digits[n - 1] == '0') --n;
  d.digits.assign(digits, n);
  return d;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  const DecimalDigits d = DecimalDigits::of(value);
  if (d.digits == "0") return "0";
  const char sep = format_settings().decimal_separator;
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // For example, 1e-5 has digits "1" and exponent -4, which gives "1E-5". 0.001 has exponent -2
  // and stays positional as "0,001".
  if (d.exponent > 15 || d.exponent < -3) {
    out += d.digits[0];
    if (n > 1) {
      out += sep;
      out += d.digits.substr(1);
    }
    out += 'E';
    out += std::to_string(d.exponent - 1);
    return out;
  }
  // For example, 0.05 has digits "5" and exponent -1, which gives "0," + "0" + "5" = "0,05".
  if (d.exponent <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-d.exponent), '0');
    out += d.digits;
    return out;
  }
  // For example, 1500 has digits "15" and exponent 4, so two zeros are appended. 12.5 falls
  // through to the split and gives "12,5".
  if (n <= d.exponent) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent - n), '0');
    return out;
  }
  out += d.digits.substr(0, static_cast<size_t>(d.exponent));
  out += sep;
  out += d.digits.substr(static_cast<size_t>(d.exponent));
  return out;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  size_t marks = 0;
  // Commas become dots for strtod. Any character that cannot appear in a plain or exponent number
  // rejects the text at once.
  for (char& c : s) {
    if (c == ',' || c == '.') {
      c = '.';
      ++marks;
    } else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')) {
      return false;
    }
  }
  if (marks > 1) return false;
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // The whole trimmed text must be consumed. Overflow, underflow and non-finite results all fail,
  // and `value` stays unchanged on any failure.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(d)) return false;
  value = d;
  return true;
}

double StrToFloat(std::string_view text) {
  double d = 0;
  if (!TryStrToFloat(text, d)) {
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return d;
}

bool TryStrToInt(std::string_view text, int64_t& value) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // A sign is accepted, but trailing characters or a value beyond long long fail, leaving `value`
  // unchanged.
  if (end != s.c_str() + s.size() || errno == ERANGE) return false;
  value = v;
  return true;
}

int64_t StrToInt(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt(text, v)) {
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
  }
  return v;
}

namespace {

// Rounds |value|'s decimal digits half away from zero to `decimals` places and returns the digits
// of the result as an integer text scaled by 10^decimals (no sign).
std::string scaled_rounded(const DecimalDigits& d, int decimals) {
  // Digits kept: those left of the cut at `decimals` places after the point.
  const int keep = d.exponent + decimals;
  // When keep is negative, the value lies below a tenth of the last kept place, so it rounds to
  // zero.
  if (d.digits == "0" || keep < 0) return "0";
  std::string kept = d.digits.substr(0, static_cast<size_t>(std::min<int>(keep, d.digits.size())));
  // Pads with zeros when the value has fewer significant digits than the places kept, for example
  // 150 to 2 decimals gives "15000".
  if (static_cast<int>(kept.size()) < keep) kept.append(static_cast<size_t>(keep) - kept.size(), '0');
  // Only the first dropped digit decides. Since the digits are already the 15-digit text, a '5'
  // there is at least a half and rounds away from zero. For example, 0.005 to 2 places has keep 0
  // and rounds up to "1", which is 0.01.
  const bool up = keep < static_cast<int>(d.digits.size()) && d.digits[static_cast<size_t>(keep)] >= '5';
  if (kept.empty()) kept = "0";
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i < 0) kept.insert(kept.begin(), '1');
    else ++kept[static_cast<size_t>(i)];
  }
  return kept;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value) {
  // Only the first section of a pattern is used by the system.
  std::string_view p = pattern.substr(0, pattern.find(';'));
  const size_t point = p.find('.');
  std::string_view int_part = p.substr(0, point);
  std::string_view frac_part = point == std::string_view::npos ? "" : p.substr(point + 1);
  int min_int = 0;
  // Only '0' in the integer part forces digits; '#' there adds nothing.
  for (char c : int_part) min_int += c == '0';
  int max_dec = 0, min_dec = 0;
  for (char c : frac_part) {
    if (c == '0' || c == '#') ++max_dec;
    // min_dec ends at the position of the last '0' in the fraction. So "###0.000" gives 3 and 3,
    // while "0.##" gives max_dec 2 and min_dec 0.
    if (c == '0') min_dec = max_dec;
  }
  const DecimalDigits d = DecimalDigits::of(value);
  // For example, 2.345 with "0.00" has digits "2345" and exponent 1, so keep is 3, "234" rounds to
  // "235", and the output is "2,35". The binary value's 2.34499… never matters.
  std::string scaled = scaled_rounded(d, max_dec);
  // Split the scaled integer into integer and fraction digits.
  if (static_cast<int>(scaled.size()) < max_dec + 1) {
    scaled.insert(0, static_cast<size_t>(max_dec + 1) - scaled.size(), '0');
  }
  std::string ip = scaled.substr(0, scaled.size() - static_cast<size_t>(max_dec));
  std::string fp = scaled.substr(scaled.size() - static_cast<size_t>(max_dec));
  while (static_cast<int>(fp.size()) > min_dec && !fp.empty() && fp.back() == '0') fp.pop_back();
  size_t lead = 0;
  while (lead + 1 < ip.size() && ip[lead] == '0') ++lead;
  ip = ip.substr(lead);
  // A pattern without an integer '0' drops a lone zero, so ".##" formats 0.5 as ",5".
  if (ip == "0" && min_int == 0 && !fp.empty()) ip.clear();
  while (static_cast<int>(ip.size()) < min_int) ip.insert(ip.begin(), '0');
  // A negative value that rounds to all zeros is printed without a sign, so -0.004 with "0.00"
  // gives "0,00".
  const bool zero = std::all_of(ip.begin(), ip.end(), [](char c) { return c == '0'; }) &&
                    std::all_of(fp.begin(), fp.end(), [](char c) { return c == '0'; });
  std::string out = d.negative && !zero ? "-" : "";
  out += ip;
  if (!fp.empty()) {
    out += format_settings().decimal_separator;
    out += fp;
  }
  // A pattern that yields no digits at all, such as "#" with 0, still prints "0".
  if (out.empty() || out == "-") out += "0";
  return out;
}

namespace {

// printf's "%0*d": at least `width` digits, zeros in front, a minus sign before them.
std::string zero_padded(int value, int width) {
  char digits[16];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  const bool negative = value < 0;
  // Counts the digits only, without the minus sign, so the padding width includes the sign as
  // printf does.
  const int written = static_cast<int>(r.ptr - digits) - (negative ? 1 : 0);
  std::string out;
  if (negative) out += '-';
  if (written < width - (negative ? 1 : 0)) {
    out.append(static_cast<size_t>(width - (negative ? 1 : 0) - written), '0');
  }
  out.append(digits + (negative ? 1 : 0), r.ptr);
  return out;
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, DateTime value) {
  const DateTime::Parts t = value.decode();
  const FormatSettings& fs = format_settings();
  auto two = [](int v) { return zero_padded(v, 2); };
  std::string out;
  bool after_hour = false;
  size_t i = 0;
  // Tokens match regardless of case. A token that would run past the end of the pattern does not
  // match.
  auto token = [&](std::string_view tok) {
    if (i + tok.size() > pattern.size()) return false;
    return SameText(pattern.substr(i, tok.size()), tok);
  };
  while (i < pattern.size()) {
    const char c = pattern[i];
    // An unterminated quote copies the rest of the pattern literally.
    if (c == '"' || c == '\'') {
      const size_t end = pattern.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? pattern.size() : end;
      out.append(pattern.substr(i + 1, stop - i - 1));
      i = stop + 1;
      continue;
    }
    // Longer tokens are tried first, so "yyyy" is never read as two "yy".
    if (token("yyyy")) {
      out += zero_padded(t.year, 4);
      i += 4;
    } else if (token("yy")) {
      out += two(t.year % 100);
      i += 2;
    } else if (token("mm")) {
      out += after_hour ? two(t.minute) : two(t.month);
      after_hour = false;
      i += 2;
    } else if (token("dd")) {
      out += two(t.day);
      i += 2;
    } else if (token("hh")) {
      out += two(t.hour);
      after_hour = true;
      i += 2;
    } else if (token("nn")) {
      out += two(t.minute);
      after_hour = false;
      i += 2;
    } else if (token("ss")) {
      out += two(t.second);
      i += 2;
    } else if (token("zzz")) {
      out += zero_padded(t.millisecond, 3);
      i += 3;
    } else if (c == '/') {
      out += fs.date_separator;
      ++i;
    } else if (c == ':') {
      out += fs.time_separator;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string DateToStr(DateTime value) { return FormatDateTime(format_settings().short_date, value); }

std::string TimeToStr(DateTime value) { return FormatDateTime(format_settings().long_time, value); }

std::string DateTimeToStr(DateTime value) {
  // Exactly midnight means a zero fraction. Any milliseconds keep the time part.
  if (value.time().value() == 0) return DateToStr(value);
  return DateToStr(value) + " " + TimeToStr(value);
}

std::string IsoDateTime(DateTime value, char separator) {
  const DateTime::Parts t = value.decode();
  char b[40];
  // Milliseconds are dropped; the fields come from decode's rounding to the millisecond.
  std::snprintf(b, sizeof b, "%04d-%02d-%02d%c%02d:%02d:%02d", t.year, t.month, t.day, separator,
                t.hour, t.minute, t.second);
  return b;
}

bool TryStrToDateTime(std::string_view text, DateTime& value) {
  const std::string s = Trim(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0, n = 0;
  const char* c = s.c_str();
  // Succeeds only if the match consumed the whole trimmed text and the fields form a real date and
  // time. Otherwise `value` is left unchanged.
  auto finish = [&](int consumed) {
    if (static_cast<size_t>(consumed) != s.size()) return false;
    if (!DateTime::valid(y, mo, d, h, mi, se, ms)) return false;
    value = DateTime::encode(y, mo, d, h, mi, se, ms);
    return true;
  };
  // Day-first forms.
  if (std::sscanf(c, "%2d/%2d/%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &se, &n) == 6) return finish(n);
  // A failed longer form may have filled the time fields, so they are reset before a shorter form
  // is tried.
  h = mi = se = 0;
  if (std::sscanf(c, "%2d/%2d/%4d %2d:%2d%n", &d, &mo, &y, &h, &mi, &n) == 5) return finish(n);
  h = mi = 0;
  if (std::sscanf(c, "%2d/%2d/%4d%n", &d, &mo, &y, &n) == 3) return finish(n);
  // ISO forms, with 'T' or a blank between date and time, optional fraction.
  char sep = 0;
  if (std::sscanf(c, "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &se, &n) == 7 &&
      (sep == 'T' || sep == ' ')) {
    // The first fraction digit counts hundreds of milliseconds. Digits past the third add nothing,
    // so ".5" gives 500 and ".1234" gives 123.
    if (static_cast<size_t>(n) < s.size() && s[static_cast<size_t>(n)] == '.') {
      size_t k = static_cast<size_t>(n) + 1;
      int scale = 100;
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
        ms += (s[k] - '0') * scale;
        scale /= 10;
        ++k;
      }
      n = static_cast<int>(k);
    }
    return finish(n);
  }
  h = mi = se = 0;
  if (std::sscanf(c, "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3) return finish(n);
  return false;
}

// Throws ConversionError quoting the untrimmed text.
DateTime StrToDateTime(std::string_view text) {
  DateTime v;
  if (!TryStrToDateTime(text, v)) {
    throw ConversionError("'" + std::string(text) + "' is not a valid date and time");
  }
  return v;
}

}  // namespace zel
