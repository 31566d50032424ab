// zel batch and zel close as a user runs them: a real process, its output and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/zel_process.h"

namespace {

using zel::test_support::run_zel;
using ProcessResult = zel::test_support::ZelRun;

// One batch of three calls gets an array of three answers in call order. The second call's
// datasets member is accepted alongside its args. For the third answer the test only checks that
// it carries messages.
TEST(ZelBatch, RunsTheCallsInOrderAndAnswersEach) {
  const ProcessResult r = run_zel("batch -", R"([
      {"op": "Trunc2", "args": [1.239]},
      {"op": "Ajusta", "args": ["7", 4], "datasets": {"cdsItensVenda": [{"CDPRODUTO": "1"}]}},
      {"op": "RoundDec", "args": [2.5, 0]}])");
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.answer.size(), 3u) << r.out;
  // Trunc2 cuts rather than rounds: 1.239 gives 1.23.
  EXPECT_EQ(r.answer[0]["result"], 1.23);
  // Ajusta pads "7" to 4 characters with leading zeros.
  EXPECT_EQ(r.answer[1]["result"], "0007");
  EXPECT_TRUE(r.answer[2].contains("messages"));
  // Position 1 is just after the array's opening bracket, so the first answer's first key must be
  // result.
  EXPECT_EQ(r.out.find("{\"result\""), 1u) << "answers keep result, args, messages order";
}

// Each list has one faulty entry and must be refused with exit status 2. The answer is a single
// error object rather than an array of answers. Where the entry has an index and an operation, the
// message names both.
TEST(ZelBatch, ACallThatCannotBeMadeStopsTheListBeforeAnythingRuns) {
  struct Case {
    const char* calls;
    const char* mentions;
  };
  const Case cases[] = {
      {R"([{"op": "Trunc2", "args": [1]}, {"op": "Nope"}])", "calls[1] (Nope): unknown operation"},
      {R"([{"op": "Trunc2", "args": [1]}, {"op": "Trunc2", "args": ["x"]}])",
       "calls[1] (Trunc2): args[0]"},
      {R"([{"args": []}])", "calls[0]: expected \"op\""},
      {R"([{"op": "Trunc2", "args": [1], "datasets": {"cdsNada": []}}])", "datasets.cdsNada"},
      {R"([{"op": "Trunc2", "arg": [1]}])", "unknown key \"arg\""},
      {R"({"op": "Trunc2"})", "JSON array"},
      {R"([{"op": "Trunc2", "args": [1]})", "malformed JSON"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_zel("batch -", c.calls);
    EXPECT_EQ(r.status, 2) << c.calls;
    ASSERT_TRUE(r.answer.is_object()) << r.out;
    EXPECT_NE(r.answer["error"].get<std::string>().find(c.mentions), std::string::npos) << r.out;
  }
}

// Builds a closing document that passes validation. It has 51 params, all empty texts except a
// date-time at index 1, 0 at index 16 and a date-time at index 20. It has the seven data sets,
// empty except for one cash movement of 10, and a four-value output.
nlohmann::ordered_json a_closing_document() {
  nlohmann::ordered_json params = nlohmann::ordered_json::array();
  for (int i = 0; i < 51; ++i) params.push_back("");
  params[1] = "2025-03-01T08:00:00";
  params[16] = 0;
  params[20] = "2025-03-01T12:00:00";
  nlohmann::ordered_json datasets = nlohmann::ordered_json::object();
  for (const char* name : {"cdsItensVenda", "cdsMovCaixa", "cdsItensCanc", "cdsFamiliaSaldo",
                           "cdsFamiliaEmp", "cdsItensEst", "cdsItensDevolvidos"}) {
    datasets[name] = nlohmann::ordered_json::array();
  }
  datasets["cdsMovCaixa"] = nlohmann::ordered_json::parse(R"([{"VRMOVIVEND": 10}])");
  return {{"datasets", datasets}, {"params", params}, {"output", {0, "", "", ""}}};
}

TEST(ZelClose, ValidatesTheClosingDocument) {
  // A valid document gets as far as the database: one that cannot be reached is named.
  const ProcessResult valid =
      run_zel("close --db sqlite:/nonexistent-zel-folder/zel.db -", a_closing_document().dump());
  EXPECT_EQ(valid.status, 2) << valid.out;
  EXPECT_NE(valid.answer["error"].get<std::string>().find("/nonexistent-zel-folder"),
            std::string::npos)
      << valid.out;

  auto bad_cell = a_closing_document();
  bad_cell["datasets"]["cdsMovCaixa"] = nlohmann::ordered_json::parse(
      R"({"fields": [{"name": "VRMOVIVEND", "type": "float"}], "rows": [[1], [2], ["dez"]]})");
  auto bad_params = a_closing_document();
  bad_params["params"] = "all of them";
  struct Case {
    std::string document;
    const char* mentions;
  };
  const Case cases[] = {
      {bad_cell.dump(), "datasets.cdsMovCaixa[2].VRMOVIVEND: expected float"},
      {bad_params.dump(), "params: expected an array of 51 values"},
      {"{\"datasets\": ", "malformed JSON"},
      {"[]", "closing document is an object"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_zel("close -", c.document);
    EXPECT_EQ(r.status, 2) << c.document;
    EXPECT_NE(r.answer["error"].get<std::string>().find(c.mentions), std::string::npos) << r.out;
  }
  // With no document argument at all, the command also exits with status 2.
  EXPECT_EQ(run_zel("close").status, 2);
}

}  // namespace
