// The decimal digits of a double and the digits of a date-time are made without printf; these
// tests hold them to the printf texts ("%.14e", "%02d"...) the system's texts were first made of.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>

#include "core/formats.h"
#include "core/rounding.h"

namespace zel {
namespace {

// The digits as printf writes them: sign, 15 significant digits without trailing zeros, and the
// exponent of 0.d1d2... form.
DecimalDigits printf_digits(double value) {
  DecimalDigits d;
  if (value == 0 || !std::isfinite(value)) {
    d.digits = "0";
    return d;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') d.digits += *p;
  }
  d.exponent = std::atoi(p + 1) + 1;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string printf_17(double value) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", value);
  return b;
}

void expect_as_printf(double value) {
  const DecimalDigits want = printf_digits(value);
  const DecimalDigits got = DecimalDigits::of(value);
  EXPECT_EQ(got.negative, want.negative) << printf_17(value);
  EXPECT_EQ(got.digits, want.digits) << printf_17(value);
  EXPECT_EQ(got.exponent, want.exponent) << printf_17(value);
}

TEST(DecimalDigits, AreThoseOfPrintfForEdgeValues) {
  const double values[] = {
      0.0, -0.0, 1, -1, 0.1, -0.1, 0.1 + 0.2, 1.0 / 3, -2.0 / 3, 12.5, 0.29, 14.190000000000001,
      3 * 0.3333, 0.005, 0.015, 1.005, 2.675, 99.995, -99.995,
      // Ties at the fifteenth digit, exact in binary: rounded to even.
      1234567890123455.0, 1234567890123465.0, -1234567890123455.0, 0.5, 2.5,
      // Carries through every digit.
      9.9999999999999995, 999999999999999.5, 9.99999999999999e-5, 0.99999999999999989,
      // Magnitudes: the exponent's sign and width, subnormals and the ends of the range.
      1e15, 1e16, 1e100, 1e-3, 1e-4, 1e-5, 1.5e-5, 1e-100, 1e300, -1e-300, DBL_MAX, -DBL_MAX,
      DBL_MIN, DBL_TRUE_MIN, 5e-324, 123456789012345678.0, 4503599627370497.0,
      // Many decimals and money values as closings make them.
      0.123456789012345678, 1234.5678901234567, 19.99 * 3, 10.0 / 3 * 3, 0.07 * 100,
      std::nextafter(0.3, 1.0), std::nextafter(0.3, 0.0)};
  for (const double v : values) expect_as_printf(v);
  // Not a number and infinities have no digits.
  for (const double v : {NAN, INFINITY, -INFINITY}) {
    const DecimalDigits d = DecimalDigits::of(v);
    EXPECT_EQ(d.digits, "0");
    EXPECT_EQ(d.exponent, 0);
    EXPECT_FALSE(d.negative);
  }
}

TEST(DecimalDigits, AreThoseOfPrintfOverManyValues) {
  std::mt19937_64 random(20261213);
  // Any bit pattern of a finite double, then amounts of cents and thousandths as a sale has them.
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) expect_as_printf(v);
  }
  std::uniform_int_distribution<int64_t> amount(-100000000, 100000000);
  for (int i = 0; i < 20000; ++i) {
    const double a = static_cast<double>(amount(random));
    expect_as_printf(a / 100);
    expect_as_printf(a / 1000 * 0.07);
  }
}

// Trunc2 as it read its texts back with StrToFloat.
double trunc2_by_str_to_float(double value) {
  if (std::fabs(value) < 0.001) return 0;
  const std::string text = FloatToStr(value);
  const size_t sep = text.find(format_settings().decimal_separator);
  if (sep == std::string::npos) return StrToFloat(text);
  if (text.find('E') != std::string::npos) return value;
  const size_t kept_len = std::min(text.size(), sep + 3);
  if (text.substr(kept_len, 4) != "9999") return StrToFloat(text.substr(0, kept_len));
  return Trunc2(value);  // the decimal step, which did not change
}

TEST(Trunc2, ReadsItsTextsBackAsStrToFloatDid) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> amount(-1000000000, 1000000000);
  for (const char separator : {',', '.'}) {
    ScopedDecimalSeparator sep(separator);
    for (const double v : {0.0, 0.001, -0.001, 0.29, 1.0 / 3, 123456789012345.67, 1e15, -2.5e20,
                           0.1 + 0.2, 14.190000000000001}) {
      EXPECT_EQ(Trunc2(v), trunc2_by_str_to_float(v)) << printf_17(v);
    }
    for (int i = 0; i < 5000; ++i) {
      const double v = static_cast<double>(amount(random)) / 1000 * 1.07;
      EXPECT_EQ(Trunc2(v), trunc2_by_str_to_float(v)) << printf_17(v);
    }
  }
}

TEST(FormatDateTime, WritesTheDigitsPrintfWrites) {
  // From the first day of the calendar to far beyond its last, and before it.
  const double values[] = {0, 1, 2.5, 46368.999988426, -1.75, -693593, 2958465.99998843, 1e7,
                           -1e7, 12345.000011574};
  for (const double v : values) {
    const DateTime::Parts t = DateTime(v).decode();
    char want[80];
    std::snprintf(want, sizeof want, "%04d-%02d/%02d %02d:%02d:%02d.%03d|%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond, t.year % 100);
    EXPECT_EQ(FormatDateTime("yyyy-mm'/'dd hh:nn:ss.zzz|yy", DateTime(v)), want) << v;
  }
}

}  // namespace
}  // namespace zel
