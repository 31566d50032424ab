// The product's NCM and CEST codes for the electronic fiscal documents.
#include "taxes/product_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "db/query.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"

namespace zel {
namespace {

class ProductCodes : public test_support::EngineTest {
 protected:
  void product(const std::string& code, const std::string& ncm, const Variant& cest) {
    connection().execute(
        "INSERT INTO PRODUTO (CDPRODUTO, CDCLASFISC, CDCEST) VALUES (:P, :NCM, :CEST)",
        {{"P", code}, {"NCM", ncm}, {"CEST", cest}});
  }
  void rates(const std::string& branch, const std::string& code, const Variant& cest) {
    connection().execute(
        "INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, CDCEST) VALUES (:B, :P, 'T18', "
        ":CEST)",
        {{"B", branch}, {"P", code}, {"CEST", cest}});
  }
  static Variant empty_codes() { return Variant::array_of({Variant::null(), Variant::null()}); }
};

TEST_P(ProductCodes, AnswersTheNcmAndTheCestOfTheFirstRatesRow) {
  product("OWN", "22021000", "0300700");
  rates("0090", "OWN", Variant::null());
  product("RATED", "21069090", "1700100");
  rates("0090", "RATED", "1799900");
  product("UNRATED", "19059090", "1704900");
  product("TWO", "22030000", "0302100");
  rates("0091", "TWO", "0300200");
  rates("0001", "TWO", "0300100");
  struct Case {
    const char* product;
    std::vector<std::string> codes;  // NCM, CEST
  };
  const std::vector<Case> cases = {
      {"OWN", {"22021000", "0300700"}},    // rates without CEST: the product's own
      {"RATED", {"21069090", "1799900"}},  // the rates' CEST wins
      {"UNRATED", {"", ""}},               // no rates row: no row at all
      {"TWO", {"22030000", "0300100"}},    // rates in two branches: the first branch's
      {"NOSUCHPRODUCT", {"", ""}},
  };
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    Variant codes = empty_codes();
    getProdCodCestNcm(module, c.product, codes);
    ASSERT_TRUE(codes.is_array()) << codes.describe();
    EXPECT_EQ(codes[0], Variant(c.codes[0]));
    EXPECT_EQ(codes[1], Variant(c.codes[1]));
  }
}

// A failure replaces the whole variant with its text: that is how the host tells it apart.
TEST_P(ProductCodes, AFailureBecomesTheWholeVariant) {
  product("OWN", "22021000", "0300700");
  rates("0090", "OWN", Variant::null());
  struct Case {
    const char* name;
    std::string product;
    Variant codes;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a code longer than 16 characters", "OWN4567890123456X", empty_codes(),
       "longer than 16 characters"},
      {"a variant that is no array", "OWN", Variant("x"), "indices 0 and 1"},
      {"an array too short", "OWN", Variant::array_of({Variant::null()}), "indices 0 and 1"},
  };
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant codes = c.codes;
    getProdCodCestNcm(module, c.product, codes);
    ASSERT_EQ(codes.type(), Variant::Type::Text);
    EXPECT_NE(codes.as_string().find(c.text), std::string::npos) << codes.as_string();
  }
  // A database failure is answered the same way.
  db::inject_failure_at_run(1);
  Variant codes = empty_codes();
  getProdCodCestNcm(module, "OWN", codes);
  db::inject_failure_at_run(0);
  EXPECT_EQ(codes.type(), Variant::Type::Text);
  EXPECT_FALSE(codes.as_string().empty());
}

// The code's length is counted in characters: an accented letter is one character, not two bytes.
TEST_P(ProductCodes, ASixteenCharacterCodeWithAccentsIsLookedUp) {
  const std::string code = "PÃO-FRANCÊS-0016";  // 16 characters, 18 bytes
  product(code, "19052090", "1700100");
  rates("0090", code, Variant::null());
  TrdmFuncoesGeral& module = point_module();
  Variant codes = empty_codes();
  getProdCodCestNcm(module, code, codes);
  ASSERT_TRUE(codes.is_array()) << codes.describe();
  EXPECT_EQ(codes[0], Variant("19052090"));
  EXPECT_EQ(codes[1], Variant("1700100"));
  // Seventeen characters are still too many.
  codes = empty_codes();
  getProdCodCestNcm(module, code + "É", codes);
  ASSERT_EQ(codes.type(), Variant::Type::Text);
  EXPECT_NE(codes.as_string().find("longer than 16 characters"), std::string::npos);
}

TEST_P(ProductCodes, TheDoorAnswersTheCodesByReference) {
  product("RATED", "21069090", "1700100");
  rates("0090", "RATED", "1799900");
  const api::Json answer =
      api::call("Srv_Zel90000.getProdCodCestNcm",
                nlohmann::json::array({"RATED", {nullptr, nullptr}}), {database().url()});
  EXPECT_EQ(answer["args"][1], nlohmann::json({"21069090", "1799900"})) << answer.dump();
}

ZEL_ENGINE_TEST_SUITE(ProductCodes);

}  // namespace
}  // namespace zel
