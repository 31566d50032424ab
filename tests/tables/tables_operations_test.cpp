// The table and tab operations through the one door every front end uses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "tables_fixture.h"

namespace zel::tables_test {
namespace {

using nlohmann::json;

class TablesOperations : public TablesTest {
 protected:
  // Dispatches by operation name with the test database's url, so request parsing and dispatch run
  // along with the operation.
  json call(const std::string& operation, const json& request) {
    return api::call(operation, request, {database().url()});
  }
};

// The qualified alias must resolve too; streaming the name makes a failure say which one is
// missing.
TEST_P(TablesOperations, EveryOperationIsReachable) {
  for (const char* name :
       {"setLimpaMesaGeral", "Srv_Zel90000.setLimpaMesaGeral", "setLimpaMesaComanda",
        "setStatusMesa", "setLimpaPosicaoMesa", "setAcrescimoComanda", "setLimpaProdNatMesa",
        "setApagaItensComanda", "setVendaComanda"}) {
    EXPECT_NE(api::Registry::instance().find(name), nullptr) << name;
  }
}

TEST_P(TablesOperations, AClosingClearingTakesTheRequestsDataSets) {
  floor()
      .table("05")
      .visit({.sale = "0000000100", .table = "05", .people = 2})
      .tab({.sale = "0000000100", .tab = "0000000001", .label = "RES05", .surcharge = 2.0})
      .item({.sale = "0000000100", .tab = "0000000001", .item = "001", .seat = "1"})
      .item({.sale = "0000000100", .tab = "0000000001", .item = "002", .seat = "2"});
  // The arguments are positional. The datasets key supplies cdsItensVenda in the request, marking
  // item 001 at seat 1 as paid with a 0.5 surcharge.
  const json request = {{"args",
                         {1, "0000000100", "0000000001", "05", "RES", kBranch, kStore, "", "001",
                          "0000000010", "", false}},
                        {"datasets",
                         {{"cdsItensVenda", json::array({{{"CDFILIAL", kBranch},
                                                          {"NRVENDAREST", "0000000100"},
                                                          {"NRCOMANDA", "0000000001"},
                                                          {"NRPRODCOMVEN", "001"},
                                                          {"NRLUGARMESA", "1"},
                                                          {"CDNATPRODUTO", ""},
                                                          {"VRACRCOMVEN", 0.5}}})}}}};
  const json answer = call("setLimpaMesaGeral", request);
  EXPECT_TRUE(answer["messages"].empty()) << answer.dump();
  // Read through the committed floor, so these checks pass only if the call committed. Only 002
  // remains, and table 05 becomes "D".
  EXPECT_EQ(committed().items_on("0000000100", "0000000001"), std::vector<std::string>{"002"});
  EXPECT_EQ(committed().table_status("05"), "D");
  // The tab's 2.0 surcharge loses the paid item's 0.5: 2.0 − 0.5 = 1.5.
  EXPECT_DOUBLE_EQ(committed().value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), 1.5);
}

TEST_P(TablesOperations, AFailureIsTheResultText) {
  floor().table("05");
  // An empty result text means success.
  EXPECT_EQ(call("setStatusMesa", {kBranch, kStore, "05", "S"})["result"], "");
  EXPECT_EQ(committed().table_status("05"), "S");
  // Without the closing's items the seat clearing answers why.
  const json answer = call("setLimpaPosicaoMesa", {kBranch, "001", "0000000100", "1", false});
  EXPECT_TRUE(answer["result"].is_string());
  // The failure comes back as the result text, naming the missing dataset rather than raising.
  EXPECT_NE(answer["result"].get<std::string>().find("cdsItensVenda"), std::string::npos);
}

ZEL_ENGINE_TEST_SUITE(TablesOperations);

}  // namespace
}  // namespace zel::tables_test
