// The adjustment against a database: the rows it reads, the columns it writes, the sale log.
#include "taxes/item_tax_adjuster.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "core/text.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "taxes/tax_sale_fixture.h"

namespace zel {
namespace {

using namespace testing_taxes;
namespace fs = std::filesystem;

DateTime log_day() {
  return DateTime::encode(2026, 12, 7, 10, 0, 0);
}

constexpr double kCent = 1e-9;

using Columns = std::map<std::string, Variant>;

// A fresh database per test on each engine, the sale log in a folder of its own.
class TaxAdjustment : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    module_ = &point_module();
    home_ = fs::temp_directory_path() /
            ("zel-taxes-" + std::to_string(::getpid()) + "-" + UnitTestName());
    fs::remove_all(home_);
    fs::create_directories(home_);
    saved_home_ = DsDirCad;
    DsDirCad = home_.string() + "/";
    set_log_clock(&log_day);
    set_sale_log_folder("");
    module().nfce = {};
  }
  void TearDown() override {
    set_log_clock(nullptr);
    set_sale_log_folder("");
    DsDirCad = saved_home_;
    fs::remove_all(home_);
    EngineTest::TearDown();
  }

  static std::string UnitTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }

  // The sale log lines (without the date-time part) in the order written.
  std::vector<std::string> sale_log() const {
    std::ifstream in(sale_log_path(log_day()), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t dash = line.find(" - ");
      lines.push_back(Cp1252ToUtf8(dash == std::string::npos ? line : line.substr(dash + 3)));
    }
    return lines;
  }

  void adjust(TaxSaleFixture& f, const std::string& kind) {
    module().StartTrans();
    AjustaImpItem(module(), kBranch, kRegister, kStore, f.current_sale(), kind);
    module().CommitTrans();
  }

  // Every item column of the row equals `expected`, or the untouched mark when not listed.
  static void expect_item_columns(const Columns& row, const std::map<std::string, double>& expected,
                                  const std::string& what) {
    ASSERT_FALSE(row.empty()) << what;
    for (const char* column : item_columns()) {
      const auto it = expected.find(column);
      const double want = it == expected.end() ? 0 : it->second;
      EXPECT_NEAR(row.at(column).as_float(), want, kCent) << what << " " << column;
    }
  }

  TrdmFuncoesGeral& module() { return *module_; }
  // The module's own connection: seeding and reading never wait on its transaction.
  db::Connection& db() { return module_->adcFuncoesGerais(); }

  TrdmFuncoesGeral* module_ = nullptr;
  fs::path home_;
  std::string saved_home_;
};

// An NFC-e sale of three items, every item column checked.
//   001: 3 × 3.37 at 18 %, 20 % reduction, situation 20, FCP 2 %, relieved 18 %, effective 12 %
//        with 10 % effective reduction, presumed credit 3 %:
//        V 10.11; Vr 10.11 − Trunc2(2.022) = 8.09; reduced ICMS ABNT(1.4562) = 1.46; amount 2.02;
//        ICMS ABNT(1.8198) = 1.82; FCP 2 % × 8.09 = 0.1618 → 0.16;
//        relieved 10.11 × (1 − 0.18 × 0.8) / 0.82 − 10.11 = 0.4439 → 0.44;
//        effective 1.2132 → 1.21, effective reduction 1.011 → 1.01; credit 1.46 − 0.30 = 1.16;
//        PIS 0.166815 → 0.17, COFINS 0.76836 → 0.77 (the same with the ICMS in the base).
//   002: service 2 × 25.00, no ICMS, ISS 5 %, no PIS, COFINS 3 %: V 50.00, ISS 2.50, COFINS 1.50.
//   003: 1 × 9.99 at 12 %, surcharge 0.50, discount 0.99, PIS written "1,65":
//        V 9.50, ICMS 1.14, PIS 0.15675 → 0.16, COFINS 0.722 → 0.72.
TEST_P(TaxAdjustment, WritesEveryItemColumn) {
  TaxSaleFixture f(db());
  Product a{.code = "A",
            .reduction = 20,
            .situation = "20",
            .fcp = 2,
            .relieved = 18,
            .effective = 12,
            .effective_reduction = 10,
            .presumed_credit = 3,
            .natureza = Variant("101")};
  Product service{
      .code = "SERV", .icms_rate = 0, .tax_kind = "S", .pis = "", .cofins = "3", .iss = 5};
  Product b{.code = "B", .icms_rate = 12, .pis = "1,65"};
  f.branch().product(a).product(service).product(b).sale("N");
  f.item({.product = "A", .quantity = 3, .unit = 3.37});
  f.item({.product = "SERV", .quantity = 2, .unit = 25});
  f.item({.product = "B", .quantity = 1, .unit = 9.99, .surcharge = 0.50, .discount = 0.99});
  adjust(f, "N");

  const Columns first = f.tax_row("001");
  expect_item_columns(
      first, {{"VRIMPOPRODIT", 1.82},    {"VRBASECALCICMS", 10.11}, {"VRBASECALCREDUZ", 8.09},
              {"VRIMPOPRODREDUZ", 1.46}, {"VRBCREDUZICMS", 2.02},   {"VRIMPPIS", 0.17},
              {"VRIMPCOFINS", 0.77},     {"VRBCPISCOFINS", 10.11},  {"VRALIQFCP", 2},
              {"VRIMPICMSFCP", 0.16},    {"VRIMPICMSDES", 0.44},    {"VRPEALEFPRODIT", 12},
              {"VRIMPOEFPRODIT", 1.21},  {"VRBCREDUZEFICMS", 10},   {"VRPRBCREDUEFICMS", 1.01},
              {"VRALIQICMSDES", 18},     {"VRIMPICMBPIS", 0.17},    {"VRIMPICMBCOFINS", 0.77},
              {"VRALIQCREDPRES", 3},     {"VRIMPCREDPRES", 1.16}},
      "item 001");
  EXPECT_EQ(first.at("CDNATUREC").as_string(), "101");

  const Columns second = f.tax_row("002");
  expect_item_columns(second,
                      {{"VRBASECALCICMS", 50},
                       {"VRBCPISCOFINS", 50},
                       {"VRIMPCOFINS", 1.50},
                       {"VRIMPICMBCOFINS", 1.50},
                       {"VRALIQISS", 5},
                       {"VRIMPISS", 2.50}},
                      "item 002");
  EXPECT_TRUE(second.at("CDNATUREC").is_null());

  expect_item_columns(f.tax_row("003"),
                      {{"VRIMPOPRODIT", 1.14},
                       {"VRBASECALCICMS", 9.50},
                       {"VRBCPISCOFINS", 9.50},
                       {"VRIMPPIS", 0.16},
                       {"VRIMPCOFINS", 0.72},
                       {"VRIMPICMBPIS", 0.16},
                       {"VRIMPICMBCOFINS", 0.72}},
                      "item 003");

  // What the adjustment does not own stays as sale recording wrote it.
  for (const std::string seq : {"001", "002", "003"}) {
    const Columns row = f.tax_row(seq);
    EXPECT_EQ(row.at("VRPRBCREDUICMS").as_float(), 77) << seq;
    EXPECT_EQ(row.at("CDCSTIC").as_string(), kUntouchedText) << seq;
    for (const char* column : reform_columns()) {
      EXPECT_EQ(row.at(column).as_float(), kUntouched) << seq << " " << column;
    }
  }
}

// The same item (3 × 3.37 at 18 %, 20 % reduction) on each document kind the sale may carry.
TEST_P(TaxAdjustment, DocumentKinds) {
  struct Case {
    std::string kind;
    double icms, reduced_icms, pis, cofins;
  };
  const Case cases[] = {
      {"E", 1.81, 1.45, 0.16, 0.76},  // truncated: 1.8198, 1.4562, 0.166815, 0.76836
      {"", 1.81, 1.45, 0.16, 0.76},  {"S", 1.82, 1.46, 0.17, 0.77},  // ABNT-rounded
      {"N", 1.82, 1.46, 0.17, 0.77}, {"X", 0, 0, 0, 0},  // unknown kind: no ICMS, PIS or COFINS
  };
  TaxSaleFixture f(db());
  f.branch().product({.code = "A", .reduction = 20, .fcp = 2, .effective = 12});
  for (const Case& c : cases) {
    f.sale(c.kind).item({.product = "A", .quantity = 3, .unit = 3.37});
    adjust(f, c.kind);
    const Columns row = f.tax_row("001");
    const std::string what = "kind '" + c.kind + "'";
    const bool electronic = c.kind == "S" || c.kind == "N";
    expect_item_columns(row,
                        {{"VRIMPOPRODIT", c.icms},
                         {"VRBASECALCICMS", 10.11},
                         {"VRBASECALCREDUZ", 8.09},
                         {"VRIMPOPRODREDUZ", c.reduced_icms},
                         {"VRBCREDUZICMS", 2.02},
                         {"VRIMPPIS", c.pis},
                         {"VRIMPCOFINS", c.cofins},
                         {"VRBCPISCOFINS", 10.11},
                         {"VRALIQFCP", 2},
                         {"VRIMPICMSFCP", electronic ? 0.16 : 0},
                         {"VRPEALEFPRODIT", electronic ? 12 : 0},
                         {"VRIMPOEFPRODIT", electronic ? 1.21 : 0},
                         {"VRIMPICMBPIS", 0.17},
                         {"VRIMPICMBCOFINS", 0.77}},
                        what);
  }
}

// The ICMS leaves the PIS/COFINS base only when base rules cover both taxes, looked up by the
// tax row's CFOP characters 2 to 5 and situation: by operation kind first, then the general
// rules. NFC-e, 3 × 3.37 at 18 %: excluded, B = 10.11 − 1.82 = 8.29, PIS 0.136785 → 0.14,
// COFINS 0.63004 → 0.63; kept, B = 10.11, PIS 0.17, COFINS 0.77.
TEST_P(TaxAdjustment, IcmsExclusionThroughTheBaseRules) {
  TaxSaleFixture f(db());
  f.branch({.IDCOMPPISCOFINS = "S"}).product({.code = "A"});
  // PIS by its NF-e code; COFINS by its own code, its NF-e code being null.
  f.tax("PIS1", "50").tax("60", Variant::null());
  f.operation_base_rule("PIS1", "101").operation_base_rule("60", "101");  // both
  f.operation_base_rule("PIS1", "102");                                   // only PIS
  f.operation_base_rule("PIS1", "103")
      .general_base_rule("PIS1", "103")
      .general_base_rule("60", "103");
  f.operation_base_rule("PIS1", "104", "OP2").operation_base_rule("60", "104", "OP2");
  f.general_base_rule("PIS1", "105").general_base_rule("60", "105");
  struct Case {
    std::string cfop, what;
    bool excluded;
  };
  const Case cases[] = {
      {"5101", "rules by operation kind for both taxes", true},
      {"6101", "the same rules for another CFOP with the same characters 2 to 5", true},
      {"5102", "a rule for PIS only", false},
      {"5103", "PIS by operation kind, both through the general rules", true},
      {"5104", "rules of another operation kind", false},
      {"5105", "general rules for both taxes", true},
      {"5106", "no rule", false},
  };
  for (const Case& c : cases) {
    f.sale("N").item({.product = "A", .quantity = 3, .unit = 3.37, .cfop = c.cfop});
    adjust(f, "N");
    const Columns row = f.tax_row("001");
    EXPECT_NEAR(row.at("VRBCPISCOFINS").as_float(), c.excluded ? 8.29 : 10.11, kCent) << c.what;
    EXPECT_NEAR(row.at("VRIMPPIS").as_float(), c.excluded ? 0.14 : 0.17, kCent) << c.what;
    EXPECT_NEAR(row.at("VRIMPCOFINS").as_float(), c.excluded ? 0.63 : 0.77, kCent) << c.what;
  }
  // A branch that does not allow the exclusion keeps the ICMS in the base whatever the rules.
  db().execute("UPDATE PARAVEND SET IDCOMPPISCOFINS = 'N' WHERE CDFILIAL = :B", {{"B", kBranch}});
  f.sale("N").item({.product = "A", .quantity = 3, .unit = 3.37, .cfop = "5101"});
  adjust(f, "N");
  EXPECT_NEAR(f.tax_row("001").at("VRBCPISCOFINS").as_float(), 10.11, kCent);
}

// Pernambuco NFC-e: the fee products' base is the fee itself, other items leave the surcharge
// out. Items 2 × 1.00, surcharge 0.75, discount 0.10 (V = 2.65):
//   fee: Trunc2(2 × 0.75) − 0.10 = 1.40; other: 2.00 − 0.10 = 1.90.
TEST_P(TaxAdjustment, PernambucoFeeProducts) {
  TaxSaleFixture f(db());
  f.branch({}, {.IDTRATTAXASERV = "P",
                .CDPRODTAXASERV = "SERV",
                .CDPRODTXEXCEDE = "EXC",
                .IDTRATTAXAENTR = "P",
                .CDPRODTAXAENTR = "ENTR"});
  for (const char* code : {"SERV", "EXC", "ENTR", "A"}) f.product({.code = code});
  f.sale("N", "PE");
  for (const char* code : {"SERV", "EXC", "ENTR", "A"}) {
    f.item({.product = code, .quantity = 2, .unit = 1, .surcharge = 0.75, .discount = 0.10});
  }
  adjust(f, "N");
  const double expected[] = {1.40, 1.40, 1.40, 1.90};
  for (int i = 0; i < 4; ++i) {
    const Columns row = f.tax_row(Ajusta(std::to_string(i + 1), 3));
    EXPECT_NEAR(row.at("VRBASECALCICMS").as_float(), 2.65, kCent) << i;
    EXPECT_NEAR(row.at("VRBCPISCOFINS").as_float(), expected[i], kCent) << i;
  }
}

// The reform for an adhering branch on NFC-e:
//   001 (rule R1: state IBS 10 % less 40 %, municipal IBS 5 %, CBS 8.8 % less 60 %, IS 10 % and
//        special IS 50 % a unit), 3 × 3.37 at 18 %, situation 00:
//        IS base 10.11 − 0.17 − 0.77 − 1.82 = 7.35; IS 0.735 → 0.74, special 3 × 0.5 = 1.50: 2.24;
//        IBS/CBS base 9.59; state 0.959 → 0.96, effective 6, 0.5754 → 0.58; municipal 0.4795
//        → 0.48; CBS 0.84392 → 0.84, effective 3.52, 0.337568 → 0.34.
//   002 (rule R2: state IBS 10 %, municipal IBS 5 % less 20 %, CBS 8.8 %), situation 40:
//        IS base 10.11 − 0.17 − 0.77 = 9.17 (no ICMS of its own); no IS; state 0.917 → 0.92 with
//        no effective rate (not the 6 of item 001); municipal 0.4585 → 0.46, effective 4,
//        0.3668 → 0.37; CBS 0.80696 → 0.81.
//   003 has no rule: its reform columns stay as they were.
TEST_P(TaxAdjustment, ConsumptionReform) {
  TaxSaleFixture f(db());
  f.branch({.IDADESAOREFTRIB = "S"});
  f.reform_rule({.code = "R1",
                 .ibs_uf = 10,
                 .ibs_uf_reduction = 40,
                 .ibs_mun = 5,
                 .cbs = 8.8,
                 .cbs_reduction = 60,
                 .is = 10,
                 .special_is = 50});
  f.reform_rule({.code = "R2", .ibs_uf = 10, .ibs_mun = 5, .ibs_mun_reduction = 20, .cbs = 8.8});
  f.product({.code = "A", .reform_rule = "R1"});
  f.product({.code = "B", .situation = "40", .reform_rule = "R2"});
  f.product({.code = "C"});
  module().nfce.IDADESAOREFTRIB = "S";
  f.sale("N");
  for (const char* code : {"A", "B", "C"}) f.item({.product = code, .quantity = 3, .unit = 3.37});
  adjust(f, "N");

  struct Expected {
    double is_base, is, base, uf, uf_reduction, uf_effective, uf_reduced, mun, mun_reduction,
        mun_effective, mun_reduced, cbs, cbs_reduction, cbs_effective, cbs_reduced, is_rate,
        special;
  };
  const Expected expected[] = {
      {7.35, 2.24, 9.59, 10, 40, 6, 0.58, 5, 0, 0, 0, 8.8, 60, 3.52, 0.34, 10, 50},
      {9.17, 0, 9.17, 10, 0, 0, 0, 5, 20, 4, 0.37, 8.8, 0, 0, 0, 0, 0},
  };
  const double values[][3] = {{0.96, 0.48, 0.84}, {0.92, 0.46, 0.81}};
  for (int i = 0; i < 2; ++i) {
    const Columns row = f.tax_row(Ajusta(std::to_string(i + 1), 3));
    const Expected& e = expected[i];
    const std::map<std::string, double> want = {{"VRBASECALCIS", e.is_base},
                                                {"VRIMPIS", e.is},
                                                {"VRBASECALCIC", e.base},
                                                {"VRPERIBSUF", e.uf},
                                                {"VRIMPIBSUF", values[i][0]},
                                                {"VRPERIBSUFREDU", e.uf_reduction},
                                                {"VRALIQEFEIBSUF", e.uf_effective},
                                                {"VRIMPIBSUFREDU", e.uf_reduced},
                                                {"VRPERIBSMUN", e.mun},
                                                {"VRIMPIBSMUN", values[i][1]},
                                                {"VRPERIBSMUNREDU", e.mun_reduction},
                                                {"VRALIQEFEIBSMUN", e.mun_effective},
                                                {"VRIMPIBSMUNREDU", e.mun_reduced},
                                                {"VRPERCBS", e.cbs},
                                                {"VRIMPCBS", values[i][2]},
                                                {"VRPERCBSREDU", e.cbs_reduction},
                                                {"VRALIQEFECBS", e.cbs_effective},
                                                {"VRIMPCBSREDU", e.cbs_reduced},
                                                {"VRPERIS", e.is_rate},
                                                {"VRPERISESP", e.special}};
    ASSERT_EQ(want.size(), reform_columns().size());
    for (const auto& [column, value] : want) {
      EXPECT_NEAR(row.at(column).as_float(), value, kCent) << "item " << i + 1 << " " << column;
    }
    EXPECT_EQ(row.at("CDCSTIC").as_string(), "000");
    EXPECT_EQ(row.at("CDCLASTRIBIC").as_string(), "000001");
    EXPECT_EQ(row.at("CDCSTIS").as_string(), "00");
    EXPECT_EQ(row.at("CDCLASTRIBIS").as_string(), "000001");
  }
  const Columns third = f.tax_row("003");
  EXPECT_NEAR(third.at("VRIMPOPRODIT").as_float(), 1.82, kCent);  // the item itself is adjusted
  for (const char* column : reform_columns()) EXPECT_EQ(third.at(column).as_float(), kUntouched);
  EXPECT_EQ(third.at("CDCSTIC").as_string(), kUntouchedText);
}

// The reform runs only for an adhering branch and a sale passed as NFC-e.
TEST_P(TaxAdjustment, ReformOnlyForAdheringBranchesOnNfce) {
  TaxSaleFixture f(db());
  f.branch().reform_rule({.code = "R1", .cbs = 10});
  f.product({.code = "A", .reform_rule = "R1"});
  struct Case {
    std::string adheres, argument;
    bool reform;
  };
  const Case cases[] = {{"S", "N", true}, {"S", "S", false}, {"N", "N", false}};
  for (const Case& c : cases) {
    module().nfce.IDADESAOREFTRIB = c.adheres;
    f.sale("N").item({.product = "A", .quantity = 3, .unit = 3.37});
    adjust(f, c.argument);
    const Columns row = f.tax_row("001");
    // CBS 10 % of (10.11 − 0.17 − 0.77 − 1.82 = 7.35) = 0.735 → 0.74
    EXPECT_NEAR(row.at("VRIMPCBS").as_float(), c.reform ? 0.74 : kUntouched, kCent)
        << c.adheres << "/" << c.argument;
  }
}

// The branch settings a closing loads decide the Signature and Chile integrations.
// Signature, NFC-e, 3 × 3.37 at 18 %: V = RoundHalfOdd(10.11 / 1.18) = 8.57, ICMS
// RoundHalfOdd(1.5426) = 1.54. Chile: ICMS 10.11 − 10.11 / 1.18 = 1.542203…, not rounded.
TEST_P(TaxAdjustment, ElectronicInvoiceIntegrations) {
  TaxSaleFixture f(db());
  f.branch().product({.code = "A"});
  module().nfce.IDUTLINTFACELE = "S";
  module().nfce.IDINTBOLETCHILE = "3";
  f.sale("N").item({.product = "A", .quantity = 3, .unit = 3.37});
  adjust(f, "N");
  EXPECT_NEAR(f.tax_row("001").at("VRBASECALCICMS").as_float(), 8.57, kCent);
  EXPECT_NEAR(f.tax_row("001").at("VRIMPOPRODIT").as_float(), 1.54, kCent);
  module().nfce.IDINTBOLETCHILE = "1";
  f.sale("N").item({.product = "A", .quantity = 3, .unit = 3.37});
  adjust(f, "N");
  EXPECT_NEAR(f.tax_row("001").at("VRBASECALCICMS").as_float(), 10.11, kCent);
  EXPECT_NEAR(f.tax_row("001").at("VRIMPOPRODIT").as_float(), 10.11 - 10.11 / 1.18, 1e-12);
}

TEST_P(TaxAdjustment, TracesTheSaleLog) {
  TaxSaleFixture f(db());
  f.branch({.IDADESAOREFTRIB = "S"}).reform_rule({.code = "R1", .cbs = 10});
  f.product({.code = "A"}).product({.code = "B", .reform_rule = "R1"});
  module().nfce.IDADESAOREFTRIB = "S";
  f.sale("E").item({.product = "A", .quantity = 3, .unit = 3.37});
  f.item({.product = "B", .quantity = 3, .unit = 3.37});
  adjust(f, "N");
  // Fiscal printer: ICMS 1.81, PIS 0.16, COFINS 0.76; IS base 10.11 − 0.16 − 0.76 − 1.81 = 7.38,
  // CBS 0.738 → 0.74.
  const std::vector<std::string> expected = {
      "Ajuste Valores da ITVENDAIMPOS: 00900010000000001",
      "Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz ECF",
      "Perc. (VRPRBCREDUICMS) zerado a base calculo (VRBCREDUZICMS) recebe zero.",
      "Ajuste Valores da ITVENDAIMPOS - ECF",
      "Acerta valores Acres/Desc acmUpdImpItem:00900010000000001001",
      "Execute do acmUpdImpItem",
      "Ajuste Valores da ITVENDAIMPOS: 00900010000000001",
      "Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz ECF",
      "Perc. (VRPRBCREDUICMS) zerado a base calculo (VRBCREDUZICMS) recebe zero.",
      "Ajuste Valores da ITVENDAIMPOS - ECF",
      "Acerta valores Acres/Desc acmUpdImpItem:00900010000000001002",
      "Execute do acmUpdImpItem",
      "Ajuste Valores da ITVENDAIMPOS (REGRA FISCAL): 0090-001-0000000001-002",
      "vrBaseCalcIS: 7,38",
      "vrBaseCalcIC: 7,38",
      "vrImpCBS: 0,74",
      "Acerta valores acmUpdImpRegraFisc:0090-001-0000000001-002",
      "Execute do acmUpdImpRegraFisc",
  };
  EXPECT_EQ(sale_log(), expected);
}

// A failure ends the adjustment without telling the caller: the items before it stay adjusted
// in the caller's transaction, the rest keep what sale recording wrote.
TEST_P(TaxAdjustment, RateTextThatIsNotANumberStopsTheAdjustment) {
  TaxSaleFixture f(db());
  f.branch().product({.code = "A"}).product({.code = "BAD", .pis = "1.6.5"});
  f.sale("N");
  for (const char* code : {"A", "BAD", "A"}) f.item({.product = code, .quantity = 3, .unit = 3.37});
  EXPECT_NO_THROW(adjust(f, "N"));
  EXPECT_NEAR(f.tax_row("001").at("VRIMPOPRODIT").as_float(), 1.82, kCent);
  EXPECT_EQ(f.tax_row("002").at("VRIMPOPRODIT").as_float(), kUntouched);
  EXPECT_EQ(f.tax_row("003").at("VRIMPOPRODIT").as_float(), kUntouched);
  const std::vector<std::string> log = sale_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "ERRO Except AjustaImpItem: '1.6.5' is not a valid floating point value");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Execute do acmUpdImpItem"), 1);
}

// A product with rates for two taxes at the branch: its item is adjusted once, with the rates of
// the tax its tax row was recorded with.
TEST_P(TaxAdjustment, AProductWithRatesForTwoTaxesIsAdjustedOnceWithItsRecordedTax) {
  TaxSaleFixture f(db());
  f.branch().product({.code = "A"});
  for (const char* other : {"0000", "ZZZZ"}) {
    f.insert("ALIQIMPFIS", {{"CDFILIAL", kBranch},
                            {"CDPRODUTO", "A"},
                            {"CDIMPOSTO", other},
                            {"VRPEALIMPFIS", 7.0},
                            {"IDTPIMPOSFIS", "T"},
                            {"CDCSTICMS", "00"},
                            {"VRALIQPIS", "0"},
                            {"VRALIQCOFINS", "0"}});
  }
  f.sale("N");
  f.item({.product = "A", .quantity = 3, .unit = 3.37});
  adjust(f, "N");
  EXPECT_EQ(f.tax_row("001").at("VRIMPOPRODIT").as_float(), 1.82);  // 18 % of 10.11
  EXPECT_EQ(f.tax_row("001").at("VRIMPPIS").as_float(), 0.17);
  const std::vector<std::string> log = sale_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Execute do acmUpdImpItem"), 1);
}

// An item without its tax row (or its product without rates) has nothing to adjust; the others
// are adjusted and no row is made up for it.
TEST_P(TaxAdjustment, ItemWithoutTaxRowIsLeftOut) {
  TaxSaleFixture f(db());
  f.branch().product({.code = "A"});
  f.sale("N");
  f.item({.product = "A", .quantity = 3, .unit = 3.37});
  f.item({.product = "A", .quantity = 3, .unit = 3.37, .with_tax_row = false});
  f.item({.product = "A", .quantity = 3, .unit = 3.37});
  adjust(f, "N");
  EXPECT_NEAR(f.tax_row("001").at("VRIMPOPRODIT").as_float(), 1.82, kCent);
  EXPECT_TRUE(f.tax_row("002").empty());
  EXPECT_NEAR(f.tax_row("003").at("VRIMPOPRODIT").as_float(), 1.82, kCent);
  for (const std::string& line : sale_log()) EXPECT_EQ(line.find("ERRO"), std::string::npos);
}

// Called from outside a closing (zel call AjustaImpItem), the door loads the branch settings
// and commits the adjustment.
TEST_P(TaxAdjustment, DoorLoadsTheBranchSettingsAndCommits) {
  TaxSaleFixture f(db());
  f.branch({.IDUTLINTFACELE = "S", .IDINTBOLETCHILE = "3"}).product({.code = "A"});
  f.sale("N").item({.product = "A", .quantity = 3, .unit = 3.37});
  const nlohmann::json answer =
      api::call("AjustaImpItem",
                nlohmann::json{{"args", {kBranch, kRegister, kStore, f.current_sale(), "N"}}});
  EXPECT_TRUE(answer["result"].is_null());
  EXPECT_FALSE(module().InTransaction());
  EXPECT_EQ(module().nfce.IDINTBOLETCHILE, "3");
  EXPECT_NEAR(f.tax_row("001").at("VRBASECALCICMS").as_float(), 8.57, kCent);  // Signature
  EXPECT_NEAR(f.tax_row("001").at("VRIMPOPRODIT").as_float(), 1.54, kCent);

  LoadTaxSettings(module(), "9999");  // a branch without sales parameters
  EXPECT_EQ(module().nfce.IDUTLINTFACELE, "");
  EXPECT_EQ(module().nfce.IDINTBOLETCHILE, "");
  EXPECT_EQ(module().nfce.IDADESAOREFTRIB, "");
}

ZEL_ENGINE_TEST_SUITE(TaxAdjustment);

}  // namespace
}  // namespace zel
