#include "dataset/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/examples.h"

namespace zel {
namespace {

// The reader must give what the library's parser gives: the same value, keys in the same order
// (the dump shows the order), the same failure.
void expect_as_library(const std::string& text) {
  const DataSetJson want = DataSetJson::parse(text);
  const DataSetJson got = parse_json(text);
  EXPECT_EQ(got, want) << text;
  EXPECT_EQ(got.dump(), want.dump()) << text;
}

TEST(JsonReader, ReadsWhatTheLibraryReads) {
  const std::string texts[] = {
      "{}", "[]", "null", "true", "-0", "0.1", "\"\\u00e9\\ud83d\\ude00\"", "18446744073709551615",
      "-9223372036854775808", "1e308", "[1, -2, 3.5, \"x\", null, false, {}, []]",
      // Keys keep the order written, not the sorted order.
      R"({"b": 1, "a": {"z": [1, {"y": 2, "x": 3}], "c": null}, "A": true})",
      // A key written twice: the place of the first, the value of the last (small and large
      // objects take different paths).
      R"({"a": 1, "b": 2, "a": 3})",
      R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k2":{"n":[]},"k10":10})",
      R"([[[[{"deep": [[[]]]}]]]])", " \n\t{\"spaced\" : [ 1 , 2 ] }\r\n"};
  for (const std::string& t : texts) expect_as_library(t);
  for (const char* name : {"table_order.json", "tab_order.json", "delivery_order.json"}) {
    expect_as_library(test_support::example_text(name));
  }
}

TEST(JsonReader, FailsAsTheLibraryFails) {
  const std::string bad[] = {"", "{", "[1,]", R"({"a" 1})", "1 2", "nul", "{\"a\":}", "[1]]",
                             "\"unterminated", "{\"a\":1,}", "01"};
  for (const std::string& t : bad) {
    std::string want;
    try {
      ADD_FAILURE() << "the library took " << t << " as " << DataSetJson::parse(t).dump();
    } catch (const DataSetJson::parse_error& e) {
      want = e.what();
    }
    try {
      ADD_FAILURE() << "took " << t << " as " << parse_json(t).dump();
    } catch (const DataSetJson::parse_error& e) {
      EXPECT_EQ(e.what(), want);
    }
  }
}

}  // namespace
}  // namespace zel
