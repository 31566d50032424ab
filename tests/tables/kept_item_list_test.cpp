#include "tables/kept_item_list.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace zel::tables {
namespace {

using Numbers = std::vector<std::string>;

const Numbers kThreeWide = {"001", "002", "010", "020"};

TEST(KeptItemList, ReadsWholeItemNumbersWrittenTogetherOrSeparated) {
  struct Case {
    std::string list;
    Numbers tab;
    std::string normalised;
  };
  const Case cases[] = {
      {"002010", kThreeWide, ";002;010;"},  // "020" is inside the text but is not one of its numbers
      {"002", kThreeWide, ";002;"},
      {"", kThreeWide, ";"},  // nothing kept
      {"", {}, ";"},
      {"002;010", kThreeWide, ";002;010;"},
      {" 002, 010 ", kThreeWide, ";002;010;"},
      {"_002_010_", kThreeWide, ";002;010;"},
      {"002|010||020", kThreeWide, ";002;010;020;"},
      // The width is the tab's own: six characters here.
      {"000002000010", {"000001", "000002", "000010"}, ";000002;000010;"},
      {"000010", {"000001", "000010"}, ";000010;"},
      // An item without a number has no width and is never kept.
      {"002", {"", "002"}, ";002;"},
      // Separated numbers need no common width.
      {"01;0002", {"01", "0002", "3"}, ";01;0002;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalised_kept_items(c.list, c.tab), c.normalised) << "list '" << c.list << "'";
  }
}

// A list that cannot be read as whole item numbers of the tab is refused: any guess would either
// delete an item still owed or keep one that was paid.
TEST(KeptItemList, RefusesAListThatIsNotWholeItemNumbersOfTheTab) {
  struct Case {
    std::string list;
    Numbers tab;
    std::string mentions;
  };
  const Case cases[] = {
      {"00201", kThreeWide, "3 characters"},
      {"0", kThreeWide, "3 characters"},
      {"x", kThreeWide, ""},
      {"02;010", kThreeWide, "'02'"},
      {"0020;010", kThreeWide, "'0020'"},
      {";", kThreeWide, "no item number"},
      {" , ", kThreeWide, "no item number"},
      {"003", kThreeWide, "'003'"},        // not an item of the tab
      {"002011", kThreeWide, "'011'"},     // nor is 011
      {"002", {"000001", "000002"}, ""},   // numbers of another width
      {"000002", {}, ""},                  // a tab without items keeps none
      {"0102", {"01", "02", "0003"}, "separators"},  // numbers of several widths run together
  };
  for (const Case& c : cases) {
    try {
      normalised_kept_items(c.list, c.tab);
      ADD_FAILURE() << "list '" << c.list << "' was read";
    } catch (const Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("'" + c.list + "'"), std::string::npos) << what;
      EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace zel::tables
