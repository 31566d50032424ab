// Surcharges of paid items, paid and cancelled products, kept-item lists and the sold tab.
#include <gtest/gtest.h>

#include "tables/table_service.h"
#include "tables_fixture.h"

namespace zel::tables_test {
namespace {

const std::string kSale = "0000000100";
using Items = std::vector<std::string>;

class TabItems : public TablesTest {
 protected:
  double surcharge_of(const std::string& sale, const std::string& tab) {
    return floor()
        .value("COMANDAVEN", "VRACRCOMANDA", {{"NRVENDAREST", sale}, {"NRCOMANDA", tab}})
        .as_float();
  }
  // Two tabs of one visit with a surcharge each, and a tab of another visit.
  void two_tabs_with_surcharges() {
    floor()
        .visit({.sale = kSale})
        .tab({.sale = kSale, .tab = "0000000001", .label = "C1", .surcharge = 5.00})
        .tab({.sale = kSale, .tab = "0000000002", .label = "C2", .surcharge = 3.00})
        .visit({.sale = "0000000200"})
        .tab({.sale = "0000000200", .tab = "0000000001", .label = "C1", .surcharge = 4.00});
  }
  void expect_surcharges(double first, double second, double other_visit) {
    EXPECT_EQ(surcharge_of(kSale, "0000000001"), first);
    EXPECT_EQ(surcharge_of(kSale, "0000000002"), second);
    EXPECT_EQ(surcharge_of("0000000200", "0000000001"), other_visit);
  }
};

TEST_P(TabItems, APaidItemsSurchargeComesOffItsOwnTabOnly) {
  struct Case {
    const char* name;
    std::vector<PaidItem> paid;
    double first, second;
  };
  const Case cases[] = {
      // Both paid items were on the first tab: the second keeps its whole surcharge.
      {"first tab",
       {{.sale = kSale, .tab = "0000000001", .item = "001", .surcharge = 1.25},
        {.sale = kSale, .tab = "0000000001", .item = "002", .surcharge = 0.50}},
       3.25,
       3.00},
      // One item of each tab.
      {"both tabs",
       {{.sale = kSale, .tab = "0000000001", .item = "001", .surcharge = 0.10},
        {.sale = kSale, .tab = "0000000002", .item = "001", .surcharge = 2.99}},
       4.90,
       0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases[0]) restart();
    two_tabs_with_surcharges();
    paid(c.paid);
    EXPECT_TRUE(setAcrescimoComanda(module(), kBranch, kSale, "").is_unassigned());
    // Exact to the cent: the surcharges are written rounded to cents.
    expect_surcharges(c.first, c.second, 4.00);
  }
}

TEST_P(TabItems, ASurchargePaidInPartsEndsAtExactlyZero) {
  floor().visit({.sale = kSale}).tab(
      {.sale = kSale, .tab = "0000000001", .label = "C1", .surcharge = 0.30});
  paid({{.sale = kSale, .tab = "0000000001", .item = "001", .surcharge = 0.10},
        {.sale = kSale, .tab = "0000000001", .item = "002", .surcharge = 0.10},
        {.sale = kSale, .tab = "0000000001", .item = "003", .surcharge = 0.10}});
  EXPECT_TRUE(setAcrescimoComanda(module(), kBranch, kSale, "").is_unassigned());
  EXPECT_EQ(surcharge_of(kSale, "0000000001"), 0.0);
}

TEST_P(TabItems, AnEmptyClosingLeavesEveryTabUntouched) {
  floor().visit({.sale = kSale}).tab({.sale = kSale, .tab = "0000000001", .surcharge = 5.00});
  paid({});
  EXPECT_TRUE(setAcrescimoComanda(module(), kBranch, kSale, "").is_unassigned());
  EXPECT_DOUBLE_EQ(surcharge_of(kSale, "0000000001"), 5.00);
  EXPECT_FALSE(module().InTransaction());
}

TEST_P(TabItems, APaidRowWithoutItsTabOrWithASurchargeThatIsNoNumberChangesNoTab) {
  struct Case {
    const char* name;
    Variant tab;
    Variant surcharge;
    std::string says;  // part of the answer
  };
  const Case cases[] = {
      {"no tab", Variant(""), Variant(0.50), "NRCOMANDA"},
      {"null tab", Variant::null(), Variant(0.50), "NRCOMANDA"},
      {"text surcharge", Variant("0000000002"), Variant("abc"), "'abc'"},
      {"endless surcharge", Variant("0000000002"), Variant("1e999"), "'1e999'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases[0]) restart();
    two_tabs_with_surcharges();
    // The sound row comes first: it is not taken off either.
    module().datasets.slots[0] = ClientDataSet::from_rows(
        {"CDFILIAL", "NRVENDAREST", "NRCOMANDA", "VRACRCOMVEN"},
        {{kBranch, kSale, Variant("0000000001"), Variant(1.00)}, {kBranch, kSale, c.tab, c.surcharge}});
    const std::string answer = setAcrescimoComanda(module(), kBranch, kSale, "").as_string();
    EXPECT_NE(answer.find(c.says), std::string::npos) << answer;
    EXPECT_NE(answer.find("Paid item 2"), std::string::npos) << answer;
    EXPECT_FALSE(module().InTransaction());
    expect_surcharges(5.00, 3.00, 4.00);
  }
}

TEST_P(TabItems, OnlyThePaidAndCancelledItemsLeaveTheirTabs) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "002", .product = "P1"})  // still owed
      .item({.sale = kSale, .tab = "0000000001", .item = "003", .product = "P2"})
      .item({.sale = kSale, .tab = "0000000001", .item = "004", .product = "P3"})
      .item({.sale = kSale, .tab = "0000000001", .item = "005", .product = "P3"})
      .item({.sale = kSale, .tab = "0000000001", .item = "006", .product = "P3"})
      .tab({.sale = kSale, .tab = "0000000002", .label = "C2"})
      .item({.sale = kSale, .tab = "0000000002", .item = "001", .product = "P1"});
  // A paid P3 row without its item number takes one P3 item, and not the cancelled one (004),
  // which its own row names: 005 goes, 006 stays.
  paid({{.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"},
        {.sale = kSale, .tab = "0000000001", .item = "", .product = "P3"}});
  cancelled({{.sale = kSale, .tab = "0000000001", .item = "003", .product = "P2"},
             {.sale = kSale, .tab = "0000000001", .item = "004", .product = "P3"}});

  EXPECT_TRUE(setLimpaProdNatMesa(module()).is_unassigned());
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), (Items{"002", "006"}));
  EXPECT_EQ(floor().items_on(kSale, "0000000002"), Items{"001"});
}

TEST_P(TabItems, CancelledRowsWithoutItemNumbersTakeNoMoreItemsThanTheyPaidFor) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "002", .product = "P1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "003", .product = "P1"});
  paid({});
  // The cancelled-item rows of a closing need not carry the item number column at all.
  module().datasets.slots[2] = ClientDataSet::from_rows(
      {"CDFILIAL", "NRVENDAREST", "NRCOMANDA", "CDPRODUTO"},
      {{kBranch, kSale, "0000000001", "P1"}, {kBranch, kSale, "0000000001", "P1"}});
  EXPECT_TRUE(setLimpaProdNatMesa(module()).is_unassigned());
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{"003"});
}

TEST_P(TabItems, AClosingRowWithoutItsTabRemovesNoItem) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "002", .product = "P2"});
  paid({{.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"}});
  cancelled({{.sale = kSale, .tab = "", .item = "002", .product = "P2"}});
  const std::string answer = setLimpaProdNatMesa(module()).as_string();
  EXPECT_NE(answer.find("Row 1 of cdsItensCanc"), std::string::npos) << answer;
  EXPECT_NE(answer.find("NRCOMANDA"), std::string::npos) << answer;
  EXPECT_FALSE(module().InTransaction());
  EXPECT_EQ(committed().items_on(kSale, "0000000001"), (Items{"001", "002"}));
}

TEST_P(TabItems, ATabKeepsOnlyTheItemsItsListHoldsWhole) {
  struct Case {
    std::string kept;
    Items left;
  };
  const Case cases[] = {
      {"002010", {"002", "010"}},  // "020" occurs inside the text, yet was paid: it goes
      {"001;003", {"001", "003"}},
      {"010, 002", {"002", "010"}},
      {"", {}},  // nothing kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kept '" + c.kept + "'");
    if (&c != &cases[0]) restart();
    floor().visit({.sale = kSale}).tab({.sale = kSale, .tab = "0000000001", .label = "C1"});
    // An item with an empty number is in no list: it is never kept by accident.
    for (const char* item : {"", "001", "002", "003", "010", "020"}) {
      floor().item(
          {.sale = kSale, .tab = "0000000001", .item = item, .companions = 1, .remarks = 1});
    }
    EXPECT_EQ(setApagaItensComanda(module(), kBranch, kSale, "0000000001", c.kept), Variant(""));
    EXPECT_EQ(floor().items_on(kSale, "0000000001"), c.left);
    const long left = static_cast<long>(c.left.size());
    EXPECT_EQ(floor().count("ITCOMANDAEST"), left);
    EXPECT_EQ(floor().count("OBSITCOMANDAVEN"), left);
    EXPECT_EQ(floor().count("OBSITCOMANDAEST"), left);
    EXPECT_EQ(floor().count("COMANDAVEN"), 1);  // the tab itself stays
  }
}

TEST_P(TabItems, AKeptListThatIsNotWholeItemNumbersDeletesNothing) {
  const char* const lists[] = {"00201", "x", "02;010", ";"};
  for (const char* kept : lists) {
    SCOPED_TRACE(kept);
    if (kept != lists[0]) restart();
    floor()
        .visit({.sale = kSale})
        .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "002", .remarks = 1})
        .item({.sale = kSale, .tab = "0000000001", .item = "010", .remarks = 1});
    const std::string answer =
        setApagaItensComanda(module(), kBranch, kSale, "0000000001", kept).as_string();
    EXPECT_NE(answer.find(std::string("'") + kept + "'"), std::string::npos) << answer;
    EXPECT_FALSE(module().InTransaction());
    EXPECT_EQ(committed().items_on(kSale, "0000000001"), (Items{"002", "010"}));
    EXPECT_EQ(committed().count("OBSITCOMANDAVEN"), 2);
  }
}

TEST_P(TabItems, AnOriginTabGoesWithItsSaleOnlyWhenLeftEmpty) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "001"})
      .item({.sale = kSale,
             .tab = "0000000001",
             .item = "002",
             .origin_label = "C2",
             .origin_tab = "0000000002",
             .origin_item = "005"})
      .item({.sale = kSale,
             .tab = "0000000001",
             .item = "003",
             .origin_label = "C3",
             .origin_tab = "0000000003",
             .origin_item = "007"})
      // C2 keeps another item; C3 had only the one moved away.
      .visit({.sale = "0000000200"})
      .tab({.sale = "0000000200", .tab = "0000000002", .label = "C2"})
      .item({.sale = "0000000200", .tab = "0000000002", .item = "005", .companions = 1})
      .item({.sale = "0000000200", .tab = "0000000002", .item = "006"})
      .visit({.sale = "0000000300"})
      .tab({.sale = "0000000300", .tab = "0000000003", .label = "C3"})
      .item({.sale = "0000000300", .tab = "0000000003", .item = "007", .companions = 1});

  EXPECT_EQ(setApagaItensComanda(module(), kBranch, kSale, "0000000001", "001"), Variant(""));
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{"001"});
  EXPECT_EQ(floor().items_on("0000000200", "0000000002"), Items{"006"});
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000002"}}), 1);
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", "0000000200"}}), 1);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000003"}}), 0);
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", "0000000300"}}), 0);
  EXPECT_EQ(floor().count("ITCOMANDAEST"), 0);
}

// Tab cards are reused: earlier visits' tabs with the same label and number were sold or passed
// on, and their rows are the record of those sales.
TEST_P(TabItems, AnItemsOriginIsLookedForAmongOpenTabsOnly) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
      .item({.sale = kSale,
             .tab = "0000000001",
             .item = "001",
             .origin_label = "C2",
             .origin_tab = "0000000002",
             .origin_item = "005"});
  for (const auto& [sale, status] : {std::pair<std::string, std::string>{"0000000200", "A"},
                                     {"0000000300", "X"},
                                     {"0000000400", "P"}}) {
    floor()
        .visit({.sale = sale})
        .tab({.sale = sale, .tab = "0000000002", .label = "C2", .status = status})
        .item({.sale = sale, .tab = "0000000002", .item = "005", .companions = 1});
  }
  EXPECT_EQ(setApagaItensComanda(module(), kBranch, kSale, "0000000001", "002"), Variant(""));
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{});
  // The open origin is cleaned up, and goes with its visit, left empty.
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", "0000000200"}}), 0);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRVENDAREST", "0000000200"}}), 0);
  // The sold and the passed-on tab keep everything.
  for (const char* sale : {"0000000300", "0000000400"}) {
    SCOPED_TRACE(sale);
    EXPECT_EQ(floor().items_on(sale, "0000000002"), Items{"005"});
    EXPECT_EQ(floor().count("ITCOMANDAEST", {{"NRVENDAREST", sale}}), 1);
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRVENDAREST", sale}}), 1);
    EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", sale}}), 1);
  }
}

TEST_P(TabItems, ASoldTabIsMarkedAndAFailureAnswered) {
  floor().visit({.sale = kSale}).tab({.sale = kSale, .tab = "0000000001", .label = "C1"});
  EXPECT_TRUE(setVendaComanda(module(), kBranch, "0000000001", kSale).is_unassigned());
  EXPECT_EQ(floor().value("COMANDAVEN", "IDSTCOMANDA", {}), Variant("X"));

  break_table("COMANDAVEN");
  EXPECT_FALSE(setVendaComanda(module(), kBranch, "0000000001", kSale).as_string().empty());
}

ZEL_ENGINE_TEST_SUITE(TabItems);

}  // namespace
}  // namespace zel::tables_test
