/*
 * Tests tax_row_values, which turns an item's amounts, its shares, the product's tax data and the
 * sale's rules into ICMS, reduction, PIS and COFINS figures. The cases cover tax included in the
 * price against tax added on top, a percentage reduction, PIS and COFINS rates written with a
 * point or a comma, and how the sale kind decides whether PIS is cut or rounded.
 */
#include "sales/tax_row_values.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/formats.h"

namespace zel::sales {
namespace {

// Only quantity and price are set; every other amount keeps its default.
ItemAmounts item(double quantity, double price) {
  ItemAmounts a;
  a.quantity = quantity;
  a.price = price;
  return a;
}

// The callback ignores its message, so each test checks only the returned values.
TaxRowValues values(const ItemAmounts& a, const ItemShares& s, const ProductTax& t,
                    const TaxRules& r) {
  return tax_row_values(a, s, t, r, [](const std::string&) {});
}

TEST(TaxRow, TaxIncludedForSimpleRegimeAndHeaderServiceKinds) {
  const ProductTax tax{18, 0, "T", "", ""};
  for (TaxRules rules : {TaxRules{"01", 1, "E"}, TaxRules{"03", 1, "N"}, TaxRules{"", 30, "S"},
                         TaxRules{"", 16, "E"}}) {
    // With 18 % included in 11.80, the tax is 11.80 − 11.80 / 1.18 = 1.80.
    const TaxRowValues row = values(item(1, 11.80), {}, tax, rules);
    EXPECT_NEAR(row.icms_amount, 1.80, 1e-12) << rules.tax_regime << rules.sale_kind;
    EXPECT_EQ(row.reduction_amount, 0);
    EXPECT_EQ(row.reduction_tax, 0);
  }
}

TEST(TaxRow, TaxOnTopWithSharesAndReduction) {
  const ItemAmounts two_at_five = item(2, 5.00);
  const ItemShares shares{1.00, 0.50};
  // No reduction: 18 % of 9.50.
  TaxRowValues row = values(two_at_five, shares, {18, 0, "T", "", ""}, {"", 1, "S"});
  EXPECT_EQ(row.icms_amount, 1.71);
  EXPECT_EQ(row.icms_base, 9.00);
  EXPECT_EQ(row.reduced_base, 0);
  row = values(two_at_five, shares, {18, 0, "T", "", ""}, {"", 1, "N"});
  EXPECT_NEAR(row.icms_amount, 1.71, 1e-12);

  // Reduction 20, fiscal printer: written unrounded.
  row = values(two_at_five, shares, {18, 20, "T", "", ""}, {"", 1, "E"});
  EXPECT_NEAR(row.icms_amount, 1.368, 1e-12);
  EXPECT_NEAR(row.reduction_amount, 1.90, 1e-12);
  EXPECT_NEAR(row.reduction_tax, 0.342, 1e-12);
  EXPECT_NEAR(row.reduced_base, 7.20, 1e-12);
  EXPECT_EQ(row.reduction_percentage, 20);

  TaxRules chile{"", 1, "E"};
  chile.reduction_as_taxed_part = true;
  row = values(two_at_five, shares, {18, 20, "T", "", ""}, chile);
  // With reduction_as_taxed_part set, the reported percentage is the taxed part, 100 − 20.
  EXPECT_EQ(row.reduction_percentage, 80);
}

TEST(TaxRow, DiscountOnlyTreatmentCountsTheComplementOnce) {
  ItemAmounts a = item(2, 5.00);
  a.complement = 1.00;
  a.discount = 0.50;
  const TaxRowValues row = values(a, {1.00, 0.50}, {10, 20, "A", "", ""}, {"", 1, "E"});
  // 1.00 + 10.00 − (0.50 + 1.00) = 9.50; the surcharge share is left out.
  EXPECT_NEAR(row.icms_amount, 0.95, 1e-12);
  EXPECT_NEAR(row.reduction_amount, 20 * 8.50 / 100, 1e-12);
}

TEST(TaxRow, PisAndCofinsRatesWithPointOrComma) {
  for (char separator : {',', '.'}) {
    ScopedDecimalSeparator scoped(separator);
    for (const char* rate : {"1.65", "1,65"}) {
      // 1.65 % and 7.6 % of 100.00 give 1.65 and 7.60, whichever separator the rate and the
      // process use.
      const TaxRowValues row = values(item(1, 100.00), {}, {0, 0, "T", rate, "7.6"}, {"", 1, "N"});
      EXPECT_EQ(row.pis_amount, 1.65) << rate;
      EXPECT_EQ(row.pis_rate, 1.65) << rate;
      EXPECT_NEAR(row.cofins_amount, 7.60, 1e-12) << rate;
      EXPECT_EQ(row.cofins_rate, 7.6) << rate;
    }
  }
  // A default ProductTax yields no tax of any kind.
  const TaxRowValues none = values(item(1, 100.00), {}, {}, {"", 1, "N"});
  EXPECT_EQ(none.pis_amount, 0);
  EXPECT_EQ(none.cofins_amount, 0);
  EXPECT_EQ(none.icms_amount, 0);
  // A rate that cannot be parsed throws rather than counting as zero.
  EXPECT_THROW(values(item(1, 100.00), {}, {0, 0, "T", "abc", ""}, {"", 1, "N"}), ConversionError);
}

TEST(TaxRow, PisCutOutsideSatRoundedOnSat) {
  // 0.65 % of 99.99 = 0.649935: cut to 0.64, rounded to 0.65.
  const ProductTax tax{0, 0, "T", "0.65", "0.65"};
  EXPECT_EQ(values(item(1, 99.99), {}, tax, {"", 1, "N"}).pis_amount, 0.64);
  EXPECT_EQ(values(item(1, 99.99), {}, tax, {"", 1, "S"}).pis_amount, 0.65);
  EXPECT_EQ(values(item(1, 99.99), {}, tax, {"", 1, "S"}).cofins_amount, 0.65);
  // Under sale kind "N" the COFINS amount stays unrounded.
  EXPECT_NEAR(values(item(1, 99.99), {}, tax, {"", 1, "N"}).cofins_amount, 0.649935, 1e-12);
}

}  // namespace
}  // namespace zel::sales
