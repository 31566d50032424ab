// Codes compared and ordered as texts give the same answer on a server whose database orders texts
// by a language's rules as on the engines that order them byte by byte: the product's CEST and
// NCM, the tax rate the sale import writes, and the SAT coupon numbers a device has used.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "core/text.h"
#include "db/query.h"
#include "module/funcoes_geral.h"
#include "statements/catalogue.h"
#include "support/engines.h"
#include "support/temporary_home.h"
#include "taxes/product_codes.h"
#include "taxes/sat_sale_update.h"

namespace zel {
namespace {

// Tax codes "T18" and "iss": bytewise "T18" comes first (upper case before lower case); by the
// language's rules "iss" does.
constexpr const char* kReferenceRows = R"(
INSERT INTO FILIAL (CDFILIAL) VALUES ('F1');
INSERT INTO PARAVEND (CDFILIAL, CDCLIENTE) VALUES ('F1', 'C0');
INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES ('F1', '001');
INSERT INTO IMPOSTO (CDIMPOSTO, CDINTIMPOSTO) VALUES ('T18', 'I18'), ('iss', 'ISS');
INSERT INTO PRODUTO (CDPRODUTO, CDCLASFISC, CDCEST) VALUES ('P1', '22021000', '0300700');
INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, VRPEALIMPFIS, CDCEST)
  VALUES ('F1', 'P1', 'iss', 5, '0100100'), ('F1', 'P1', 'T18', 18, '0200200');
)";

class TextOrderTest : public test_support::EngineTest {
 protected:
  test_support::TextOrder text_order() const override {
    return test_support::TextOrder::Language;
  }
  void SetUp() override {
    EngineTest::SetUp();
    connection().execute_script(kReferenceRows);
  }
  test_support::TemporaryHome home_{"text-order"};
};

// The fixture shows the difference: the database itself orders the two codes the other way.
TEST_P(TextOrderTest, TheDatabaseOrdersTextsByItsLanguageOnPostgreSQL) {
  const auto first =
      connection().query("SELECT CDIMPOSTO FROM ALIQIMPFIS ORDER BY CDIMPOSTO", {});
  EXPECT_EQ(first.rows.at(0).at(0).as_string(),
            engine() == db::Engine::PostgreSQL ? "iss" : "T18");
}

TEST_P(TextOrderTest, TheFirstRatesRowIsTheSameOnEveryServer) {
  Variant codes = Variant::array_of({Variant::null(), Variant::null()});
  getProdCodCestNcm(point_module(), "P1", codes);
  ASSERT_TRUE(codes.is_array()) << codes.describe();
  EXPECT_EQ(codes[1], Variant("0200200"));

  // The import writes the item's tax row from the same first row.
  auto item = [](const char* sequence) {
    return nlohmann::json{{"CDFILIAL", "F1"},        {"CDCAIXA", "001"},
                          {"CDEMPRESA", "E1"},       {"IDSITUVENDA", "O"},
                          {"DTABERTUR", "2026-05-01T08:30:00"},
                          {"NRCUPOMFIS", "000123"},  {"CDOPERADOR", "OPER"},
                          {"CDLOJA", "01"},          {"NRCONTCUPOMFISC", "000045"},
                          {"IDPRODIMPFIS", "S"},     {"NRSEQUITVENDA", sequence},
                          {"QTPRODCOMVEN", 1},       {"VRPRECCOMVEN", 10},
                          {"VRUNITVENDCL", 0},       {"CDPRODUTO", "P1"},
                          {"CDPRODPROMOCAO", ""},    {"CDORDALIQIMPR", "T01"},
                          {"VRPEALIMPFIS", 18},      {"NRSEQ", ""}};
  };
  const nlohmann::json args = {nlohmann::json::array({item("001")}), nlohmann::json::array(),
                               "001", "", "SER1", "MOD1", "MARCA1", "007",
                               "2026-05-01T00:00:00", "BAL_ZEL"};
  const api::Json answer = api::call("IncluiVendaArq", args, {database().url()});
  ASSERT_EQ(answer["result"], true) << answer.dump();
  const auto tax = connection().query("SELECT CDIMPOSTO, CDIMPOSTOEX FROM ITVENDAIMPOS", {});
  ASSERT_EQ(tax.rows.size(), 1u);
  EXPECT_EQ(tax.rows[0][0].as_string(), "T18");
  EXPECT_EQ(tax.rows[0][1].as_string(), "I18");
}

// A device's coupon numbers are compared character by character: "B00009" is below "a00001".
TEST_P(TextOrderTest, CouponNumbersCompareTheSameOnEveryServer) {
  connection().execute_script(
      "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDSERIESAT, NRNOTAFISCALCE) "
      "VALUES ('F1', '001', '0000000001', '900004019', 'B00009');");
  struct Case {
    const char* number;
    bool used;
  };
  const Case cases[] = {{"a00001", false}, {"B00008", true}, {"B00010", false}};
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    EXPECT_EQ(validaNrRepetida(module, "F1", "900004019", c.number), c.used) << c.number;
  }
}

// On PostgreSQL the bytewise comparisons are served by indexes, not by sorting or reading every row.
TEST_P(TextOrderTest, AnIndexServesTheBytewiseLookups) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "SQLite compares bytewise by itself";
  struct Case {
    const char* name;
    const char* statement;
    const char* compared;  // a column the index compares itself (nullptr: only the order counts)
  };
  const Case cases[] = {
      {"the product's codes", "adqProdCodCestNcm", nullptr},
      {"the product's tax rates", "adqAliqImpFis", nullptr},
      {"a greater coupon number", "adqValidaNrRepetida", "nrnotafiscalce"},
      {"the lowest coupon number", "adqValidaNrMenor", nullptr},
  };
  TrdmFuncoesGeral& module = point_module();
  db::Connection& c = module.adcFuncoesGerais();
  // A branch with thousands of coupons of fifty devices, so that the planner weighs its indexes
  // as on a store's server.
  c.execute_script(
      "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, CDSERIESAT, NRNOTAFISCALCE) "
      "SELECT 'F1', '001', LPAD(g::text, 10, '0'), '01', 'S' || (g % 50), LPAD(g::text, 6, '0') "
      "FROM generate_series(1, 3000) g; ANALYZE VENDA; ANALYZE ALIQIMPFIS;"
      "SET enable_seqscan = off; SET enable_sort = off;");
  const std::map<std::string, Variant> values = {{"P_CDFILIAL", Variant("F1")},
                                                 {"P_CDPRODUTO", Variant("P1")},
                                                 {"P_CDSERIESAT", Variant("900004019")},
                                                 {"P_NRNOTAFISCALCE", Variant("a00001")}};
  for (const Case& k : cases) {
    db::Query explain(k.name, "EXPLAIN " + statements::statement_text(k.statement, c.engine()));
    for (const std::string& name : explain.param_names()) explain.set_param(name, values.at(name));
    explain.open(c);
    std::string plan;
    for (const auto& row : explain.rows().rows) plan += row[0].as_string() + "\n";
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << k.name << "\n" << plan;
    EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << k.name << "\n" << plan;
    if (k.compared == nullptr) continue;
    bool compared_by_index = false;
    for (const std::string& line : Split(plan, '\n')) {
      compared_by_index = compared_by_index || (line.find("Index Cond") != std::string::npos &&
                                                line.find(k.compared) != std::string::npos);
    }
    EXPECT_TRUE(compared_by_index) << k.name << "\n" << plan;
  }
}

ZEL_ENGINE_TEST_SUITE(TextOrderTest);

}  // namespace
}  // namespace zel
