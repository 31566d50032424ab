/*
 * Tests how a sale-level discount and surcharge are split over the items and turned into item
 * money columns. The Sale helper copies the recorder's order of calls. First add_items_to_figures
 * fills the sale's bases from the pre-pass rows. Then GroupSubtotals sums every item per rate
 * group. Then one Apportioner answers each item's shares through next, and each answer is handed
 * back through add_given before the next item. The remaining tests call add_items_to_figures,
 * GroupSubtotals, effective_service_flag, item_money_columns and LargestItem on their own, with
 * hand-built amounts whose expected cents are worked out in the cases.
 */
#include "sales/apportionment.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace zel::sales {
namespace {

// Builds an item of the given quantity and unit price in rate group "01", product "P1" unless told
// otherwise; every other money field keeps its ItemAmounts default, so discounts, surcharges and
// complements start empty.
ItemAmounts item(double quantity, double price, const std::string& group = "01",
                 const std::string& product = "P1") {
  ItemAmounts a;
  a.quantity = quantity;
  a.price = price;
  a.rate_group = group;
  a.product = product;
  return a;
}

// One sale under test: mode "E" is the fiscal-printer emission the tests compare against mode "N",
// and sale_kind 1 is the plain kind that kind 31 is contrasted with.
struct Sale {
  SaleFigures figures;
  std::vector<PrePassRow> rows;
  SpecialProducts special;
  std::string mode = "E";
  int sale_kind = 1;

  // Appends a pre-pass row with service flag "S" by default and a false third field, the one
  // TabSurchargeAlreadyOnItemsIsNotSpreadAgain sets true for items whose surcharge already came
  // from the tab; returning *this lets items chain.
  Sale& with(ItemAmounts amounts, const std::string& service_flag = "S") {
    rows.push_back({std::move(amounts), service_flag, false});
    return *this;
  }

  // Runs the pre-pass and the loop the way the recorder does; answers the shares item by item.
  std::vector<ItemShares> spread() {
    // Must run before the Apportioner is built, since it fills apportionment_base and service_base
    // and may net discount against surcharge; the last flag is true only in mode "E", the only
    // mode where FiscalPrinterNetsDiscountAgainstSurcharge sees netting.
    add_items_to_figures(figures, rows, special, false, false, mode == "E");
    std::vector<ItemAmounts> amounts;
    for (const PrePassRow& r : rows) amounts.push_back(r.amounts);
    // Subtotals are taken over all rows, special products and one-cent items included, which is
    // why those still weigh on the other items' group shares.
    const GroupSubtotals subtotals(amounts);
    Apportioner apportioner(figures, mode, sale_kind);
    std::vector<ItemShares> shares;
    for (const PrePassRow& r : rows) {
      // With no service charge on the sale, an "N" flag is read as "S" (see
      // ServiceFlagIsYesWithoutServiceCharge).
      const std::string flag = effective_service_flag(r.service_flag, figures.service_charge);
      // is_spreadable keeps special products out of the shares; the item's whole rate-group
      // subtotal goes with it.
      ItemShares s = apportioner.next(r.amounts, is_spreadable(r.amounts, special), flag,
                                      subtotals.of(r.amounts.rate_group));
      apportioner.add_given(s);
      shares.push_back(s);
    }
    return shares;
  }
};

// 10.00 over items of 30.00 and 70.00 gives a base of 100.00 and exact shares of 3.00 and 7.00 in
// both modes, with no surcharge spread.
TEST(Apportionment, DiscountOverTwoItemsInBothEmissionModes) {
  for (const char* mode : {"E", "N"}) {
    Sale sale;
    sale.mode = mode;
    sale.figures.sale_discount = 10.00;
    sale.with(item(1, 30.00)).with(item(1, 70.00));
    const auto shares = sale.spread();
    EXPECT_EQ(sale.figures.apportionment_base, 100.00) << mode;
    EXPECT_EQ(shares[0].discount, 3.00) << mode;
    EXPECT_EQ(shares[1].discount, 7.00) << mode;
    EXPECT_EQ(shares[0].surcharge + shares[1].surcharge, 0) << mode;
  }
}

TEST(Apportionment, FiscalPrinterCutsPercentagesAndSharesOthersRound) {
  // 2.00 over items of 1.00 and 2.00: 66.66 % cut in mode "E", kept whole in mode "N".
  Sale printer;
  // Default kind 1 in mode "E": the second item, at twice the price, takes exactly twice the cut
  // share, 2 × 0.66 = 1.32.
  printer.figures.sale_discount = 2.00;
  printer.with(item(1, 1.00)).with(item(1, 2.00));
  auto shares = printer.spread();
  EXPECT_EQ(shares[0].discount, 0.66);
  EXPECT_EQ(shares[1].discount, 1.32);

  Sale kind31 = Sale{};
  kind31.sale_kind = 31;  // fiscal printer, shares rounded instead of cut
  kind31.figures.sale_discount = 2.00;
  kind31.with(item(1, 1.00)).with(item(1, 2.00));
  shares = kind31.spread();
  EXPECT_EQ(shares[0].discount, 0.66);
  EXPECT_EQ(shares[1].discount, 1.33);

  Sale nfce;
  nfce.mode = "N";
  nfce.figures.sale_discount = 2.00;
  nfce.with(item(1, 1.00)).with(item(1, 2.00));
  shares = nfce.spread();
  EXPECT_EQ(shares[0].discount, 0.67);
  EXPECT_EQ(shares[1].discount, 1.33);
}

// In mode "E" a 5.00 discount is netted against an 8.00 surcharge on the figures themselves,
// leaving discount 0 and surcharge 3.00, all of it on the one item.
TEST(Apportionment, FiscalPrinterNetsDiscountAgainstSurcharge) {
  Sale sale;
  sale.figures.sale_discount = 5.00;
  sale.figures.service_charge = 8.00;
  sale.figures.sale_surcharge = 8.00;
  sale.with(item(1, 100.00));
  const auto shares = sale.spread();
  EXPECT_EQ(sale.figures.sale_discount, 0);
  EXPECT_EQ(sale.figures.sale_surcharge, 3.00);
  EXPECT_EQ(shares[0].discount, 0);
  EXPECT_EQ(shares[0].surcharge, 3.00);

  Sale nfce;  // no netting outside the fiscal printer
  nfce.mode = "N";
  nfce.figures.sale_discount = 5.00;
  nfce.figures.service_charge = 8.00;
  nfce.figures.sale_surcharge = 8.00;
  nfce.with(item(1, 100.00));
  const auto both = nfce.spread();
  EXPECT_EQ(both[0].discount, 5.00);
  EXPECT_EQ(both[0].surcharge, 8.00);
}

// The 0.01 item is left out of the base (99.99) and takes no share, yet the group subtotal it
// belongs to is 100.00.
TEST(Apportionment, OneCentItemTakesNoShareButCountsInItsGroup) {
  Sale sale;
  sale.figures.sale_discount = 10.00;
  sale.with(item(1, 0.01)).with(item(1, 99.99));
  const auto shares = sale.spread();
  EXPECT_EQ(sale.figures.apportionment_base, 99.99);
  EXPECT_EQ(shares[0].discount, 0);
  // 10.00 % of the group subtotal 100.00 (one cent included) spread by value: 9.99.
  EXPECT_EQ(shares[1].discount, 9.99);
}

// Only the 30.00 item is a service item, so service_base is 30.00 in both modes. Mode "E" still
// spreads the 10.00 surcharge by value, 3.00 and 7.00, while mode "N" gives it all to the service
// item.
TEST(Apportionment, SurchargeOnlyOnServiceItemsOutsideTheFiscalPrinter) {
  for (const char* mode : {"E", "N"}) {
    Sale sale;
    sale.mode = mode;
    sale.figures.service_charge = 10.00;
    sale.figures.sale_surcharge = 10.00;
    sale.with(item(1, 30.00), "S").with(item(1, 70.00), "N");
    const auto shares = sale.spread();
    EXPECT_EQ(sale.figures.service_base, 30.00);
    if (std::string(mode) == "E") {
      EXPECT_EQ(shares[0].surcharge, 3.00);
      EXPECT_EQ(shares[1].surcharge, 7.00);
    } else {
      EXPECT_EQ(shares[0].surcharge, 10.00);
      EXPECT_EQ(shares[1].surcharge, 0);
    }
  }
}

TEST(Apportionment, ServiceFlagIsYesWithoutServiceCharge) {
  EXPECT_EQ(effective_service_flag("N", 0), "S");
  EXPECT_EQ(effective_service_flag("N", 5.00), "N");
  EXPECT_EQ(effective_service_flag("S", 5.00), "S");
}

TEST(Apportionment, SpecialProductsStayOutOfTheBaseButNotOutOfTheGroup) {
  Sale sale;
  sale.special = {"TAXA", "EXCEDE", "ENTREGA"};
  sale.figures.sale_discount = 1.00;
  sale.with(item(1, 12.50, "01", "TAXA"))
      .with(item(2, 4.00, "01", "ENTREGA"))
      .with(item(1, 10.00, "01", "P1"));
  const auto shares = sale.spread();
  // TAXA (12.50) and ENTREGA (2 × 4.00) are left out of the base, so only P1's 10.00 is in it.
  EXPECT_EQ(sale.figures.apportionment_base, 10.00);
  EXPECT_EQ(shares[0].discount, 0);
  EXPECT_EQ(shares[1].discount, 0);
  // 10 % of the group subtotal 30.50 is 3.05; the item takes 10.00 / 30.50 of it: 1.00.
  EXPECT_EQ(shares[2].discount, 1.00);
}

// Rows flagged true already carry 2.00 of surcharge each. The call whose fourth flag is false
// takes those 4.00 off the sale's 5.00, leaving 1.00; the delivery call, with that flag true,
// keeps 5.00.
TEST(Apportionment, TabSurchargeAlreadyOnItemsIsNotSpreadAgain) {
  SaleFigures figures;
  figures.sale_surcharge = 5.00;
  ItemAmounts a = item(1, 10.00);
  a.surcharge = 2.00;
  const std::vector<PrePassRow> rows = {{a, "S", true}, {a, "S", true}};
  SaleFigures table = figures;
  add_items_to_figures(table, rows, {}, false, false, false);
  EXPECT_EQ(table.sale_surcharge, 1.00);
  SaleFigures delivery = figures;
  add_items_to_figures(delivery, rows, {}, true, false, false);
  EXPECT_EQ(delivery.sale_surcharge, 5.00);
}

// With the fifth flag false each complement counts per unit: 0.5 × 3.00 = 1.50 and 2 × 3.00 =
// 6.00. With it true, the item below one unit counts its complement once, 3.00.
TEST(Apportionment, ComplementTotalByBranchRule) {
  ItemAmounts half = item(0.5, 10.00);
  half.complement = 3.00;
  ItemAmounts two = item(2, 10.00);
  two.complement = 3.00;
  const std::vector<PrePassRow> rows = {{half, "S", false}, {two, "S", false}};
  SaleFigures per_quantity;
  add_items_to_figures(per_quantity, rows, {}, false, false, false);
  EXPECT_EQ(per_quantity.complement_total, 1.50 + 6.00);
  SaleFigures once_below_one;
  add_items_to_figures(once_below_one, rows, {}, false, true, false);
  EXPECT_EQ(once_below_one.complement_total, 3.00 + 6.00);
}

// The complement total is written as money: a sum of cents stays a sum of cents, where binary
// addition gives 0.1 + 0.2 = 0.30000000000000004.
TEST(Apportionment, ComplementTotalIsExactToTheCent) {
  ItemAmounts first = item(1, 1.00);
  first.complement = 0.10;
  ItemAmounts second = item(1, 1.00);
  second.complement = 0.20;
  SaleFigures figures;
  add_items_to_figures(figures, {{first, "S", false}, {second, "S", false}}, {}, false, false,
                       false);
  EXPECT_EQ(figures.complement_total, 0.30);
}

// Group "02" is 3 × 0.333 = 0.999, written as 0.99. A blank group answers the whole sale, 15.00 +
// 0.99, compared loosely since it is a binary sum. An unknown group answers 0.
TEST(Apportionment, GroupSubtotalsSummedOncePerGroupAndBlankMeansWholeSale) {
  const GroupSubtotals subtotals({item(1, 10.00, "01"), item(3, 0.333, "02"), item(1, 5.00, "01")});
  EXPECT_EQ(subtotals.of("01"), 15.00);
  EXPECT_EQ(subtotals.of("02"), 0.99);
  EXPECT_DOUBLE_EQ(subtotals.of(" "), 15.99);
  EXPECT_EQ(subtotals.of("03"), 0);
}

// Group "02" adds up to zero while there is a discount to spread, so spreading throws Error
// instead of dividing by it.
TEST(Apportionment, GroupThatAddsUpToNothingEndsWithAMessage) {
  Sale sale;
  sale.figures.sale_discount = 1.00;
  sale.with(item(1, 10.00, "01")).with(item(1, 0, "02"));
  EXPECT_THROW(sale.spread(), Error);
}

TEST(Apportionment, NoDiscountNoSurchargeLeavesSharesAtZero) {
  Sale sale;
  sale.with(item(1, 10.00)).with(item(2, 3.00));
  for (const ItemShares& s : sale.spread()) {
    EXPECT_EQ(s.discount, 0);
    EXPECT_EQ(s.surcharge, 0);
  }
}

// The item's own discount 0.505 and surcharge 1.009 are cut to 0.50 and 1.00 before the shares are
// added. Kinds 16 and 30 drop the surcharge and its share. A special product gets unit price 0 and
// carries quantity × price as surcharge: 12.50 under kind 30, 2 × 4.00 = 8.00 under kind 1.
TEST(ItemMoneyColumns, SaleKindAndSpecialProducts) {
  const SpecialProducts special{"TAXA", "EXCEDE", "ENTREGA"};
  ItemAmounts plain = item(1, 10.00);
  plain.discount = 0.505;
  plain.surcharge = 1.009;
  const ItemShares shares{0.40, 0.60};
  ItemMoneyColumns c = item_money_columns(plain, shares, 1, special);
  EXPECT_EQ(c.unit_price, 10.00);
  EXPECT_DOUBLE_EQ(c.discount, 0.50 + 0.40);
  EXPECT_DOUBLE_EQ(c.surcharge, 1.00 + 0.60);
  EXPECT_EQ(c.surcharge_share, 0.60);
  EXPECT_EQ(c.discount_share, 0.40);
  for (int kind : {16, 30}) {
    c = item_money_columns(plain, shares, kind, special);
    EXPECT_EQ(c.surcharge, 0) << kind;
    EXPECT_EQ(c.surcharge_share, 0) << kind;
  }
  c = item_money_columns(item(1, 12.50, "01", "TAXA"), {}, 30, special);
  EXPECT_EQ(c.unit_price, 0);
  EXPECT_EQ(c.surcharge, 12.5);
  c = item_money_columns(item(2, 4.00, "01", "ENTREGA"), {}, 1, special);
  EXPECT_EQ(c.unit_price, 0);
  EXPECT_EQ(c.surcharge, 8.00);
}

TEST(LargestItem, FirstOfEqualValuesWins) {
  LargestItem largest;
  EXPECT_FALSE(largest.offer("001", 0, {}, item(1, 0), 18));
  EXPECT_TRUE(largest.offer("002", 5.00, {}, item(1, 5.00), 18));
  EXPECT_FALSE(largest.offer("003", 5.00, {}, item(1, 5.00), 7));
  EXPECT_TRUE(largest.offer("004", 6.00, {1.00, 0}, item(1, 6.00), 12));
  EXPECT_EQ(largest.sequence, "004");
  EXPECT_EQ(largest.icms_rate, 12);
  EXPECT_EQ(largest.shares.discount, 1.00);
}

}  // namespace
}  // namespace zel::sales
