// Locate on one and several columns.
#include <gtest/gtest.h>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "dataset/data_set_builders.h"

namespace zel {
namespace {

using testing::an_item_set;

std::shared_ptr<ClientDataSet> tables() {
  return an_item_set({{"1", "1", "10", "A", "1", "Água", 1},
                      {"1", "2", "10", "B", "2", "Café", 2},
                      {"2", "1", "10", "C", "3", "Chá", 3},
                      {"1", "1", "11", "D", "4", "ÁGUA", 4},
                      {"1", "1", "10", "E", "5", "Suco", 5}});
}

TEST(ClientDataSetLocate, SeveralColumnsFindTheFirstRowWithAllValues) {
  struct Case {
    Variant values;
    LocateOptions options;
    const char* expected_tab;  // nullptr: not found
  };
  const Case cases[] = {
      {Variant::array_of({"1", "1", "10"}), {}, "A"},
      {Variant::array_of({"1", "2", "10"}), {}, "B"},
      {Variant::array_of({"1", "1", "11"}), {}, "D"},
      {Variant::array_of({"2", "2", "10"}), {}, nullptr},
      {Variant::array_of({1, 1, 11}), {}, "D"},  // numbers against text columns
  };
  for (const Case& c : cases) {
    auto ds = tables();
    ds->Last();
    const bool found = ds->Locate("CDFILIAL;CDLOJA;NRMESA", c.values, c.options);
    EXPECT_EQ(found, c.expected_tab != nullptr);
    if (c.expected_tab) {
      EXPECT_EQ(ds->FieldByName("NRCOMANDA").AsString(), c.expected_tab);
    } else {
      EXPECT_EQ(ds->FieldByName("NRCOMANDA").AsString(), "E") << "a miss must not move";
    }
  }
}

TEST(ClientDataSetLocate, CaseInsensitiveAndPartialKeys) {
  struct Case {
    const char* key;
    LocateOptions options;
    const char* expected_tab;
  };
  const Case cases[] = {
      {"ÁGUA", {}, "D"},
      {"água", {}, nullptr},
      {"água", {.case_insensitive = true}, "A"},
      {"caf", {.case_insensitive = true, .partial_key = true}, "B"},
      {"Caf", {}, nullptr},
      {"Su", {.partial_key = true}, "E"},
  };
  for (const Case& c : cases) {
    auto ds = tables();
    const bool found = ds->Locate("CDPRODUTO", c.key, c.options);
    EXPECT_EQ(found, c.expected_tab != nullptr) << c.key;
    if (found) {
      EXPECT_EQ(ds->FieldByName("NRCOMANDA").AsString(), c.expected_tab) << c.key;
    }
  }
}

TEST(ClientDataSetLocate, NumericColumnsConvertTheKeyAndUnknownFieldsAreNamed) {
  auto ds = tables();
  EXPECT_TRUE(ds->Locate("VRPRECCOMVEN", "3"));
  EXPECT_EQ(ds->FieldByName("NRCOMANDA").AsString(), "C");
  EXPECT_TRUE(ds->Locate("vrpreccomven", 4.0));
  EXPECT_EQ(ds->FieldByName("NRCOMANDA").AsString(), "D");
  EXPECT_FALSE(ds->Locate("VRPRECCOMVEN", "not a number"));
  EXPECT_THROW(ds->Locate("CDFILIAL;NOPE", Variant::array_of({"1", "2"})), FieldNotFoundError);
  EXPECT_THROW(ds->Locate("CDFILIAL;CDLOJA", "1"), Error);
}

TEST(ClientDataSetLocate, SearchesOnlyTheFilteredRows) {
  auto ds = tables();
  ds->SetFilter("CDLOJA = '2'");
  ds->SetFiltered(true);
  EXPECT_FALSE(ds->Locate("NRCOMANDA", "A"));
  EXPECT_TRUE(ds->Locate("NRCOMANDA", "B"));
}

}  // namespace
}  // namespace zel
