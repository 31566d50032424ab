// Surcharges of paid items, paid and cancelled products, kept-item lists and the sold tab.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/messages.h"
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
  // The one message the host was given, which the sale log holds too.
  void expect_one_report(const CollectingMessageSink& host, const std::string& operation,
                         const std::vector<std::string>& mentions) {
    ASSERT_EQ(host.messages().size(), 1u);
    const HostMessage& message = host.messages()[0];
    EXPECT_EQ(message.text.rfind(operation + " ->", 0), 0u) << message.text;
    EXPECT_EQ(message.kind, 3);
    for (const std::string& m : mentions) {
      EXPECT_NE(message.text.find(m), std::string::npos) << m << " in " << message.text;
    }
    const std::vector<std::string> log = sale_log();
    EXPECT_NE(std::find(log.begin(), log.end(), message.text), log.end()) << message.text;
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

// A paid surcharge whose tab is not there is still owed somewhere: the cashier must hear of it,
// or the next closing charges it again.
TEST_P(TabItems, ASurchargeWhoseTabIsNotThereIsReported) {
  two_tabs_with_surcharges();
  paid({{.sale = kSale, .tab = "0000000009", .item = "001", .surcharge = 1.00},
        {.sale = kSale, .tab = "0000000001", .item = "001", .surcharge = 0.50}});
  CollectingMessageSink host;
  EXPECT_TRUE(setAcrescimoComanda(module(), kBranch, kSale, "").is_unassigned());
  expect_surcharges(4.50, 3.00, 4.00);
  expect_one_report(host, "setAcrescimoComanda", {"0000000009", kSale});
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
      .tab({.sale = kSale, .tab = "0000000002", .label = "C2"})
      .item({.sale = kSale, .tab = "0000000002", .item = "001", .product = "P1"});
  // A paid P3 row without its item number takes the one P3 item that no row names: the cancelled
  // row names 004, so 005 goes.
  paid({{.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"},
        {.sale = kSale, .tab = "0000000001", .item = "", .product = "P3"}});
  cancelled({{.sale = kSale, .tab = "0000000001", .item = "003", .product = "P2"},
             {.sale = kSale, .tab = "0000000001", .item = "004", .product = "P3"}});

  EXPECT_TRUE(setLimpaProdNatMesa(module()).is_unassigned());
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{"002"});
  EXPECT_EQ(floor().items_on(kSale, "0000000002"), Items{"001"});
}

// Cancelled rows carry the product; the item number only when the front end sends it. Without
// it, an item of the product leaves the tab only when no other could have been meant.
TEST_P(TabItems, ACancelledRowWithoutItsItemNumberTakesAnItemOnlyWhenNoOtherCouldBeMeant) {
  struct Case {
    const char* name;
    std::string product_003;  // 001 and 002 are P1, 004 is P2
    std::vector<PaidItem> paid;
    std::vector<Variant> cancelled;  // NRPRODCOMVEN of each cancelled P1 row; empty: no column
    int cancelled_rows;
    Items left;
    bool reported;
  };
  const PaidItem paid_001 = {.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"};
  const Case cases[] = {
      {"named", "P1", {}, {Variant("002")}, 1, {"001", "003", "004"}, false},
      {"three owed, two cancelled", "P1", {}, {}, 2, {"001", "002", "003", "004"}, true},
      {"one left once the paid one goes", "P3", {paid_001}, {}, 1, {"003", "004"}, false},
      {"one per row", "P3", {}, {}, 2, {"003", "004"}, false},
      {"two left once the paid one goes", "P1", {paid_001}, {}, 1, {"002", "003", "004"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases[0]) restart();
    floor()
        .visit({.sale = kSale})
        .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "002", .product = "P1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "003", .product = c.product_003})
        .item({.sale = kSale, .tab = "0000000001", .item = "004", .product = "P2"});
    paid(c.paid);
    // The cancelled-item rows of a closing need not carry the item number column at all.
    std::vector<std::string> columns = {"CDFILIAL", "NRVENDAREST", "NRCOMANDA", "CDPRODUTO"};
    if (!c.cancelled.empty()) columns.push_back("NRPRODCOMVEN");
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < c.cancelled_rows; ++i) {
      rows.push_back({kBranch, kSale, "0000000001", "P1"});
      if (!c.cancelled.empty()) rows.back().push_back(c.cancelled.at(static_cast<size_t>(i)));
    }
    module().datasets.slots[2] = ClientDataSet::from_rows(columns, rows);

    CollectingMessageSink host;
    EXPECT_TRUE(setLimpaProdNatMesa(module()).is_unassigned());
    EXPECT_EQ(floor().items_on(kSale, "0000000001"), c.left);
    if (c.reported) {
      expect_one_report(host, "setLimpaProdNatMesa", {"0000000001", "P1"});
    } else {
      EXPECT_TRUE(host.messages().empty());
    }
  }
}

// A row that names no tab matches no item of any tab: it is skipped, and the others still go.
TEST_P(TabItems, AClosingRowWithoutItsTabIsSkippedAndLogged) {
  const Variant tabs[] = {Variant(""), Variant::null()};
  for (const Variant& tab : tabs) {
    SCOPED_TRACE(tab.describe());
    if (&tab != &tabs[0]) restart();
    floor()
        .visit({.sale = kSale})
        .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "002", .product = "P2"});
    paid({{.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"}});
    module().datasets.slots[2] = ClientDataSet::from_rows(
        {"CDFILIAL", "NRVENDAREST", "NRCOMANDA", "NRPRODCOMVEN", "CDPRODUTO"},
        {{kBranch, kSale, tab, "002", "P2"}});
    EXPECT_TRUE(setLimpaProdNatMesa(module()).is_unassigned());
    EXPECT_FALSE(module().InTransaction());
    EXPECT_EQ(committed().items_on(kSale, "0000000001"), Items{"002"});
    const std::vector<std::string> log = sale_log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                             return line.find("Row 1 of cdsItensCanc") != std::string::npos &&
                                    line.find("NRCOMANDA") != std::string::npos;
                           }),
              log.end());
  }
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
  // The last two name numbers that are no items of the tab: the list is wrong, and keeping
  // nothing in their place would delete items still owed.
  const char* const lists[] = {"00201", "x", "02;010", ";", "004", "002011"};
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

// An emptied origin tab goes; its restaurant sale only when no tab of it is left, whether that is
// the tab being paid or another tab of the origin's visit.
TEST_P(TabItems, AnOriginTabsSaleGoesOnlyWhenNoTabOfItIsLeft) {
  struct Case {
    const char* name;
    std::string origin_sale;
    bool other_tab;  // the origin's visit has another tab with an item
    long origin_sale_left;
  };
  const Case cases[] = {
      {"the paid tab's own visit", kSale, false, 1},
      {"a visit with another tab", "0000000200", true, 1},
      {"a visit of its own", "0000000200", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases[0]) restart();
    floor()
        .visit({.sale = kSale})
        .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
        .item({.sale = kSale, .tab = "0000000001", .item = "001"})
        .item({.sale = kSale,
               .tab = "0000000001",
               .item = "002",
               .origin_label = "C2",
               .origin_tab = "0000000002",
               .origin_item = "005"});
    if (c.origin_sale != kSale) floor().visit({.sale = c.origin_sale});
    floor()
        .tab({.sale = c.origin_sale, .tab = "0000000002", .label = "C2"})
        .item({.sale = c.origin_sale, .tab = "0000000002", .item = "005"});
    if (c.other_tab) {
      floor()
          .tab({.sale = c.origin_sale, .tab = "0000000004", .label = "C4"})
          .item({.sale = c.origin_sale, .tab = "0000000004", .item = "001"});
    }
    EXPECT_EQ(setApagaItensComanda(module(), kBranch, kSale, "0000000001", "001"), Variant(""));
    EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{"001"});
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000002"}}), 0);
    EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", c.origin_sale}}), c.origin_sale_left);
    EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", kSale}}), 1);
    if (c.other_tab) {
      EXPECT_EQ(floor().items_on(c.origin_sale, "0000000004"), Items{"001"});
    }
  }
}

// Item numbers are as wide as the tab writes them; a run of kept numbers is cut at that width.
TEST_P(TabItems, KeptNumbersAreReadAtTheWidthOfTheTabsOwnNumbers) {
  struct Case {
    std::string kept;
    Items left;
  };
  const Case cases[] = {
      {"000002", {"000002"}},
      {"000002000010", {"000002", "000010"}},
      {"000010;000001", {"000001", "000010"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kept '" + c.kept + "'");
    if (&c != &cases[0]) restart();
    floor().visit({.sale = kSale}).tab({.sale = kSale, .tab = "0000000001", .label = "C1"});
    for (const char* item : {"000001", "000002", "000010"}) {
      floor().item({.sale = kSale, .tab = "0000000001", .item = item, .remarks = 1});
    }
    EXPECT_EQ(setApagaItensComanda(module(), kBranch, kSale, "0000000001", c.kept), Variant(""));
    EXPECT_EQ(floor().items_on(kSale, "0000000001"), c.left);
    EXPECT_EQ(floor().count("OBSITCOMANDAVEN"), static_cast<long>(c.left.size()));
  }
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
             .origin_item = "005"})
      .item({.sale = kSale, .tab = "0000000001", .item = "002"});  // kept
  for (const auto& [sale, status] : {std::pair<std::string, std::string>{"0000000200", "A"},
                                     {"0000000300", "X"},
                                     {"0000000400", "P"}}) {
    floor()
        .visit({.sale = sale})
        .tab({.sale = sale, .tab = "0000000002", .label = "C2", .status = status})
        .item({.sale = sale, .tab = "0000000002", .item = "005", .companions = 1});
  }
  EXPECT_EQ(setApagaItensComanda(module(), kBranch, kSale, "0000000001", "002"), Variant(""));
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{"002"});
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
