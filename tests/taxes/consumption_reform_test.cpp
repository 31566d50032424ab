#include "taxes/consumption_reform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel {
namespace {

constexpr double kCent = 1e-9;

// An NFC-e item of value 10.11 with ICMS 1.82 (reduced 1.46 at 20 %), PIS 0.17 and COFINS 0.77.
struct Item {
  ItemTaxRow row;
  ItemTaxes taxes;
};

Item an_item(const std::string& situation, double reduction = 0) {
  Item i;
  i.row.QTPRODVEND = 3;
  i.row.CDCSTICMS = situation;
  i.row.VRPERCREDUCAO = reduction;
  i.taxes.item_value = 10.11;
  i.taxes.icms = 1.82;
  i.taxes.reduced_base_icms = reduction > 0 ? 1.46 : 0;
  i.taxes.pis = 0.17;
  i.taxes.cofins = 0.77;
  return i;
}

TEST(ConsumptionReform, IcmsLeavesTheIsBaseUnlessTheSaleCarriesNone) {
  for (const char* code : {"30", "40", "41", "50", "60", "102", "103", "300", "400", "500"}) {
    const Item i = an_item(code);
    EXPECT_EQ(icms_for_is_base(i.row, i.taxes), 0) << code;
  }
  EXPECT_NEAR(icms_for_is_base(an_item("00").row, an_item("00").taxes), 1.82, kCent);
  EXPECT_NEAR(icms_for_is_base(an_item("20", 20).row, an_item("20", 20).taxes), 1.46, kCent);
  EXPECT_NEAR(icms_for_is_base(an_item("101").row, an_item("101").taxes), 1.82, kCent);
  // A service item carries no ICMS situation: it is in none of the lists, and the items after it
  // are still adjusted.
  for (const char* code : {"", " ", "X"}) {
    const Item i = an_item(code);
    EXPECT_EQ(icms_for_is_base(i.row, i.taxes), 1.82) << "'" << code << "'";
  }
}

// Situation 00, value 10.11:
//   IS base = 10.11 − 0.17 − 0.77 − 1.82 = 7.35
//   IS 10 % × 7.35 = 0.735 → ABNT 0.74 (3 is odd); special 50 % × 3 units = 1.50 → IS 2.24
//   IBS/CBS base = 7.35 + 2.24 = 9.59
//   state IBS 10 % → 0.959 → 0.96; reduction 40: rate 10 − 4 = 6, 6 % × 9.59 = 0.5754 → 0.58
//   municipal IBS 5 % → 0.4795 → 0.48; no reduction: effective rate and value 0
//   CBS 8.8 % → 0.84392 → 0.84; reduction 60: 8.8 − 5.28 = 3.52, 3.52 % × 9.59 = 0.337568 → 0.34
TEST(ConsumptionReform, IsThenIbsAndCbsOnTheBasePlusIs) {
  ReformRule rule;
  rule.VRALIQIS = 10;
  rule.VRALIQESPIS = 50;
  rule.VRALIQIBSUF = 10;
  rule.VRPERCREDIBSUF = 40;
  rule.VRALIQIBSMUN = 5;
  rule.VRALIQCBS = 8.8;
  rule.VRPERCREDCBS = 60;
  const Item i = an_item("00");
  std::vector<std::string> log;
  const ReformTaxes r =
      reform_taxes(i.row, i.taxes, rule, [&](const std::string& l) { log.push_back(l); });
  EXPECT_NEAR(r.is_base, 7.35, kCent);
  EXPECT_NEAR(r.is, 2.24, kCent);
  EXPECT_NEAR(r.ibs_cbs_base, 9.59, kCent);
  EXPECT_NEAR(r.ibs_uf.value, 0.96, kCent);
  EXPECT_NEAR(r.ibs_uf.effective_rate, 6, kCent);
  EXPECT_NEAR(r.ibs_uf.reduced_value, 0.58, kCent);
  EXPECT_NEAR(r.ibs_mun.value, 0.48, kCent);
  EXPECT_EQ(r.ibs_mun.effective_rate, 0);
  EXPECT_EQ(r.ibs_mun.reduced_value, 0);
  EXPECT_NEAR(r.cbs.value, 0.84, kCent);
  EXPECT_NEAR(r.cbs.effective_rate, 3.52, kCent);
  EXPECT_NEAR(r.cbs.reduced_value, 0.34, kCent);
  const std::vector<std::string> expected = {
      "vrBaseCalcIS: 7,35", "vrImpIS: 0,74",      "vrImpIS (Especial): 2,24", "vrBaseCalcIC: 9,59",
      "vrImpIBSUF: 0,96",   "vrAliqEfeIBSUF: 6",  "vrImpIBSUFRedu: 0,58",     "vrImpIBSMun: 0,48",
      "vrImpCBS: 0,84",     "vrAliqEfeCBS: 3,52", "vrImpCBSRedu: 0,34"};
  EXPECT_EQ(log, expected);
}

TEST(ConsumptionReform, BaseVariants) {
  struct Case {
    std::string what;
    Item item;
    double fcp, iss, rate, special, is_base, is, cbs;
  };
  // Last column: CBS 10 % of the IBS/CBS base (IS base + IS), ABNT-rounded.
  const Case cases[] = {
      // 10.11 − 0.17 − 0.77 − 1.46 (reduced ICMS) = 7.71; IS 0.771 → 0.77; CBS 0.848 → 0.85
      {"reduced icms", an_item("20", 20), 0, 0, 10, 0, 7.71, 0.77, 0.85},
      // exempt: 10.11 − 0.17 − 0.77 = 9.17; 0.917 → 0.92; CBS 1.009 → 1.01
      {"exempt", an_item("40"), 0, 0, 10, 0, 9.17, 0.92, 1.01},
      // FCP 0.20 and ISS 0.51 also leave: 7.35 − 0.20 − 0.51 = 6.64; 0.664 → 0.66; CBS 0.73
      {"fcp and iss", an_item("00"), 0.20, 0.51, 10, 0, 6.64, 0.66, 0.73},
      // only the special rate: 2.5 % × 3 units = 0.075 → 0.08 (7 is odd); CBS 0.743 → 0.74
      {"special only", an_item("00"), 0, 0, 0, 2.5, 7.35, 0.08, 0.74},
      // CBS 0.735 → 0.74 (3 is odd)
      {"no IS", an_item("00"), 0, 0, 0, 0, 7.35, 0, 0.74},
  };
  for (Case c : cases) {
    c.item.taxes.fcp = c.fcp;
    c.item.taxes.iss = c.iss;
    ReformRule rule;
    rule.VRALIQIS = c.rate;
    rule.VRALIQESPIS = c.special;
    rule.VRALIQCBS = 10;
    const ReformTaxes r = reform_taxes(c.item.row, c.item.taxes, rule, [](const std::string&) {});
    EXPECT_NEAR(r.is_base, c.is_base, kCent) << c.what;
    EXPECT_NEAR(r.is, c.is, kCent) << c.what;
    EXPECT_NEAR(r.ibs_cbs_base, c.is_base + c.is, kCent) << c.what;
    EXPECT_NEAR(r.cbs.value, c.cbs, kCent) << c.what;
  }
}

}  // namespace
}  // namespace zel
