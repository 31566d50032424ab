/*
 * Tests the text conversions of core/formats: numbers to text and back, patterned number formats,
 * date-time texts and the day count behind DateTime. The tests share no state. Each table case is
 * checked with the comma decimal mark, and ScopedDecimalSeparator switches the mark only until the
 * end of its scope.
 */
#include "core/formats.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace zel {
namespace {

TEST(FloatToStr, PrintsThePlatformsGeneralFormat) {
  struct Case {
    double value;
    const char* text;
  };
  // Numbers print with up to 15 significant digits, so 1/3 gives fifteen threes and 0.1 + 0.2
  // gives 0,3. Values below 0.0001 switch to exponent form, and 1e15 does too, though the
  // fifteen-digit 123456789012345 prints whole.
  const Case cases[] = {
      {12.5, "12,5"},     {5, "5"},          {0.1, "0,1"},         {-0.1, "-0,1"},
      {0, "0"},           {0.0001, "0,0001"}, {0.00001, "1E-5"},   {0.000015, "1,5E-5"},
      {1e15, "1E15"},     {123456789012345, "123456789012345"},    {0.1 + 0.2, "0,3"},
      {2.2999999999, "2,2999999999"},        {1.0 / 3, "0,333333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
  // This comes after the loop, so that only the last check sees the point mark.
  ScopedDecimalSeparator point('.');
  EXPECT_EQ(FloatToStr(12.5), "12.5");
}

TEST(StrToFloat, ReadsEitherDecimalMarkAndNamesBadText) {
  EXPECT_EQ(StrToFloat("12,5"), 12.5);
  EXPECT_EQ(StrToFloat("12.5"), 12.5);
  EXPECT_EQ(StrToFloat(" -3 "), -3);
  // Text with thousands grouping such as "1.000,5" is refused like any bad text, and the error
  // quotes the text it refused.
  for (const char* bad : {"", "abc", "1,2,3", "1.000,5", "12a"}) {
    try {
      StrToFloat(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const ConversionError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos);
    }
  }
}

TEST(FormatFloat, RoundsHalfAwayOnTheDecimalDigits) {
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  };
  // Rounding goes by the decimal text rather than the binary value, so 1.005 gives 1,01. A value
  // that rounds to zero, such as -0.004, loses its minus sign.
  const Case cases[] = {
      {"0.00", 1.005, "1,01"},        {"0.00", 2.675, "2,68"},      {"0.00", 3, "3,00"},
      {"0.00", -0.004, "0,00"},       {"0.00", -1.5, "-1,50"},      {"###0.000", 0.3333333, "0,333"},
      {"###0.000", 12.3456, "12,346"}, {"###0.0000", 2.00005, "2,0001"}, {"0", 2.5, "3"},
      {"0.00", 1234567.891, "1234567,89"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.value;
}

TEST(DateTimeText, FormatsAndParsesThePlatformForms) {
  const DateTime t = DateTime::encode(2026, 12, 7, 9, 5, 3);
  EXPECT_EQ(DateTimeToStr(t), "07/12/2026 09:05:03");
  EXPECT_EQ(DateTimeToStr(t.date()), "07/12/2026");
  EXPECT_EQ(FormatDateTime("DD/MM/YYYY HH:NN:SS", t), "07/12/2026 09:05:03");
  EXPECT_EQ(FormatDateTime("hh:mm", t), "09:05");
  EXPECT_EQ(IsoDateTime(t), "2026-12-07T09:05:03");
  for (const char* text : {"07/12/2026 09:05:03", "2026-12-07T09:05:03", "2026-12-07 09:05:03",
                           "2026-12-07T09:05:03.000"}) {
    EXPECT_EQ(StrToDateTime(text), t) << text;
  }
  EXPECT_EQ(StrToDateTime("07/12/2026"), t.date());
  DateTime out;
  // TryStrToDateTime reports an impossible day, month or hour by returning false rather than
  // throwing.
  for (const char* bad : {"31/02/2026", "2026-13-01", "07/12/2026 25:00:00", "yesterday", ""}) {
    EXPECT_FALSE(TryStrToDateTime(bad, out)) << bad;
  }
}

TEST(DateTime, CountsDaysFromThePlatformEpoch) {
  // Day 0 is 30/12/1899, so 01/01/1900 is day 2. The fraction is the time of day, so 36526.75
  // decodes to 18:00.
  EXPECT_EQ(DateTime::encode(1899, 12, 30).value(), 0);
  EXPECT_EQ(DateTime::encode(1900, 1, 1).value(), 2);
  EXPECT_EQ(DateTime::encode(2000, 1, 1, 12).value(), 36526.5);
  const DateTime::Parts p = DateTime(36526.75).decode();
  EXPECT_EQ(p.year, 2000);
  EXPECT_EQ(p.hour, 18);
  EXPECT_EQ(DateTime::encode(2026, 12, 7, 9, 5, 3, 999).whole_seconds(),
            DateTime::encode(2026, 12, 7, 9, 5, 3));
  // 2026 is not a leap year, so encoding a 29 February throws.
  EXPECT_THROW(DateTime::encode(2026, 2, 29), ConversionError);
}

}  // namespace
}  // namespace zel
