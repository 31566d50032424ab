// Requests for operations that read the closing's data sets must carry them: a request without
// them is refused before anything runs, never served from the data sets of an earlier request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "support/engines.h"
#include "support/zel_process.h"

namespace zel {
namespace {

using test_support::run_zel;

class ClosingRequestsTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  long sales() { return connection().query("SELECT COUNT(*) FROM VENDA", {}).rows[0][0].as_integer(); }
};

TEST(ClosingRequests, EveryOperationReadingTheClosingsDataSetsRefusesARequestWithoutThem) {
  struct Case {
    const char* operation;
    size_t arguments;
  };
  const Case cases[] = {{"setConcluiFechamento", 2}, {"setGeraVendas", 47},
                        {"SetGeraDevolucao", 6},     {"AtualizaPontuacao", 3}};
  for (const Case& c : cases) {
    api::Json args = api::Json::array();
    for (size_t i = 0; i < c.arguments; ++i) args.push_back(nullptr);
    const api::Json request = {{"args", args}};
    try {
      api::prepare(c.operation, request);
      ADD_FAILURE() << c.operation << " was accepted without data sets";
    } catch (const api::RequestError& e) {
      EXPECT_NE(std::string(e.what()).find("datasets"), std::string::npos) << e.what();
    }
  }
}

// In one process, a closing without data sets after a closing with them: the batch is refused as
// a whole and nothing is written, instead of closing the first order twice.
TEST_P(ClosingRequestsTest, AClosingWithoutDataSetsIsABadRequest) {
  std::ifstream file(std::filesystem::path(ZEL_SOURCE_DIR) / "examples" / "table_order.json");
  const nlohmann::ordered_json example = nlohmann::ordered_json::parse(file);
  const nlohmann::ordered_json args = {example["params"], example["output"]};
  nlohmann::ordered_json calls = nlohmann::ordered_json::array();
  calls.push_back(
      {{"op", "setConcluiFechamento"}, {"args", args}, {"datasets", example["datasets"]}});
  calls.push_back({{"op", "setConcluiFechamento"}, {"args", args}});
  const std::string db = "--db '" + database().url() + "' ";
  auto r = run_zel("batch " + db + "-", calls.dump());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(sales(), 0);

  r = run_zel("call setConcluiFechamento " + db + "'" +
              nlohmann::ordered_json{{"args", args}}.dump() + "'");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(sales(), 0);

  // The same closing with its data sets records one sale.
  calls.erase(1);
  r = run_zel("batch " + db + "-", calls.dump());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(sales(), 1);
}

ZEL_ENGINE_TEST_SUITE(ClosingRequestsTest);

}  // namespace
}  // namespace zel
