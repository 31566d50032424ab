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
};

TEST_P(TabItems, EveryTabOfTheSaleLosesTheSurchargeOfEveryPaidItem) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1", .surcharge = 5.00})
      .tab({.sale = kSale, .tab = "0000000002", .label = "C2", .surcharge = 3.00})
      .visit({.sale = "0000000200"})
      .tab({.sale = "0000000200", .tab = "0000000003", .label = "C3", .surcharge = 4.00});
  paid({{.sale = kSale, .tab = "0000000001", .item = "001", .surcharge = 1.25},
        {.sale = kSale, .tab = "0000000001", .item = "002", .surcharge = 0.50}});

  EXPECT_TRUE(setAcrescimoComanda(module(), kBranch, kSale, "").is_unassigned());
  EXPECT_DOUBLE_EQ(surcharge_of(kSale, "0000000001"), 3.25);
  EXPECT_DOUBLE_EQ(surcharge_of(kSale, "0000000002"), 1.25);
  EXPECT_DOUBLE_EQ(surcharge_of("0000000200", "0000000003"), 4.00);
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

TEST_P(TabItems, PaidAndCancelledProductsLeaveTheirTabs) {
  floor()
      .visit({.sale = kSale})
      .tab({.sale = kSale, .tab = "0000000001", .label = "C1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"})
      .item({.sale = kSale, .tab = "0000000001", .item = "002", .product = "P1"})  // not paid
      .item({.sale = kSale, .tab = "0000000001", .item = "003", .product = "P2"})
      .item({.sale = kSale, .tab = "0000000001", .item = "004", .product = "P3"})
      .tab({.sale = kSale, .tab = "0000000002", .label = "C2"})
      .item({.sale = kSale, .tab = "0000000002", .item = "001", .product = "P1"});
  paid({{.sale = kSale, .tab = "0000000001", .item = "001", .product = "P1"}});
  cancelled({{.sale = kSale, .tab = "0000000001", .item = "003", .product = "P2"}});

  EXPECT_TRUE(setLimpaProdNatMesa(module()).is_unassigned());
  EXPECT_EQ(floor().items_on(kSale, "0000000001"), Items{"004"});
  EXPECT_EQ(floor().items_on(kSale, "0000000002"), Items{"001"});
}

TEST_P(TabItems, ATabKeepsEveryItemWhoseNumberOccursInTheKeptList) {
  struct Case {
    std::string kept;
    Items left;
  };
  const Case cases[] = {
      {"001;003", {"001", "003"}},
      {"0010", {"001", "010"}},  // no separator: a number inside the text counts as listed
      {"x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kept '" + c.kept + "'");
    if (&c != &cases[0]) restart();
    floor().visit({.sale = kSale}).tab({.sale = kSale, .tab = "0000000001", .label = "C1"});
    for (const char* item : {"001", "002", "003", "010"}) {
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
