/*
 * Tests ClosingParams::convert, which turns the parameter array a front end sends into typed
 * values, with kNow standing in wherever a date is zero or unreadable. for_sale_recording then
 * hands back 46 of those values in a fixed order that differs from the array's order. Some indices
 * have a fallback when their value cannot be converted. Others make convert throw ConversionError.
 * The last test shows that a short array still converts when indices 0 to 20 are present.
 */
#include "closing/closing_params.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace zel {
namespace {

const DateTime kNow = DateTime::encode(2026, 12, 12, 13, 0, 0);

// A parameter array a front end would send: texts "v<i>", dates where dates go.
Variant a_parameter_array() {
  // Indices 0 to 50 give 51 slots. Each text carries its own index, so a forwarded "v9" at
  // position 6 shows it came from index 9.
  Variant a = Variant::array(0, 50);
  for (int i = 0; i <= 50; ++i) a[i] = Variant("v" + std::to_string(i));
  a[1] = Variant(DateTime::encode(2026, 12, 12, 8, 0, 0));
  a[16] = Variant(int64_t{1});
  a[20] = Variant(DateTime::encode(2026, 12, 12));
  a[29] = Variant(DateTime::encode(2026, 12, 12, 12, 59, 0));
  a[33] = Variant(int64_t{2});
  a[41] = Variant(1.5);
  a[43] = Variant(false);
  return a;
}

TEST(ClosingParams, ForwardsTheFortySixValuesInSaleRecordingOrder) {
  const ClosingParams p = ClosingParams::convert(a_parameter_array(), kNow);
  const std::vector<Variant> v = p.for_sale_recording();
  ASSERT_EQ(v.size(), 46u);
  EXPECT_EQ(v[0].as_string(), "v0");
  // Position 2 is filled from index 29, not from index 2, so the reordering is checked by its
  // date.
  EXPECT_EQ(v[2].as_date_time(), DateTime::encode(2026, 12, 12, 12, 59, 0));  // index 29
  EXPECT_EQ(v[6].as_string(), "v9");    // table number
  EXPECT_EQ(v[7].as_string(), "v6");    // tab number
  EXPECT_EQ(v[14].as_string(), "v21");  // first address value
  EXPECT_EQ(v[22].as_integer(), 1);     // sale kind, index 16
  EXPECT_EQ(v[29].as_string(), "v10");  // restaurant sale number
  EXPECT_EQ(v[37].as_float(), 1.5);     // index 41
  EXPECT_EQ(v[38].as_string(), "v42");
  EXPECT_EQ(v[39].as_string(), "v44");
  EXPECT_EQ(v[45].as_string(), "v50");
  EXPECT_EQ(p.kind_of_order(), 2);
  EXPECT_FALSE(p.clear_seat());
}

TEST(ClosingParams, FallbacksApplyWhereTheTableGivesThem) {
  struct Case {
    const char* what;
    int index;
    Variant sent;
    int checked;
    Variant expected;
  };
  const Variant bad = Variant::array(0, 1);  // an array converts to nothing
  // A case's checked index may differ from the index it breaks: a bad value at 24 empties 21 and
  // 28.
  const Case cases[] = {
      {"date 0 is now", 29, Variant(0.0), 29, Variant(kNow)},
      {"bad date is now", 29, Variant("not a date"), 29, Variant(kNow)},
      {"bad index 24 empties 21", 24, bad, 21, Variant("")},
      {"bad index 24 empties 28", 24, bad, 28, Variant("")},
      {"kind of order", 33, Variant("x"), 33, Variant(int64_t{0})},
      {"fiscal mode", 39, bad, 39, Variant("E")},
      {"tax total", 41, Variant("abc"), 41, Variant(0.0)},
      {"clear seat", 43, Variant("maybe"), 43, Variant(true)},
      {"blank NFC-e flag", 46, Variant("  "), 46, Variant("N")},
      {"flag 38", 38, bad, 38, Variant("N")},
      {"flag 49", 49, bad, 49, Variant("T")},
  };
  for (const Case& c : cases) {
    Variant a = a_parameter_array();
    a[c.index] = c.sent;
    const ClosingParams p = ClosingParams::convert(a, kNow);
    EXPECT_TRUE(p.at(c.checked) == c.expected) << c.what << ": " << p.at(c.checked).describe();
  }
}

TEST(ClosingParams, IndicesWithoutFallbackAbortTheClosing) {
  for (int index : {0, 1, 16, 20}) {
    Variant a = a_parameter_array();
    // Index 0 gets an empty array, since the loop's text would convert for it.
    a[index] = index == 0 ? Variant::array(0, 0) : Variant("not convertible");
    EXPECT_THROW(ClosingParams::convert(a, kNow), ConversionError) << index;
  }
  // A short array: the missing indices with fallbacks take them, so only 0 to 20 are required.
  Variant short_array = Variant::array(0, 20);
  // Only 0 to 20 are copied; 383 and 384 then show the fallbacks "E" and kNow.
  for (int i = 0; i <= 20; ++i) short_array[i] = a_parameter_array()[i];
  const ClosingParams p = ClosingParams::convert(short_array, kNow);
  EXPECT_EQ(p.fiscal_mode(), "E");
  EXPECT_EQ(p.at(29).as_date_time(), kNow);
}

}  // namespace
}  // namespace zel
