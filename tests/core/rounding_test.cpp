#include "core/rounding.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/error.h"
#include "core/formats.h"

namespace zel {
namespace {

// Every Trunc2 case must hold whichever decimal separator the platform uses.
TEST(Trunc2, CutsToCentsWithEitherDecimalSeparator) {
  struct Case {
    double value;
    double expected;
  };
  const Case cases[] = {
      {1.239, 1.23},          {-1.239, -1.23},     {0.0009, 0},          {-0.0009, 0},
      {5, 5},                 {1.5, 1.5},          {0.129999, 0.13},     {0.12999, 0.12},
      {2.2999999999, 2.30},   {-2.2999999999, -2.30}, {2.2999, 2.29},    {0.001, 0},
      {0.019999, 0.02},       {9.999999, 10.0},    {-0.129999, -0.13},   {100, 100},
      {0.1 + 0.2, 0.3},       {1.005, 1.0},        {1234567.891, 1234567.89},
  };
  for (char separator : {',', '.'}) {
    ScopedDecimalSeparator scoped(separator);
    for (const Case& c : cases) {
      EXPECT_EQ(Trunc2(c.value), c.expected) << c.value << " with separator " << separator;
    }
  }
}

TEST(RoundDec, HalfAwayFromZeroOnTheDecimalText) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  const Case cases[] = {
      {1.005, 2, 1.01},  {2.675, 2, 2.68},   {-2.675, 2, -2.68}, {1.004999, 2, 1.0},
      {0.125, 2, 0.13},  {12.5, 0, 13},      {-0.5, 0, -1},      {1.23456, 4, 1.2346},
      {0.00005, 4, 0.0001}, {99.995, 2, 100}, {3, 2, 3},         {0.004, 2, 0},
      // Already within the decimals: the decimal the value stands for, without binary noise.
      {12.90 + 1.29, 2, 14.19}, {10.11 - 8.09, 2, 2.02}, {-(10.11 - 8.09), 2, -2.02},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundDec(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
}

TEST(RoundABNT, RoundsHalfToEvenOnlyOnAnExactFive) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  const Case cases[] = {
      {2.665, 2, 2.66},   {2.675, 2, 2.68},   {2.6651, 2, 2.67},  {2.664, 2, 2.66},
      {2.666, 2, 2.67},   {-2.665, 2, -2.66}, {-2.675, 2, -2.68}, {-2.6651, 2, -2.67},
      {2.66500, 2, 2.66}, {0.995, 2, 1.0},    {12.5, 0, 12},      {13.5, 0, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundABNT(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
}

TEST(ExactDecimal, SumsOfCentsAreThoseCentsAndOtherDecimalsStay) {
  EXPECT_EQ(ExactDecimal(10.11 - 8.09), 2.02);
  EXPECT_EQ(ExactDecimal(0.1 + 0.2), 0.3);
  EXPECT_EQ(ExactDecimal(1.0 - 0.9 - 0.1), 0.0);
  EXPECT_EQ(ExactDecimal(0.333), 0.333);
  EXPECT_EQ(ExactDecimal(1.2345678912), 1.2345678912);
}

TEST(Ajusta, PadsNumericCodesToTheWidth) {
  EXPECT_EQ(Ajusta("7", 3), "007");
  EXPECT_EQ(Ajusta("123", 3), "123");
  EXPECT_EQ(Ajusta("12345", 3), "12345");
  EXPECT_EQ(Ajusta("", 4), "0000");
  EXPECT_EQ(Ajusta("42", 10), "0000000042");
}

// A width is a caller's number: padding to any of them would let one call build a text of
// gigabytes. No column holds a code wider than 60 characters, so a wider width is an error.
TEST(Ajusta, AWidthBeyondAnyCodeColumnIsAnError) {
  EXPECT_EQ(Ajusta("7", 60), std::string(59, '0') + "7");
  for (int width : {61, 100000, INT_MAX}) {
    EXPECT_THROW(Ajusta("7", width), Error) << width;
  }
}

// Decimals far beyond a double's digits keep or drop every digit, never wrap around.
TEST(RoundDec, DecimalsBeyondADoublesDigitsKeepOrDropThemAll) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  const Case cases[] = {
      {1.5, INT_MAX, 1.5},  {1.5, 400, 1.5},   {-2.25, INT_MAX - 1, -2.25},
      {1.5, INT_MIN, 0},    {1.5e300, -400, 0}, {1e-300, INT_MAX, 1e-300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundDec(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
    EXPECT_EQ(RoundABNT(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
}

TEST(Iif, ChoosesByCondition) {
  EXPECT_EQ(iif(true, Variant("a"), Variant(1)).as_string(), "a");
  EXPECT_EQ(iif(false, Variant("a"), Variant(1)).as_integer(), 1);
}

}  // namespace
}  // namespace zel
