/*
 * Checks the residue rules that move cents of a sale's spread discount and service charge between
 * its items. It tests them first as pure functions on a ResidueItem, then through whole recordings
 * on the ResidueCorrectionTest fixture. The pure tests fix the sign convention. A positive residue
 * is discount spread too high, so an item gives a cent back. A negative one is discount spread too
 * low, so an item takes a cent, but never one that would bring its net value to zero. The
 * recording tests place an order, read back the residue_items rows and log lines, and check that
 * item shares add up to the sale's amounts in both emission modes, N and E.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rounding.h"
#include "sales/recording_fixture.h"
#include "sales/residue_rules.h"

namespace zel::sales {
namespace {

using testing::Order;
using testing::Table;

// Builds a one-item fixture whose share fields start equal to its discount and surcharge, so a
// test can see whether a move keeps each pair in step.
ResidueItem an_item(double quantity, double price, double discount, double surcharge = 0) {
  ResidueItem item;
  item.sequence = "001";
  item.quantity = quantity;
  item.unit_price = price;
  item.discount = discount;
  item.discount_share = discount;
  item.surcharge = surcharge;
  item.surcharge_share = surcharge;
  return item;
}

// One cent moves per call, and only in the residue's direction. With 0.02 too much, a discount of
// 0.50 gives one cent back and 0.01 stays. With −0.03, a 0.01 item lifted by a 0.05 surcharge
// takes one cent and −0.02 stays.
TEST(ResidueRules, ACentMovesOnlyWhereTheItemCanTakeIt) {
  struct Case {
    const char* name;
    ResidueItem item;
    double residue;
    bool takes;
    double discount_after;
    double residue_after;
  };
  const std::vector<Case> cases = {
      {"too much discount, item without discount", an_item(1, 10, 0), 0.01, false, 0, 0.01},
      {"too much discount, item gives a cent back", an_item(1, 10, 0.5), 0.02, true, 0.49, 0.01},
      {"too little discount, one-cent item", an_item(1, 0.01, 0), -0.01, false, 0, -0.01},
      {"too little discount, item kept above zero", an_item(1, 0.02, 0), -0.01, true, 0.01, 0},
      {"too little discount, item would reach zero", an_item(1, 0.02, 0.01), -0.01, false, 0.01,
       -0.01},
      {"too little discount, surcharge keeps it above zero", an_item(1, 0.01, 0, 0.05), -0.03, true,
       0.01, -0.02},
      {"residue spent", an_item(1, 10, 0.5), 0, false, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The yes/no check and the move must agree: where the check says no, the move returns the
    // residue unchanged and leaves the discount alone.
    EXPECT_EQ(takes_discount_cent(c.item, c.residue), c.takes);
    // A copy, so c.item still holds the values from before the move.
    ResidueItem item = c.item;
    EXPECT_EQ(move_discount_cent(item, c.residue), c.residue_after);
    EXPECT_EQ(item.discount, c.discount_after);
    EXPECT_EQ(item.discount_share, c.discount_after) << "the share moves with the discount";
    // Moving discount cents never touches the surcharge.
    EXPECT_EQ(item.surcharge, c.item.surcharge);
  }
}

TEST(ResidueRules, AResidueLeftAfterManyCentsIsExact) {
  // Ten cents moved one by one end at exactly 0, never at a binary remainder.
  ResidueItem item = an_item(1, 100, 0);
  double residue = -0.1;
  // Each call moves one cent from the residue onto the discount (−0.10, −0.09 … 0), and the exact
  // comparisons below hold only if every step lands on the cent.
  for (int i = 0; i < 10; ++i) residue = move_discount_cent(item, residue);
  EXPECT_EQ(residue, 0);
  EXPECT_EQ(item.discount, 0.1);
}

// 10 / 30 × 100 = 33.333… comes back with two decimals as 33.33; a zero base yields 0 instead of a
// division by zero.
TEST(ResidueRules, PercentagesOfAZeroBaseAreZero) {
  EXPECT_EQ(residue_percentage(10, 30), 33.33);
  EXPECT_EQ(residue_percentage(10, 0), 0);
  EXPECT_EQ(residue_percentage(0, 0), 0);
}

// Unlike the discount, the surcharge takes the whole difference in one call by subtracting it:
// 3.33 − (−0.01) = 3.34, then 3.34 − 0.02 = 3.32, with surcharge_share kept equal each time.
TEST(ResidueRules, TheSurchargeDifferenceIsAbsorbedWhole) {
  ResidueItem item = an_item(1, 10, 3.339, 3.33);
  absorb_surcharge(item, -0.01);
  EXPECT_EQ(item.surcharge, 3.34);
  EXPECT_EQ(item.surcharge_share, 3.34);
  EXPECT_EQ(item.discount, 3.33) << "the discount is rewritten cut to the cent";
  absorb_surcharge(item, 0.02);
  EXPECT_EQ(item.surcharge, 3.32);
}

TEST(ResidueRules, CorrectedIcmsComesFromTheItemsOwnRowAndRate) {
  struct Case {
    const char* name;
    ResidueItem item;
    double rate;
    bool included;
    double icms;
  };
  // The complement is added to the unit price before the quantity multiplies it, as the second
  // case's 2 × 5.25 shows.
  ResidueItem with_complement = an_item(2, 5, 1.00, 0.50);
  with_complement.complement = 0.25;
  const std::vector<Case> cases = {
      // (2 × 5.00 − 1.00 + 0.50) × 18 % = 1.71
      {"tax on top", an_item(2, 5, 1.00, 0.50), 18, false, 1.71},
      // (2 × 5.25 − 1.00 + 0.50) × 18 % = 1.80
      {"tax on top, complement", with_complement, 18, false, 1.80},
      // 18 × 11.80 / 118 = 1.80
      {"tax included", an_item(1, 11.80, 0), 18, true, 1.80},
      // 18 × (11.80 − 1.18 + 0.59) / 118 = 1.71
      {"tax included, net of discount and surcharge share", an_item(1, 11.80, 1.18, 0.59), 18, true,
       1.71},
      {"no rate", an_item(1, 10, 0), 0, false, 0},
  };
  // Tax on top is net value × rate / 100; tax included takes rate / (100 + rate) of the net value;
  // a zero rate gives zero either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(corrected_icms_amount(c.item, c.rate, c.included), c.icms, 1e-9);
  }
}

// Recording fixture for the residue correction: each recording test places a counter order,
// records it, and reads the items back through the residue_items query.
class ResidueCorrectionTest : public testing::RecordingTest {
 protected:
  // The emission mode picks the correction variant: N logs Venda NFCE-SAT, E logs Venda ECF.
  Order order(const std::string& mode) {
    Order o = Order::counter();
    o.request().emission_mode = mode;
    return o;
  }
  // After the correction the items carry the sale's discount and surcharge to the cent.
  void expect_shares_add_up(double discount, double surcharge) {
    // Sums every item's discount share and service-charge share, then compares the sums cut with
    // Trunc2, so the expected totals can be written in cents.
    const Table items = read("residue_items");
    double discount_shares = 0;
    double surcharge_shares = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      discount_shares += items.number(i, "VRRATDESCVEN");
      surcharge_shares += items.number(i, "VRRATTXSERV");
    }
    EXPECT_EQ(Trunc2(discount_shares), discount);
    EXPECT_EQ(Trunc2(surcharge_shares), surcharge);
  }
};

// A discount of 10.00 over three 10.00 items spreads 3.33 each, 9.99 in all, so −0.01 is left and
// the first of the tied items takes it. Over 5, 20 and 5 the shares come to 10.01, one cent too
// much, and the 20.00 item gives it back. sign_line is the log line naming the residue's sign; the
// printer case checks none.
TEST_P(ResidueCorrectionTest, TheDiscountResidueGoesToTheLargestItemsInBothVariants) {
  struct Case {
    const char* name;
    const char* mode;
    std::vector<double> prices;  // one of each, rate group 01
    std::vector<double> discounts;
    const char* sign_line;
    const char* variant_line;
  };
  const std::vector<Case> cases = {
      // 3.33 each leave 0.01 over; the items tie, the first takes it.
      {"electronic invoice, too little",
       "N",
       {10, 10, 10},
       {3.34, 3.33, 3.33},
       "doDescRat < 0",
       "Venda NFCE-SAT"},
      {"fiscal printer, too little", "E", {10, 10, 10}, {3.34, 3.33, 3.33}, nullptr, "Venda ECF"},
      // Shares 1.67, 6.67, 1.67 are a cent too much: the largest item gives it back.
      {"electronic invoice, too much",
       "N",
       {5, 20, 5},
       {1.67, 6.66, 1.67},
       "doDescRat > 0",
       "Venda NFCE-SAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts the fixture, so the tables are empty and numbering starts again at
    // 0000000001.
    TearDown();
    SetUp();
    Order o = order(c.mode);
    for (double price : c.prices) o.item("P1", 1, price);
    // The tab's discount, given as text.
    o.tab("VRDESCOMANDA", "10");
    EXPECT_EQ(record(o).as_string(), "0000000001");

    const Table items = read("residue_items");
    ASSERT_EQ(items.size(), c.discounts.size());
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(items.text(i, "NRSEQUITVEND"));
      EXPECT_EQ(items.number(i, "VRDESITVEND"), c.discounts[i]);
      EXPECT_EQ(items.number(i, "VRRATDESCVEN"), c.discounts[i]);
      // The electronic invoice's tax row follows the corrected discount; the printer computes
      // its own tax, and its rows keep what the item loop wrote. 18 % of the item's net value
      // either way: the printer's rows were written with the uncorrected share.
      const double written_discount =
          std::string(c.mode) == "E" ? Trunc2(c.prices[i] * 9.99 / 30) : c.discounts[i];
      EXPECT_NEAR(items.number(i, "VRIMPOPRODIT"), (c.prices[i] - written_discount) * 18 / 100,
                  1e-9);
    }
    // In either mode the shares end up summing to the 10.00 discount and no surcharge.
    expect_shares_add_up(10.00, 0);
    EXPECT_TRUE(logged(c.variant_line));
    if (c.sign_line) {
      EXPECT_TRUE(logged(c.sign_line));
    }
  }
}

// Tax regime 01 puts the 18 % inside the price: the first item, discounted 3.34, holds 18 × 6.66 /
// 118, and the others hold 18 × 6.67 / 118.
TEST_P(ResidueCorrectionTest, ATaxIncludedItemTakesItsTaxOutOfItsCorrectedNetPrice) {
  Order o = order("N");
  o.item("P1", 1, 10).item("P1", 1, 10).item("P1", 1, 10);
  o.tab("VRDESCOMANDA", "10");
  o.request().tax_regime = "01";
  EXPECT_EQ(record(o).as_string(), "0000000001");
  const Table items = read("residue_items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.number(0, "VRDESITVEND"), 3.34);
  for (size_t i = 0; i < items.size(); ++i) {
    // 18 % inside the price the item is sold for after its discount.
    EXPECT_NEAR(items.number(i, "VRIMPOPRODIT"), 18 * (10 - items.number(i, "VRDESITVEND")) / 118,
                1e-9)
        << i;
  }
}

TEST_P(ResidueCorrectionTest, ThePrinterCorrectsEachRateThenTheRateWithTheLargestDiscount) {
  // Discount 10.00 over 35.00: 28.57 %. Rate 01 (30.00) expects 8.57 but its items took 2.85
  // each; rate 02 (5.00) took its 1.42. The rate pass brings rate 01 to 8.57, the sale pass puts
  // the last cent on rate 01, the rate with the largest discount; rate 02 is never touched.
  Order o = order("E");
  o.item("P1", 1, 10, "01").item("P1", 1, 10, "01").item("P1", 1, 10, "01");
  o.item("P1", 1, 5, "02");
  o.tab("VRDESCOMANDA", "10");
  EXPECT_EQ(record(o).as_string(), "0000000001");

  // Rate 01's three items at 2.85 make 8.55, which is 0.02 short of 8.57, so the rate pass gives a
  // cent each to the first and second items (2.86, 2.86). With rate 02's 1.42 the sale then comes
  // to 9.99, and the sale pass puts the last cent on rate 01's first item, making it 2.87.
  const std::vector<double> expected = {2.87, 2.86, 2.85, 1.42};
  const Table items = read("residue_items");
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items.number(i, "VRDESITVEND"), expected[i]) << i;
  }
  expect_shares_add_up(10.00, 0);
  EXPECT_TRUE(logged("Início acerta problemas de rateio do desconto ou acréscimo por alíquota"));
  EXPECT_TRUE(logged("Valor de desconto do cupom salvo no banco: 9,99"));
  EXPECT_TRUE(logged("Fim acerta problemas de rateio do desconto ou acréscimo por alíquota"));
  // The check that starts the correction, logged with comma decimals: the saved discount 9,99
  // against the expected 10, and surcharge 0 against 0.
  EXPECT_TRUE(logged("9,99<>10 or 0<>0"));
}

TEST_P(ResidueCorrectionTest, TheSurchargeResidueGoesToTheLargestItemWithItsTax) {
  // Service charge 10.00 over three items of 10.00: 3.33 each, one cent short.
  Order o = order("N");
  o.item("P1", 1, 10).item("P1", 1, 10).item("P1", 1, 10);
  o.tab("VRTXSERVICO", "10");
  EXPECT_EQ(record(o).as_string(), "0000000001");

  // 10.00 over three items gives 3.33 each, 9.99 in all; the first item takes the missing cent in
  // both its surcharge and its service-charge share.
  const std::vector<double> expected = {3.34, 3.33, 3.33};
  const Table items = read("residue_items");
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items.number(i, "VRACRITVEND"), expected[i]) << i;
    EXPECT_EQ(items.number(i, "VRRATTXSERV"), expected[i]) << i;
  }
  // 18 % of 10.00 + 3.34, from the corrected row.
  EXPECT_NEAR(items.number(0, "VRIMPOPRODIT"), (10 + 3.34) * 18 / 100, 1e-9);
  expect_shares_add_up(0, 10.00);
  // The surcharge correction announces itself with this log line.
  EXPECT_TRUE(logged("Acerta valor de acréscimo"));
}

TEST_P(ResidueCorrectionTest, ASpecialProductLeavesTheRatePassWithNoSurchargeGiven) {
  // The service-charge product is billed whole on its own rate and never takes a residue.
  struct Case {
    const char* name;
    const char* tab_column;
    const char* amount;
    std::vector<double> prices;
    std::vector<double> discounts;   // of the items before the product
    std::vector<double> surcharges;  // the same
  };
  // In the discount case the product takes no discount share and keeps its 3.00 as surcharge. In
  // the service-charge case, 15.00 over 100.00 and 50.00 is exactly 10.00 and 5.00, so neither
  // item gets more.
  const std::vector<Case> cases = {
      {"discount", "VRDESCOMANDA", "10", {10, 10, 10}, {3.34, 3.33, 3.33}, {0, 0, 0}},
      // The service charge spread exactly over the items is not put on them a second time.
      {"service charge", "VRTXSERVICO", "15", {100, 50}, {0, 0}, {10, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case, so the sale is again 0000000001.
    TearDown();
    SetUp();
    Order o = order("E");
    for (double price : c.prices) o.item("P1", 1, price);
    o.item("TAXA", 1, 3, "02");
    o.tab(c.tab_column, c.amount);
    EXPECT_EQ(record(o).as_string(), "0000000001");

    // In both cases the rate pass logs a saved surcharge of 0, whether or not the tab carried a
    // service charge.
    EXPECT_TRUE(logged("Valor de acréscimo do cupom salvo no banco: 0"));
    const Table items = read("residue_items");
    ASSERT_EQ(items.size(), c.prices.size() + 1);
    for (size_t i = 0; i < c.prices.size(); ++i) {
      EXPECT_EQ(items.number(i, "VRDESITVEND"), c.discounts[i]) << i;
      EXPECT_EQ(items.number(i, "VRACRITVEND"), c.surcharges[i]) << i;
    }
    // The special product is recorded after the ordinary items, so its row follows theirs.
    const size_t product = c.prices.size();
    EXPECT_EQ(items.text(product, "CDPRODUTO"), "TAXA");
    EXPECT_EQ(items.number(product, "VRDESITVEND"), 0);
    EXPECT_EQ(items.number(product, "VRACRITVEND"), 3);
    // No combined surcharge-and-discount correction is logged for these sales.
    EXPECT_FALSE(logged("Acerta valor de acréscimo e desconto"));
  }
}

// 30.00 and 70.00 split a 10.00 discount into exactly 3.00 and 7.00, so the check logs 10<>10 and
// neither variant runs.
TEST_P(ResidueCorrectionTest, NothingIsCorrectedWhenBothPairsAgreeToTheCent) {
  for (const char* mode : {"N", "E"}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    Order o = order(mode);
    o.item("P1", 1, 30).item("P1", 1, 70);
    o.tab("VRDESCOMANDA", "10");
    EXPECT_EQ(record(o).as_string(), "0000000001");
    EXPECT_TRUE(logged("10<>10 or 0<>0"));
    EXPECT_FALSE(logged("Venda NFCE-SAT"));
    EXPECT_FALSE(logged("Venda ECF"));
    const Table items = read("residue_items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.number(0, "VRDESITVEND"), 3.00);
    EXPECT_EQ(items.number(1, "VRDESITVEND"), 7.00);
  }
}

// Sale kind 30 keeps the service charge on the header: no item gets a surcharge or a share, and
// the check compares 0 with 0 on both pairs.
TEST_P(ResidueCorrectionTest, SalesWithTheServiceChargeInTheHeaderKeepItOffTheItems) {
  for (const char* mode : {"N", "E"}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    Order o = order(mode);
    o.item("P1", 1, 10).item("P1", 1, 10).item("P1", 1, 10);
    o.tab("VRTXSERVICO", "10");
    o.request().sale_kind = 30;
    EXPECT_EQ(record(o).as_string(), "0000000001");
    const Table items = read("residue_items");
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items.number(i, "VRACRITVEND"), 0) << i;
      EXPECT_EQ(items.number(i, "VRRATTXSERV"), 0) << i;
    }
    EXPECT_TRUE(logged("0<>0 or 0<>0"));
  }
}

TEST_P(ResidueCorrectionTest, AResidueNoItemCanTakeStaysAndTheSaleEnds) {
  // Nothing to spread over (a one-cent item and the service-charge product): the base is zero,
  // the discount of 0.05 stays with no item, and the one-cent item is never driven to zero.
  for (const char* mode : {"N", "E"}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    Order o = order(mode);
    o.item("P1", 1, 0.01).item("TAXA", 1, 5);
    o.tab("VRDESCOMANDA", "0.05");
    EXPECT_EQ(record(o).as_string(), "0000000001");
    // The residue is logged as negative, meaning too little discount, and is left on no item; the
    // sale still reaches its closing log line.
    EXPECT_TRUE(logged("Resíduo de desconto sem item que o absorva: -0,05"));
    const Table items = read("residue_items");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.number(0, "VRDESITVEND"), 0);
    EXPECT_EQ(items.number(1, "VRDESITVEND"), 0);
    EXPECT_EQ(items.number(1, "VRACRITVEND"), 5);
    EXPECT_TRUE(logged("Fim da setGeraVendas V2"));
  }
}

ZEL_ENGINE_TEST_SUITE(ResidueCorrectionTest);

}  // namespace
}  // namespace zel::sales
