/*
 * Tests the Variant value type. Unassigned and null values read as empty text and zero.
 * Conversions follow the platform's formats, with a comma decimal separator and dates read day
 * first. Text compares exactly while numbers compare by value, and arrays keep their bounds and
 * copy independently.
 */
#include "core/variant.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace zel {
namespace {

TEST(Variant, NullAndUnassignedReadAsEmptyAndZero) {
  for (const Variant& v : {Variant(), Variant::null()}) {
    EXPECT_EQ(v.as_string(), "");
    EXPECT_EQ(v.as_float(), 0);
    EXPECT_EQ(v.as_integer(), 0);
    EXPECT_TRUE(v.is_empty());
  }
  // Both read the same, but an unassigned value and null still compare unequal.
  EXPECT_FALSE(Variant() == Variant::null());
}

TEST(Variant, ConvertsAsThePlatformDoes) {
  EXPECT_EQ(Variant(12.5).as_string(), "12,5");
  EXPECT_EQ(Variant("12,5").as_float(), 12.5);
  EXPECT_EQ(Variant("7").as_integer(), 7);
  EXPECT_EQ(Variant(2.5).as_integer(), 2);  // the platform rounds half to even
  EXPECT_EQ(Variant(true).as_string(), "True");
  // The text is read day first, so "07/12/2026" is 7 December and not 12 July.
  EXPECT_EQ(Variant("07/12/2026").as_date_time(), DateTime::encode(2026, 12, 7));
  try {
    (void)Variant("abc").as_float();
    FAIL() << "a text that is not a number converted";
  } catch (const ConversionError& e) {
    // A failed conversion must quote the offending text in its message.
    EXPECT_NE(std::string(e.what()).find("'abc'"), std::string::npos);
  }
}

TEST(Variant, TextEqualityIsExactAndNumbersCompareByValue) {
  EXPECT_TRUE(Variant("RES") == Variant("RES"));
  EXPECT_FALSE(Variant("res") == Variant("RES"));
  EXPECT_FALSE(Variant("RES ") == Variant("RES"));
  EXPECT_TRUE(Variant(int64_t{3}) == Variant(3.0));
  EXPECT_TRUE(Variant::null() == Variant::null());
  EXPECT_FALSE(Variant::null() == Variant(""));
}

TEST(Variant, ArraysKeepTheirBoundsAndValueSemantics) {
  Variant reply = Variant::array(0, 9);
  EXPECT_EQ(reply.as_array().low, 0);
  EXPECT_EQ(reply.as_array().high(), 9);
  reply[0] = true;
  Variant copy = reply;
  copy[0] = false;
  EXPECT_TRUE(reply[0].as_boolean());
  EXPECT_FALSE(copy[0].as_boolean());
  // Index 10 is one past the high bound of 9, so it throws rather than growing the array.
  EXPECT_THROW(reply[10], ConversionError);
  // Indexing a value that is not an array is a conversion error too.
  EXPECT_THROW(Variant("x")[0], ConversionError);
  Variant one_based = Variant::array(1, 2);
  EXPECT_NO_THROW(one_based[1]);
  // The low bound is 1 here, so index 0 falls below the range.
  EXPECT_THROW(one_based[0], ConversionError);
}

}  // namespace
}  // namespace zel
