#include "tables/kept_item_list.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace zel::tables {
namespace {

TEST(KeptItemList, ReadsWholeItemNumbersWrittenTogetherOrSeparated) {
  struct Case {
    std::string list;
    std::string normalised;
  };
  const Case cases[] = {
      {"002010", ";002;010;"},  // "020" is inside the text but is not one of its numbers
      {"002", ";002;"},
      {"", ";"},  // nothing kept
      {"002;010", ";002;010;"},
      {" 002, 010 ", ";002;010;"},
      {"_002_010_", ";002;010;"},
      {"002|010||020", ";002;010;020;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalised_kept_items(c.list), c.normalised) << "list '" << c.list << "'";
  }
}

// A list that cannot be read as whole item numbers is refused: any guess would either delete an
// item still owed or keep one that was paid.
TEST(KeptItemList, RefusesAListThatIsNotWholeItemNumbers) {
  for (const char* list : {"00201", "0", "x", "02;010", "0020;010", ";", " , "}) {
    try {
      normalised_kept_items(list);
      ADD_FAILURE() << "list '" << list << "' was read";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + list + "'"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace zel::tables
