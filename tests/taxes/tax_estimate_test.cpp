// The tax estimate of an open order: the netting and spreading of order values, the rates file,
// the regimes, and the failures that must never reach the host.
#include "taxes/tax_estimate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBranch = "0090";

struct OrderItem {
  std::string product;
  double quantity = 1;
  double price = 0;
  double icms_rate = 0;
  int sequence = 0;
  double complement = 0;
  double discount = 0;
  double surcharge = 0;
};

// Order-level values as the front ends send them: texts, empty when the order has none.
struct OrderValues {
  std::string discount{};
  std::string service_charge{};
  std::string surcharge{};
};

struct ProductRates {
  std::string product;
  std::string federal;
  std::string state;
  std::string regime;
};

std::shared_ptr<ClientDataSet> an_order(const OrderValues& order,
                                        const std::vector<OrderItem>& items) {
  auto ds = std::make_shared<ClientDataSet>();
  ds->CreateDataSet({{"CDFILIAL", FieldType::Text, 4},
                     {"VRDESCOMANDA", FieldType::Text, 20},
                     {"VRTXSERVICO", FieldType::Text, 20},
                     {"VRACRCOMANDA", FieldType::Text, 20},
                     {"CDPRODUTO", FieldType::Text, 16},
                     {"QTPRODCOMVEN", FieldType::Float, 0},
                     {"VRPRECCOMVEN", FieldType::Float, 0},
                     {"VRUNITVENDCL", FieldType::Float, 0},
                     {"VRDESCCOMVEN", FieldType::Float, 0},
                     {"VRACRCOMVEN", FieldType::Float, 0},
                     {"VRPEALIMPFIS", FieldType::Float, 0},
                     {"NRSEQ", FieldType::Integer, 0}});
  for (const OrderItem& i : items) {
    ds->AppendRecord({kBranch, order.discount, order.service_charge, order.surcharge, i.product,
                      i.quantity, i.price, i.complement, i.discount, i.surcharge, i.icms_rate,
                      i.sequence});
  }
  ds->First();
  return ds;
}

// The rates every case shares: P1 with approximate rates, P2 and P3 without a federal rate
// (their PIS/COFINS regimes differ).
const std::vector<ProductRates> kRates = {
    {"P1", "13.45", "4.5", "S"}, {"P2", "0", "0", "N"}, {"P3", "0", "", "S"}};

class TaxEstimate : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    home_ = std::make_unique<test_support::TemporaryHome>("estimate");
  }
  void TearDown() override {
    home_.reset();
    EngineTest::TearDown();
  }

  void branch_regime(const std::string& flag) {
    connection().execute("INSERT INTO FILIAL (CDFILIAL, IDCUMUPISCOFIL) VALUES (:B, :F)",
                         {{"B", kBranch}, {"F", flag}});
  }

  // The rates file as the host keeps it (binary) or as a person writes it (the JSON form).
  void write_rates(const std::vector<ProductRates>& rates, bool as_json = false) {
    fs::create_directories(fs::path(tax_rates_file_path()).parent_path());
    if (as_json) {
      nlohmann::json rows = nlohmann::json::array();
      for (const ProductRates& r : rates) {
        rows.push_back({{"CDPRODUTO", r.product},
                        {"VRALIQIBPT", r.federal},
                        {"VRALIQIBPTES", r.state},
                        {"IDINCIDEPISCOF", r.regime}});
      }
      std::ofstream(tax_rates_file_path()) << rows.dump(1);
      return;
    }
    ClientDataSet ds;
    ds.CreateDataSet({{"CDPRODUTO", FieldType::Text, 16},
                      {"VRALIQIBPT", FieldType::Text, 10},
                      {"VRALIQIBPTES", FieldType::Text, 10},
                      {"IDINCIDEPISCOF", FieldType::Text, 1}});
    for (const ProductRates& r : rates) ds.AppendRecord({r.product, r.federal, r.state, r.regime});
    ds.SaveToFile(tax_rates_file_path());
  }

  static Variant untouched() { return Variant::array_of({"a", "b", "c"}); }

 private:
  std::unique_ptr<test_support::TemporaryHome> home_;
};

// Figures worked by hand; every total is cut, not rounded, to the cent.
TEST_P(TaxEstimate, SpreadsTheNetOrderValuesAndSumsTheThreeTotals) {
  const std::vector<OrderItem> two_items = {
      {.product = "P1",
       .quantity = 2,
       .price = 10,
       .icms_rate = 18,
       .sequence = 1,
       .complement = 0.5,
       .discount = 1},
      {.product = "P2", .quantity = 1, .price = 5.99, .icms_rate = 7, .sequence = 2}};
  struct Case {
    const char* name;
    OrderValues order;
    double extra_discount;
    std::vector<OrderItem> items;
    double federal, icms, state;
  };
  const std::vector<Case> cases = {
      // Bases 20.00 and 5.99. P1: ICMS 3.60, federal 2.69, state 0.90. P2 (federal "0", flag
      // "N"): ICMS 0.4193 + PIS 0.65% + COFINS 3% = 0.637935. P3 (flag "S"): 1.65% + 7.6% of 10.
      {"nothing at order level spreads nothing",
       {},
       0,
       {two_items[0], two_items[1], {.product = "P3", .price = 10, .sequence = 3}},
       4.25,
       4.01,
       0.90},
      // D = 0.50 + 5.00, C = 2.00 + 1 → discount 2.50 over 25.99: 1.92 and 0.57 off.
      {"a discount above the charges leaves only the difference as discount",
       {"5,00", "2.00", "1"},
       0.5,
       two_items,
       3.00,
       3.63,
       0.81},
      // D = 1, C = 2.60 → charge 1.60 over 25.99: 1.23 and 0.36 on.
      {"charges above the discount leave only the difference as charge",
       {"1", "2.60", ""},
       0,
       two_items,
       3.53,
       4.26,
       0.95},
  };
  branch_regime("S");
  write_rates(kRates);
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = an_order(c.order, c.items);
    Variant totals = untouched();
    EXPECT_EQ(CalculoIcmsDFederal(module, *order, c.extra_discount, totals), 0);
    ASSERT_TRUE(totals.is_array());
    EXPECT_DOUBLE_EQ(totals[0].as_float(), c.federal);
    EXPECT_DOUBLE_EQ(totals[1].as_float(), c.icms);
    EXPECT_DOUBLE_EQ(totals[2].as_float(), c.state);
  }
}

// Items walk by NRSEQ whatever their row order. The first has no rates yet: its federal part
// counts ICMS, PIS and COFINS at the branch's regime ("N": 0.65% and 3%), 1 + 0.365. The third
// is missing from the file and keeps P1's rates from the second: 1.345 twice.
TEST_P(TaxEstimate, AProductMissingFromTheRatesKeepsTheRatesFoundBefore) {
  branch_regime("N");
  write_rates(kRates, /*as_json=*/true);
  TrdmFuncoesGeral& module = point_module();
  auto order = an_order({}, {{.product = "GONE2", .price = 10, .icms_rate = 10, .sequence = 3},
                             {.product = "GONE1", .price = 10, .icms_rate = 10, .sequence = 1},
                             {.product = "P1", .price = 10, .icms_rate = 10, .sequence = 2}});
  order->Last();
  Variant totals = untouched();
  CalculoIcmsDFederal(module, *order, 0, totals);
  EXPECT_DOUBLE_EQ(totals[0].as_float(), 4.05);
  EXPECT_DOUBLE_EQ(totals[1].as_float(), 3.00);
  EXPECT_DOUBLE_EQ(totals[2].as_float(), 0.90);
  // The caller's cursor and order are its own.
  EXPECT_EQ(order->RecNo(), 3);
  EXPECT_EQ(order->IndexFieldNames(), "");
}

// Whatever fails, the host hears 0 and the totals stay as they were.
TEST_P(TaxEstimate, FailuresAreSwallowedAndLeaveTheTotalsUntouched) {
  struct Case {
    const char* name;
    const char* rates_text;  // nullptr: no rates file
    bool drop_icms_column;
  };
  const std::vector<Case> cases = {
      {"no rates file", nullptr, false},
      {"a rates file that is not a data set", "CDPRODUTO;VRALIQIBPT\nP1;13.45\n", false},
      {"a rates file in broken JSON", "[{\"CDPRODUTO\": \"P1\",", false},
      {"an order without its ICMS rate column", "", true},
  };
  branch_regime("S");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(tax_rates_file_path());
    if (c.rates_text != nullptr) {
      write_rates(kRates);
      if (*c.rates_text != '\0') std::ofstream(tax_rates_file_path()) << c.rates_text;
    }
    auto order = an_order({}, {{.product = "P1", .price = 10, .icms_rate = 18, .sequence = 1}});
    if (c.drop_icms_column) {
      auto fields = order->Fields();
      std::erase_if(fields, [](const FieldDef& f) { return f.name == "VRPEALIMPFIS"; });
      order->CreateDataSet(fields);
      order->AppendRecord({kBranch, "", "", "", "P1", 1.0, 10.0, 0.0, 0.0, 0.0, 1});
    }
    Variant totals = untouched();
    EXPECT_EQ(CalculoIcmsDFederal(point_module(), *order, 0, totals), 0);
    EXPECT_EQ(totals, untouched());
  }
}

// Through the door: a JSON order, the totals answered by reference, and the next call on a
// fresh instance that still finds the database the front door names.
TEST_P(TaxEstimate, TheDoorAnswersTheTotalsByReference) {
  branch_regime("S");
  write_rates(kRates);
  const nlohmann::json order = nlohmann::json::array({{{"CDFILIAL", kBranch},
                                                       {"VRDESCOMANDA", ""},
                                                       {"VRTXSERVICO", ""},
                                                       {"VRACRCOMANDA", ""},
                                                       {"CDPRODUTO", "P1"},
                                                       {"QTPRODCOMVEN", 2},
                                                       {"VRPRECCOMVEN", 10},
                                                       {"VRUNITVENDCL", 0.5},
                                                       {"VRDESCCOMVEN", 1},
                                                       {"VRACRCOMVEN", 0},
                                                       {"VRPEALIMPFIS", 18},
                                                       {"NRSEQ", 1}}});
  const api::Json answer = api::call(
      "Srv_Zel90000.CalculoIcmsDFederal",
      nlohmann::json{{"args", {order, 0, {nullptr, nullptr, nullptr}}}}, {database().url()});
  EXPECT_EQ(answer["result"], 0);
  EXPECT_EQ(answer["args"][2], nlohmann::json({2.69, 3.6, 0.9})) << answer.dump();
  EXPECT_EQ(rdmFuncoesGeral, nullptr);
  const api::Json again = api::call(
      "CalculoIcmsDFederal", nlohmann::json{{"args", {order, 0, {nullptr, nullptr, nullptr}}}},
      {database().url()});
  EXPECT_EQ(again["args"][2], answer["args"][2]);
}

// A host that holds a transaction across its calls: the estimate in the middle of it keeps the
// instance (and the connection holding the transaction), so the host's commit stores what the
// calls before it wrote. Without a transaction the estimate still ends the instance.
TEST_P(TaxEstimate, InsideTheHostsTransactionTheEstimateKeepsTheInstance) {
  branch_regime("S");
  write_rates(kRates);
  connection().execute_script(
      "INSERT INTO PARAVEND (CDFILIAL, IDUSAPGEDIG) VALUES ('0090', 'N');"
      "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDUTLCOMUDIRMFE, IDUTILSATCOMP) "
      "VALUES ('0090', '001', 'N', 'N');"
      "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, IDORIGEMVENDA, IDIMPVENDA, IDSITUVENDA) "
      "VALUES ('0090', '001', '0000000007', 'MES_ZEL', 'N', 'O');");
  const nlohmann::json order = nlohmann::json::array(
      {{{"CDFILIAL", kBranch}, {"VRDESCOMANDA", ""}, {"VRTXSERVICO", ""}, {"VRACRCOMANDA", ""},
        {"CDPRODUTO", "P1"}, {"QTPRODCOMVEN", 1}, {"VRPRECCOMVEN", 10}, {"VRUNITVENDCL", 0},
        {"VRDESCCOMVEN", 0}, {"VRACRCOMVEN", 0}, {"VRPEALIMPFIS", 18}, {"NRSEQ", 1}}});
  const nlohmann::json answer = {
      "xml=ignored",
      "arqxmlnfce=<CFe><infCFe><ide><cNF>654321</cNF><nserieSAT>900004019</nserieSAT>"
      "<tpAmb>2</tpAmb></ide></infCFe></CFe>",
      "chaveConsulta=35261212345678000195590009000041190001234567", "timeStamp=20261207140509"};
  const nlohmann::json calls = nlohmann::json::array(
      {{{"op", "StartTrans"}},
       {{"op", "AtualizaVendaSat"},
        {"args", {kBranch, "001", "0000000007", "000123", "QR", answer}}},
       {{"op", "CalculoIcmsDFederal"}, {"args", {order, 0, {nullptr, nullptr, nullptr}}}},
       {{"op", "CommitTrans"}}});
  const api::BatchResult batch = api::run_batch(calls, {database().url()});
  ASSERT_FALSE(batch.failed) << batch.answers.dump();
  EXPECT_EQ(batch.answers[1]["result"], true) << batch.answers.dump();
  EXPECT_EQ(batch.answers[2]["args"][2], nlohmann::json({1.34, 1.8, 0.45}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE NRNOTAFISCALCE = '000123'"), 1);
  ASSERT_NE(rdmFuncoesGeral, nullptr);
  EXPECT_FALSE(rdmFuncoesGeral->InTransaction());
  std::ifstream log(sale_log_path(DateTime::now()), std::ios::binary);
  const std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find(Utf8ToCp1252(
                "CalculoIcmsDFederal: transação aberta, a instância do módulo foi mantida")),
            std::string::npos)
      << lines;

  // Outside a transaction the next estimate ends the instance.
  const api::BatchResult alone = api::run_batch(
      nlohmann::json::array(
          {{{"op", "CalculoIcmsDFederal"}, {"args", {order, 0, {nullptr, nullptr, nullptr}}}}}),
      {database().url()});
  ASSERT_FALSE(alone.failed) << alone.answers.dump();
  EXPECT_EQ(rdmFuncoesGeral, nullptr);
}

ZEL_ENGINE_TEST_SUITE(TaxEstimate);

}  // namespace
}  // namespace zel
