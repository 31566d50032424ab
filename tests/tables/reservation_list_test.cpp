#include "tables/reservation_list.h"

#include <gtest/gtest.h>

namespace zel::tables {
namespace {

using Numbers = std::vector<std::string>;

TEST(ReservationTabList, ReadsTheTabNumbersFrontEndsSend) {
  EXPECT_EQ(reservation_tab_numbers("_0000000001_0000000002_"),
            (Numbers{"0000000001", "0000000002"}));
  EXPECT_EQ(reservation_tab_numbers("_0000000007_"), (Numbers{"0000000007"}));
  EXPECT_EQ(reservation_tab_numbers("_"), Numbers{});
}

// Lists front ends do not send must still give a finite answer, whatever they hold.
TEST(ReservationTabList, EndsOnAnyText) {
  struct Case {
    std::string list;
    Numbers numbers;
  };
  const Case cases[] = {
      {"", {}},
      {"__", {}},
      {"_0000000001", {"0000000001"}},        // no closing underscore
      {"_0000000001_00000", {"0000000001"}},  // a cut-off second number
      {"_001_002_003_", {"001_002_00"}},      // shorter numbers: read as the width says
      {"_00000000000000000001_", {"0000000000", "000000001_"}},  // longer number: cut by width
      {"x0000000001y0000000002z", {"0000000001", "0000000002"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reservation_tab_numbers(c.list), c.numbers) << "list '" << c.list << "'";
  }
}

}  // namespace
}  // namespace zel::tables
