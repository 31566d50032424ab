#include "taxes/item_tax_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"

namespace zel {
namespace {

// The item of most cases: 3 × 3.37 at 18 % ICMS, PIS 1.65 % and COFINS 7.6 %.
//   value V = Trunc2(3 × 3.37) = 10.11
//   ICMS 18 % × 10.11 = 1.8198        → truncated 1.81, ABNT 1.82
//   reduction 20: Vr = 10.11 − Trunc2(2.022) = 8.09, amount 2.02
//   reduced ICMS 18 % × 8.09 = 1.4562 → truncated 1.45, ABNT 1.46
//   PIS 1.65 % × 10.11 = 0.166815     → truncated 0.16, ABNT 0.17
//   COFINS 7.6 % × 10.11 = 0.76836    → truncated 0.76, ABNT 0.77
ItemTaxRow an_item(const std::string& kind) {
  ItemTaxRow row;
  row.CDFILIAL = "0001";
  row.CDCAIXA = "001";
  row.NRSEQVENDA = "0000000042";
  row.NRSEQUITVEND = "001";
  row.CDPRODUTO = "000100";
  row.IDTPEMISVEND = kind;
  row.SGESTADO = "SP";
  row.QTPRODVEND = 3;
  row.VRUNITVEND = 3.37;
  row.VRPEALPRODIT = 18;
  row.CDCSTICMS = "00";
  row.VRALIQPIS = "1.65";
  row.VRALIQCOFINS = "7.6";
  return row;
}

TaxSettings signature() {
  return {"S", "3", "N"};
}
TaxSettings chile() {
  return {"S", "1", "N"};
}

struct Adjusted {
  ItemTaxes taxes;
  std::vector<std::string> log;
  int rule_questions = 0;
};

Adjusted run(const ItemTaxRow& row, const TaxSettings& settings = {},
             const StoreFeeProducts& store = {}, bool rules_for_both_taxes = false) {
  Adjusted r;
  const std::string argument = row.IDTPEMISVEND;
  r.taxes = calculate_item_taxes(
      row, store, settings, argument,
      [&] {
        ++r.rule_questions;
        return rules_for_both_taxes;
      },
      [&](const std::string& line) { r.log.push_back(line); });
  return r;
}

constexpr double kCent = 1e-9;

// The columns every case checks, in the order of the tax-row update.
struct Expected {
  double item_value, reduced_base, reduced_icms, reduction_amount, icms, base, pis, cofins;
  double icms_in_base_pis, icms_in_base_cofins;
};

// Exact comparisons: every amount is written as the cents it stands for, never as a binary
// neighbour (2.0199999999999996 for 2.02).
void expect_core(const ItemTaxes& t, const Expected& e, const std::string& what) {
  EXPECT_EQ(t.item_value, e.item_value) << what;
  EXPECT_EQ(t.reduced_icms_base, e.reduced_base) << what;
  EXPECT_EQ(t.reduced_base_icms, e.reduced_icms) << what;
  EXPECT_EQ(t.base_reduction_amount, e.reduction_amount) << what;
  EXPECT_EQ(t.icms, e.icms) << what;
  EXPECT_EQ(t.pis_cofins_base, e.base) << what;
  EXPECT_EQ(t.pis, e.pis) << what;
  EXPECT_EQ(t.cofins, e.cofins) << what;
  EXPECT_EQ(t.icms_in_base_pis, e.icms_in_base_pis) << what;
  EXPECT_EQ(t.icms_in_base_cofins, e.icms_in_base_cofins) << what;
}

// An item's value and bases add and take away cents: they come out as those cents.
TEST(ItemTaxCalculation, ValuesMadeOfCentsAreThoseCents) {
  struct Case {
    double quantity, unit, surcharge, discount, value;
  };
  const Case cases[] = {
      {1, 12.90, 1.29, 0, 14.19},  // 14.190000000000001 in binary arithmetic
      {1, 1.00, 0.10, 0.20, 0.90},  // 0.9000000000000001
      {2, 4.15, 0, 0.30, 8.00},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item("N");
    row.QTPRODVEND = c.quantity;
    row.VRUNITVEND = c.unit;
    row.VRACRITVEND = c.surcharge;
    row.VRDESITVEND = c.discount;
    const ItemTaxes t = run(row).taxes;
    EXPECT_EQ(t.item_value, c.value) << c.unit;
    EXPECT_EQ(t.pis_cofins_base, c.value) << c.unit;
  }
}

TEST(ItemTaxCalculation, DocumentKindsAndReductions) {
  struct Case {
    std::string kind;
    double reduction;
    TaxSettings settings;
    Expected expected;
  };
  // Chile prices include the tax: ICMS = 10.11 − 10.11 / 1.18, not rounded.
  const double chile_icms = 10.11 - 10.11 / 1.18;  // 1.542203…
  // Signature: V = RoundHalfOdd(10.11 / 1.18 = 8.5677…) = 8.57; ICMS RoundHalfOdd(8.57 × 0.18 =
  // 1.5426) = 1.54; with 20 % Vr = RoundHalfOdd(0.8 × 10.11 / 1.18 = 6.8542…) = 6.85, reduced
  // ICMS RoundHalfOdd(1.233) = 1.23, amount 8.57 − 6.85 = 1.72; PIS ABNT(0.141405) = 0.14,
  // COFINS ABNT(0.65132) = 0.65.
  // The PIS and COFINS the ICMS carries (last two columns) are always ABNT-rounded from the base,
  // whatever the document kind.
  const Case cases[] = {
      {"E", 0, {}, {10.11, 0, 0, 0, 1.81, 10.11, 0.16, 0.76, 0.17, 0.77}},
      {"", 0, {}, {10.11, 0, 0, 0, 1.81, 10.11, 0.16, 0.76, 0.17, 0.77}},
      {"E", 20, {}, {10.11, 8.09, 1.45, 2.02, 1.81, 10.11, 0.16, 0.76, 0.17, 0.77}},
      {"S", 0, {}, {10.11, 0, 0, 0, 1.82, 10.11, 0.17, 0.77, 0.17, 0.77}},
      {"S", 20, {}, {10.11, 8.09, 1.46, 2.02, 1.82, 10.11, 0.17, 0.77, 0.17, 0.77}},
      {"N", 0, {}, {10.11, 0, 0, 0, 1.82, 10.11, 0.17, 0.77, 0.17, 0.77}},
      {"N", 20, {}, {10.11, 8.09, 1.46, 2.02, 1.82, 10.11, 0.17, 0.77, 0.17, 0.77}},
      // An unknown kind computes the bases but no ICMS, PIS or COFINS.
      {"X", 0, {}, {10.11, 0, 0, 0, 0, 10.11, 0, 0, 0.17, 0.77}},
      {"X", 20, {}, {10.11, 8.09, 0, 2.02, 0, 10.11, 0, 0, 0.17, 0.77}},
      {"N", 0, signature(), {8.57, 0, 0, 0, 1.54, 8.57, 0.14, 0.65, 0.14, 0.65}},
      {"N", 20, signature(), {8.57, 6.85, 1.23, 1.72, 1.54, 8.57, 0.14, 0.65, 0.14, 0.65}},
      {"N", 0, chile(), {10.11, 0, 0, 0, chile_icms, 10.11, 0.17, 0.77, 0.17, 0.77}},
      {"N", 20, chile(), {10.11, 8.09, 1.46, 2.02, chile_icms, 10.11, 0.17, 0.77, 0.17, 0.77}},
      // A fiscal-printer sale of a Signature branch: the net value, amounts truncated:
      // ICMS Trunc2(1.5426) = 1.54, PIS Trunc2(0.141405) = 0.14, COFINS Trunc2(0.65132) = 0.65.
      {"E", 0, signature(), {8.57, 0, 0, 0, 1.54, 8.57, 0.14, 0.65, 0.14, 0.65}},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item(c.kind);
    row.VRPERCREDUCAO = c.reduction;
    const Adjusted r = run(row, c.settings);
    expect_core(r.taxes, c.expected,
                "kind '" + c.kind + "' reduction " + std::to_string(c.reduction) + " integration " +
                    c.settings.IDUTLINTFACELE + c.settings.IDINTBOLETCHILE);
  }
}

TEST(ItemTaxCalculation, TracesEachStepInTheSaleLog) {
  using Lines = std::vector<std::string>;
  const std::string head = "Ajuste Valores da ITVENDAIMPOS: 00010010000000042";
  const std::string no_reduction =
      "Perc. (VRPRBCREDUICMS) zerado a base calculo (VRBCREDUZICMS) recebe zero.";
  const std::string reduction =
      "Ajuste Valores ITVENDAIMPOS - Perc. (VRPERCREDUCAO) esta maior que zero";
  const std::string electronic_tail[] = {
      "Ajuste Valores da ITVENDAIMPOS (ICMS EFETIVO) - NFCe (RoundABNT)",
      "Ajuste Valores da ITVENDAIMPOS (REDUÇÃO ICMS EFETIVO) - NFCe (RoundABNT)",
      "Ajuste Valores da ITVENDAIMPOS (Crédito Presumido) - NFCe (RoundABNT)"};
  struct Case {
    std::string kind;
    double reduction;
    TaxSettings settings;
    Lines expected;
  };
  const Case cases[] = {
      {"E",
       0,
       {},
       {head, "Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz ECF", no_reduction,
        "Ajuste Valores da ITVENDAIMPOS - ECF"}},
      {"S",
       20,
       {},
       {head, "Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz NFCe e SAT (RoundABNT)", reduction,
        "Ajuste Valores da ITVENDAIMPOS - SAT e NFCe (RoundABNT)", electronic_tail[0],
        electronic_tail[1], electronic_tail[2]}},
      {"N",
       0,
       signature(),
       {head, "Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz NFCe Signature", no_reduction,
        "Ajuste Valores da ITVENDAIMPOS - vrImpoProdIt NFCe Signature", electronic_tail[0],
        electronic_tail[1], electronic_tail[2]}},
      {"N",
       0,
       chile(),
       {head, "Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz NFCe e SAT (RoundABNT)",
        no_reduction, "Ajuste Valores da ITVENDAIMPOS - NFCe Chile", electronic_tail[0],
        electronic_tail[1], electronic_tail[2]}},
      // An unknown kind logs neither ICMS line nor any electronic-document line.
      {"X", 20, {}, {head, reduction}},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item(c.kind);
    row.VRPERCREDUCAO = c.reduction;
    EXPECT_EQ(run(row, c.settings).log, c.expected) << "kind '" << c.kind << "'";
  }
}

// FCP, relieved ICMS and effective ICMS of the 10.11 item, on SAT and NFC-e only.
TEST(ItemTaxCalculation, ElectronicDocumentIcmsFigures) {
  struct Case {
    std::string what;
    std::string kind;
    std::function<void(ItemTaxRow&)> set;
    double fcp, relieved, effective_rate, effective, effective_percent, effective_amount;
    bool relieved_logged;
  };
  const Case cases[] = {
      // FCP 2 %: 2 % × 10.11 = 0.2022 → 0.20; with 20 % reduction on Vr: 2 % × 8.09 = 0.1618
      // → 0.16.
      {"fcp", "N", [](ItemTaxRow& r) { r.VRALIQFCP = 2; }, 0.20, 0, 0, 0, 0, 0, false},
      {"fcp reduced", "S",
       [](ItemTaxRow& r) {
         r.VRALIQFCP = 2;
         r.VRPERCREDUCAO = 20;
       },
       0.16, 0, 0, 0, 0, 0, false},
      {"fcp on the fiscal printer", "E", [](ItemTaxRow& r) { r.VRALIQFCP = 2; }, 0, 0, 0, 0, 0, 0,
       false},
      // Relieved 18 %, a = 0.18. Situation 20 or 90 with 20 % reduction:
      // 10.11 × (1 − 0.18 × 0.8) / 0.82 − 10.11 = 10.5539 − 10.11 = 0.4439 → 0.44.
      {"relieved 20", "N",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 18;
         r.CDCSTICMS = "20";
         r.VRPERCREDUCAO = 20;
       },
       0, 0.44, 0, 0, 0, 0, true},
      {"relieved 90", "S",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 18;
         r.CDCSTICMS = "90";
         r.VRPERCREDUCAO = 20;
       },
       0, 0.44, 0, 0, 0, 0, true},
      // Without a reduction nothing is relieved: 10.11 × 0.82 / 0.82 − 10.11 = 0.
      {"relieved 20 unreduced", "N",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 18;
         r.CDCSTICMS = "20";
       },
       0, 0, 0, 0, 0, 0, true},
      // Situation 40 (exempt): 0.18 × 10.11 / 0.82 = 2.2193 → 2.22; "040" is the same code.
      {"relieved 40", "N",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 18;
         r.CDCSTICMS = "040";
       },
       0, 2.22, 0, 0, 0, 0, true},
      // A relief rate of 100 % cannot be grossed up (it would divide by zero): nothing relieved.
      {"relieved 40 at 100 %", "N",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 100;
         r.CDCSTICMS = "40";
       },
       0, 0, 0, 0, 0, 0, false},
      {"relieved 20 at 100 %", "N",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 100;
         r.CDCSTICMS = "20";
         r.VRPERCREDUCAO = 20;
       },
       0, 0, 0, 0, 0, 0, false},
      {"relieved other code", "N",
       [](ItemTaxRow& r) {
         r.VRALIQICMSDES = 18;
         r.CDCSTICMS = "00";
       },
       0, 0, 0, 0, 0, 0, false},
      // Effective 12 %: 1.2132 → 1.21; effective reduction 10 %: 1.011 → 1.01.
      {"effective", "N",
       [](ItemTaxRow& r) {
         r.VRPEALIMPFISEF = 12;
         r.VRPERCREDUCAOEF = 10;
       },
       0, 0, 12, 1.21, 10, 1.01, false},
      {"effective on the fiscal printer", "E",
       [](ItemTaxRow& r) {
         r.VRPEALIMPFISEF = 12;
         r.VRPERCREDUCAOEF = 10;
       },
       0, 0, 0, 0, 0, 0, false},
  };
  const std::string relieved_line =
      "Ajuste Valores da ITVENDAIMPOS (ICMS Desonerado) - SAT e NFCe (RoundABNT)";
  const std::string fcp_line = "Ajuste Valores da ITVENDAIMPOS (ICMS FCP) - SAT e NFCe (RoundABNT)";
  for (const Case& c : cases) {
    ItemTaxRow row = an_item(c.kind);
    c.set(row);
    const Adjusted r = run(row);
    EXPECT_NEAR(r.taxes.fcp, c.fcp, kCent) << c.what;
    EXPECT_NEAR(r.taxes.relieved_icms, c.relieved, kCent) << c.what;
    EXPECT_NEAR(r.taxes.effective_icms_rate, c.effective_rate, kCent) << c.what;
    EXPECT_NEAR(r.taxes.effective_icms, c.effective, kCent) << c.what;
    EXPECT_NEAR(r.taxes.effective_reduction_percent, c.effective_percent, kCent) << c.what;
    EXPECT_NEAR(r.taxes.effective_reduction_amount, c.effective_amount, kCent) << c.what;
    const auto logged = [&](const std::string& line) {
      return std::count(r.log.begin(), r.log.end(), line) == 1;
    };
    EXPECT_EQ(logged(relieved_line), c.relieved_logged) << c.what;
    EXPECT_EQ(logged(fcp_line), c.fcp > 0) << c.what;
  }
}

TEST(ItemTaxCalculation, IssOnlyForServicesOnNfce) {
  // ISS 5 % × 10.11 = 0.5055 → ABNT 0.51 (a 5 followed by more digits rounds up).
  const std::string iss_line = "Ajuste Valores da ITVENDAIMPOS (ISSQN) - NFCe (RoundABNT)";
  struct Case {
    std::string kind, tax_kind;
    double rate, expected_rate, expected;
    bool logged;
  };
  const Case cases[] = {
      {"N", "S", 5, 5, 0.51, true}, {"S", "S", 5, 0, 0, false}, {"E", "S", 5, 0, 0, false},
      {"N", "T", 5, 0, 0, false},   {"N", "S", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item(c.kind);
    row.IDTPIMPOSFIS = c.tax_kind;
    row.VRALIQISS = c.rate;
    const Adjusted r = run(row);
    const std::string what = c.kind + "/" + c.tax_kind + " rate " + std::to_string(c.rate);
    EXPECT_NEAR(r.taxes.iss_rate, c.expected_rate, kCent) << what;
    EXPECT_NEAR(r.taxes.iss, c.expected, kCent) << what;
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), iss_line), c.logged ? 1 : 0) << what;
  }
}

TEST(ItemTaxCalculation, PresumedCreditFromTheIcmsDue) {
  // Credit 3 % × 10.11 = 0.3033 → 0.30. Full ICMS 1.82 − 0.30 = 1.52; reduced 1.46 − 0.30 = 1.16.
  struct Case {
    std::string kind;
    double reduction, expected;
  };
  const Case cases[] = {{"N", 0, 1.52}, {"S", 20, 1.16}, {"E", 0, 0}, {"X", 20, 0}};
  for (const Case& c : cases) {
    ItemTaxRow row = an_item(c.kind);
    row.VRALIQCREDPRES = 3;
    row.VRPERCREDUCAO = c.reduction;
    EXPECT_NEAR(run(row).taxes.presumed_credit, c.expected, kCent)
        << c.kind << " reduction " << c.reduction;
  }
}

// In Pernambuco an NFC-e leaves the surcharge out of the PIS/COFINS base, and the base of the
// store's fee products is the fee itself. Item: 2 × 1.00 with surcharge 0.75 and discount 0.10,
// value V = 2.00 + 0.75 − 0.10 = 2.65.
//   fee product:   Trunc2(2 × 0.75) − 0.10 = 1.40
//   other product: Trunc2(2 × 1.00) − 0.10 = 1.90
TEST(ItemTaxCalculation, PernambucoFeeProductsBase) {
  StoreFeeProducts store;
  store.IDTRATTAXASERV = "P";
  store.CDPRODTAXASERV = "SERV";
  store.CDPRODTXEXCEDE = "EXCEDE";
  store.IDTRATTAXAENTR = "P";
  store.CDPRODTAXAENTR = "ENTRADA";
  StoreFeeProducts untreated = store;
  untreated.IDTRATTAXASERV = "N";
  untreated.IDTRATTAXAENTR = "N";
  struct Case {
    std::string state, argument, product;
    StoreFeeProducts store;
    double expected;
  };
  const Case cases[] = {
      {"PE", "N", "SERV", store, 1.40},     {"PE", "N", "EXCEDE", store, 1.40},
      {"PE", "N", "ENTRADA", store, 1.40},  {"PE", "N", "000100", store, 1.90},
      {"PE", "N", "SERV", untreated, 1.90}, {"PE", "N", "ENTRADA", untreated, 1.90},
      {"SP", "N", "SERV", store, 2.65},     {"PE", "S", "SERV", store, 2.65},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item("N");
    row.SGESTADO = c.state;
    row.CDPRODUTO = c.product;
    row.QTPRODVEND = 2;
    row.VRUNITVEND = 1.00;
    row.VRACRITVEND = 0.75;
    row.VRDESITVEND = 0.10;
    const ItemTaxes t = calculate_item_taxes(
        row, c.store, {}, c.argument, [] { return false; }, [](const std::string&) {});
    const std::string what = c.state + "/" + c.argument + "/" + c.product;
    EXPECT_NEAR(t.item_value, 2.65, kCent) << what;
    EXPECT_NEAR(t.pis_cofins_base, c.expected, kCent) << what;
    // PIS and COFINS follow the base: 1.65 % and 7.6 % of it, ABNT-rounded.
    EXPECT_NEAR(t.pis, c.expected == 1.40 ? 0.02 : c.expected == 1.90 ? 0.03 : 0.04, kCent) << what;
  }
}

TEST(ItemTaxCalculation, IcmsLeavesThePisCofinsBaseOnlyWithRulesForBothTaxes) {
  // NFC-e. Without reduction: B = 10.11 − 1.82 = 8.29, PIS 0.136785 → 0.14, COFINS 0.63004
  // → 0.63. With 20 %: B = 10.11 − 1.46 = 8.65, PIS 0.142725 → 0.14, COFINS 0.6574 → 0.66.
  // The PIS and COFINS the ICMS carries stay those of the base before the exclusion.
  struct Case {
    std::string allowed;
    bool rules;
    double reduction, base, pis, cofins;
    int questions;
  };
  const Case cases[] = {
      {"S", true, 0, 8.29, 0.14, 0.63, 1},
      {"S", true, 20, 8.65, 0.14, 0.66, 1},
      {"S", false, 0, 10.11, 0.17, 0.77, 1},
      {"N", true, 0, 10.11, 0.17, 0.77, 0},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item("N");
    row.IDCOMPPISCOFINS = c.allowed;
    row.VRPERCREDUCAO = c.reduction;
    const Adjusted r = run(row, {}, {}, c.rules);
    const std::string what = c.allowed + (c.rules ? " with rules" : " without rules");
    EXPECT_NEAR(r.taxes.pis_cofins_base, c.base, kCent) << what;
    EXPECT_NEAR(r.taxes.pis, c.pis, kCent) << what;
    EXPECT_NEAR(r.taxes.cofins, c.cofins, kCent) << what;
    EXPECT_NEAR(r.taxes.icms_in_base_pis, 0.17, kCent) << what;
    EXPECT_NEAR(r.taxes.icms_in_base_cofins, 0.77, kCent) << what;
    EXPECT_EQ(r.rule_questions, c.questions) << what;
  }
}

TEST(ItemTaxCalculation, RateTexts) {
  struct Case {
    std::string pis, cofins;
    double expected_pis, expected_cofins;
  };
  // ABNT of 1.65 % × 10.11 = 0.166815 → 0.17 and 7.6 % × 10.11 = 0.76836 → 0.77.
  const Case cases[] = {
      {"1.65", "7.6", 0.17, 0.77},
      {"1,65", "7,6", 0.17, 0.77},
      {"", "7.6", 0, 0.77},
      {"1.65", "", 0.17, 0},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item("N");
    row.VRALIQPIS = c.pis;
    row.VRALIQCOFINS = c.cofins;
    const ItemTaxes t = run(row).taxes;
    EXPECT_NEAR(t.pis, c.expected_pis, kCent) << c.pis << "/" << c.cofins;
    EXPECT_NEAR(t.icms_in_base_pis, c.expected_pis, kCent) << c.pis << "/" << c.cofins;
    EXPECT_NEAR(t.cofins, c.expected_cofins, kCent) << c.pis << "/" << c.cofins;
    EXPECT_NEAR(t.icms_in_base_cofins, c.expected_cofins, kCent) << c.pis << "/" << c.cofins;
  }
}

TEST(ItemTaxCalculation, RateTextThatIsNotANumberFails) {
  ItemTaxRow row = an_item("N");
  row.VRALIQCOFINS = "7,6%";
  EXPECT_THROW(run(row), ConversionError);
}

// An item without an ICMS situation (a service) relieves nothing and does not stop the sale's
// adjustment.
TEST(ItemTaxCalculation, AnItemWithoutIcmsSituationRelievesNothing) {
  ItemTaxRow row = an_item("N");
  row.VRALIQICMSDES = 18;
  row.CDCSTICMS = "";
  Adjusted r;
  ASSERT_NO_THROW(r = run(row));
  EXPECT_EQ(r.taxes.relieved_icms, 0);
  EXPECT_EQ(r.taxes.icms, 1.82);
}

// The item value is taken from the printed unit (3 decimals) and quantity (4 decimals), each
// rounded on its last kept digit, never from the raw product: every case below would lose a cent
// with the raw figures.
TEST(ItemTaxCalculation, ItemValueFromThePrintedFigures) {
  struct Case {
    double quantity, unit, complement, surcharge, discount, expected;
  };
  const Case cases[] = {
      {3, 0.9995, 0, 0, 0, 3.00},       // 3 × 1.000; raw 2.9985 → 2.99
      {3, 0.5, 0.4995, 0, 0, 3.00},     // price and added components printed together
      {1.00095, 10, 0, 0, 0, 10.01},    // 1.0010 × 10; raw 10.0095 → 10.00
      {0.99995, 10, 0, 0, 0, 10.00},    // 1.0000 × 10; raw 9.9995 → 9.99
      {3, 3.37, 0, 1.25, 0.40, 10.96},  // 10.11 + 1.25 − 0.40
  };
  for (const Case& c : cases) {
    ItemTaxRow row = an_item("N");
    row.QTPRODVEND = c.quantity;
    row.VRUNITVEND = c.unit;
    row.VRUNITVENDCL = c.complement;
    row.VRACRITVEND = c.surcharge;
    row.VRDESITVEND = c.discount;
    EXPECT_NEAR(run(row).taxes.item_value, c.expected, kCent) << c.quantity << " × " << c.unit;
  }
}

}  // namespace
}  // namespace zel
