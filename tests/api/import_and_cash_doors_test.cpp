// The sale import and the cash checks as a host reaches them: a batch of calls on one module,
// and the C door.
#include <gtest/gtest.h>

#include <string>

#include "api/batch.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/temporary_home.h"
#include "zel/zel.h"

namespace zel::api {
namespace {

constexpr const char* kReferenceRows = R"(
INSERT INTO FILIAL (CDFILIAL) VALUES ('F1');
INSERT INTO PARAVEND (CDFILIAL, CDCLIENTE, VRMINSANGRIA, VRMAXSANGRIA) VALUES ('F1', 'C0', 5, 10);
INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES ('F1', '001');
INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE) VALUES ('01', 'DINHEIRO', '4');
)";

Json item(const char* kind, const char* product, double quantity, double price,
          const char* sequence) {
  return {{"CDFILIAL", "F1"},         {"CDCAIXA", "001"},         {"CDEMPRESA", "E1"},
          {"IDSITUVENDA", "O"},       {"DTABERTUR", "2026-05-01T08:30:00"},
          {"NRCUPOMFIS", "000123"},   {"CDOPERADOR", "OPER"},     {"CDLOJA", "01"},
          {"NRCONTCUPOMFISC", "000045"}, {"IDPRODIMPFIS", kind},  {"NRSEQUITVENDA", sequence},
          {"QTPRODCOMVEN", quantity}, {"VRPRECCOMVEN", price},    {"VRUNITVENDCL", 0},
          {"CDPRODUTO", product},     {"CDPRODPROMOCAO", ""},     {"CDORDALIQIMPR", "T01"},
          {"VRPEALIMPFIS", 18},       {"NRSEQ", ""}};
}

// The ten arguments of the import: a sale of 12.00 (2 x 4.50 + 3.00) paid in cash.
Json import_args(Json items) {
  Json payments = Json::array(
      {{{"CDFILIAL", "F1"}, {"IDTIPOMOVIVE", "E"}, {"VRMOVIVEND", 12.00}, {"CDTIPORECE", "01"}}});
  return Json::array({std::move(items), payments, "001", "", "SER1", "MOD1", "MARCA1", "007",
                      "2026-05-01T00:00:00", "BAL_ZEL"});
}

class ImportAndCashDoorsTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    point_module();
    connection().execute_script(kReferenceRows);
  }
  test_support::TemporaryHome home_{"doors"};
};

TEST_P(ImportAndCashDoorsTest, AnImportedSaleReachesTheDrawerAndTheAverageTicket) {
  const Json items = Json::array({item("S", "P1", 2, 4.50, "001"), item("S", "P2", 1, 3.00, "002")});
  const Json calls = Json::array(
      {{{"op", "Srv_Zel90000.IncluiVendaArq"}, {"args", import_args(items)}},
       {{"op", "Vd_VrMinMaxSangria"}, {"args", {"F1", "001", false, "2026-05-01T08:30:00"}}},
       {{"op", "Srv_Zel90000.CalcTicketMedio"}, {"args", {"F1", "01", "", "2026-05-01T00:00:00"}}},
       {{"op", "IncluiVendaArq"}, {"args", import_args(nullptr)}}});
  const BatchResult batch = run_batch(calls, {database().url()});
  ASSERT_FALSE(batch.failed) << batch.answers.dump();
  ASSERT_EQ(batch.answers.size(), 4u);

  EXPECT_EQ(batch.answers[0]["result"], true);
  EXPECT_EQ(batch.answers[0]["messages"], Json::array());
  // 12.00 in the drawer is above the maximum of 10.00: the host's variable says blocked.
  EXPECT_EQ(batch.answers[1]["args"][2], true);
  ASSERT_EQ(batch.answers[1]["messages"].size(), 1u);
  EXPECT_EQ(batch.answers[1]["messages"][0]["kind"], 2);
  EXPECT_EQ(batch.answers[2]["args"][2], "12-1");
  // An item packet that is no data set: nothing recorded, and the host hears why.
  EXPECT_EQ(batch.answers[3]["result"], false);
  ASSERT_EQ(batch.answers[3]["messages"].size(), 1u);
  EXPECT_EQ(batch.answers[3]["messages"][0]["kind"], 3);
  EXPECT_EQ(batch.answers[3]["messages"][0]["text"].get<std::string>().rfind(
                "Venda do arquivo não importada: item rows", 0),
            0u);
  EXPECT_EQ(connection().query("SELECT COUNT(*) FROM VENDA", {}).rows[0][0].as_integer(), 1);
}

TEST_P(ImportAndCashDoorsTest, TheCDoorAnswersEveryOutcome) {
  struct Case {
    const char* operation;
    std::string request;
    const char* expected;  // a piece of the answer
  };
  const Case cases[] = {
      {"IncluiVendaArq",
       import_args(Json::array({item("S", "P1", 2, 4.50, "001")})).dump(), "\"result\":true"},
      {"CalcTicketMedio", R"(["F1", "01", null, "2026-05-01T00:00:00"])",
       R"("args":["F1","01","9-1")"},
      // A missing date is the operation's error; a date that is no date-time a bad request.
      {"Vd_VrMinMaxSangria", R"(["F1", "001", null, null])", "\"status\":1"},
      {"Vd_VrMinMaxSangria", R"(["F1", "001", null, "31/02/2026"])", "\"status\":2"},
      {"Vd_VrMinMaxSangria", R"(["F1", "1", null, "2026-05-01T08:30:00"])",
       "not a register of branch"},
  };
  for (const Case& c : cases) {
    char* answer = zel_call(c.operation, c.request.c_str());
    ASSERT_NE(answer, nullptr);
    const std::string text = answer;
    zel_free(answer);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.operation << ": " << text;
  }
}

ZEL_ENGINE_TEST_SUITE(ImportAndCashDoorsTest);

}  // namespace
}  // namespace zel::api
