// The sale import through zel call as a host makes it: the ten values of the import in one
// variant array, or as ten arguments; a real process, then the rows it left.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "support/engines.h"
#include "support/temporary_home.h"
#include "support/zel_process.h"

namespace zel {
namespace {

using nlohmann::ordered_json;
using test_support::run_zel;

constexpr const char* kReferenceRows = R"(
INSERT INTO FILIAL (CDFILIAL) VALUES ('F1');
INSERT INTO PARAVEND (CDFILIAL, CDCLIENTE) VALUES ('F1', 'C0');
INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES ('F1', '001');
)";

// The ten values of an import of one item of 4.50 paid in cash.
ordered_json import_values() {
  const ordered_json item = {
      {"CDFILIAL", "F1"},       {"CDCAIXA", "001"},      {"CDEMPRESA", "E1"},
      {"IDSITUVENDA", "O"},     {"DTABERTUR", "2026-05-01T08:30:00"},
      {"NRCUPOMFIS", "000123"}, {"CDOPERADOR", "OPER"},  {"CDLOJA", "01"},
      {"NRCONTCUPOMFISC", "000045"}, {"IDPRODIMPFIS", "S"}, {"NRSEQUITVENDA", "001"},
      {"QTPRODCOMVEN", 1},      {"VRPRECCOMVEN", 4.50},  {"VRUNITVENDCL", 0},
      {"CDPRODUTO", "P1"},      {"CDPRODPROMOCAO", ""},  {"CDORDALIQIMPR", "T01"},
      {"VRPEALIMPFIS", 18},     {"NRSEQ", "1"}};
  const ordered_json payment = {
      {"CDFILIAL", "F1"}, {"IDTIPOMOVIVE", "E"}, {"VRMOVIVEND", 4.50}, {"CDTIPORECE", "01"}};
  return {ordered_json::array({item}), ordered_json::array({payment}), "001", "", "SER1", "MOD1",
          "MARCA1", "007", "2026-05-01T00:00:00", "BAL_ZEL"};
}

class SaleImportCliTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    connection().execute_script(kReferenceRows);
  }
  test_support::ZelRun call(const std::string& operation, const ordered_json& args) {
    return run_zel("call " + operation + " --db '" + database().url() + "' -", args.dump(),
                   "ZEL_HOME=" + home_.path().string() + " ");
  }
  test_support::TemporaryHome home_{"import-cli"};
};

TEST_P(SaleImportCliTest, TheTenValuesComeAsOneArrayOrAsTenArguments) {
  struct Case {
    const char* name;
    const char* operation;
    ordered_json args;
  };
  const Case cases[] = {
      {"one array", "IncluiVendaArq", ordered_json::array({import_values()})},
      {"one array, unit-qualified", "Srv_Zel90000.IncluiVendaArq",
       ordered_json::array({import_values()})},
      {"ten arguments", "IncluiVendaArq", import_values()},
  };
  int64_t sales = 0;
  for (const Case& c : cases) {
    const test_support::ZelRun r = call(c.operation, c.args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.out;
    EXPECT_EQ(r.answer["result"], true) << c.name << ": " << r.out;
    EXPECT_EQ(r.answer["messages"], ordered_json::array()) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), ++sales) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MOVCAIXA WHERE VRMOVIVEND = 4.5"), sales);
}

TEST_P(SaleImportCliTest, AnArrayThatIsNotTheImportsIsARequestThatCannotBeMade) {
  ordered_json bad_items = import_values();
  bad_items[0] = "no rows";
  ordered_json nine = import_values();
  nine.erase(nine.size() - 1);
  struct Case {
    const char* name;
    ordered_json args;
    const char* mentions;
  };
  const Case cases[] = {
      {"items that are no data set", ordered_json::array({bad_items}), "args[0] (values)[0] (items)"},
      {"nine values", ordered_json::array({nine}), "args[0] (values): expected an array of 10"},
      {"two arguments", ordered_json::array({import_values(), 1}), "takes 10 or 1 arguments"},
  };
  for (const Case& c : cases) {
    const test_support::ZelRun r = call("IncluiVendaArq", c.args);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.out;
    ASSERT_TRUE(r.answer.contains("error")) << c.name << ": " << r.out;
    EXPECT_NE(r.answer["error"].get<std::string>().find(c.mentions), std::string::npos)
        << c.name << ": " << r.out;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 0);
}

ZEL_ENGINE_TEST_SUITE(SaleImportCliTest);

}  // namespace
}  // namespace zel
