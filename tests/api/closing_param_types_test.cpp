// Every door of the closing checks each of its 51 parameters against the type the closing declares
// for it, and refuses a wrong one by its index before anything is numbered or written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/batch.h"
#include "api/keyed_closing.h"
#include "api/dispatcher.h"
#include "closing/closing_params.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel::api {
namespace {

// A value of another type than the index's declared one, varied over the indices so that every
// kind of wrong value is tried: the register as true, null or 1e300, arrays where texts fall back.
Json wrong_value_for(int index) {
  switch (closing_param_rule(index).type) {
    case ClosingParamType::Text:
    case ClosingParamType::PrinterCounter: {
      const Json wrong[] = {true, nullptr, 1e300, Json::array({"001"}), Json::object(), 7};
      return wrong[index % 6];
    }
    case ClosingParamType::DateTime: {
      const Json wrong[] = {"yesterday", true, Json::array()};
      return wrong[index % 3];
    }
    case ClosingParamType::Integer: {
      const Json wrong[] = {"1", 1.5, 1e300, 4294967296, nullptr};
      return wrong[index % 5];
    }
    case ClosingParamType::Number:
      return "0";
    case ClosingParamType::Boolean:
      return "S";
  }
  return nullptr;
}

class ClosingParamTypesTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  void SetUp() override {
    EngineTest::SetUp();
    point_module();
  }
  // What a refused closing must not leave: a sale, or a number taken from the numbering.
  void expect_nothing_written(const std::string& what) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 0) << what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZELPROXCODIGO"), 0) << what;
  }
  test_support::TemporaryHome home_{"closing-param-types"};
};

// Runs a closing through the doors that share the process: the closing document (zel close,
// zel_close, /v1/close), setConcluiFechamento as a call (zel call, zel_call, /v1/call) and in a
// batch (zel batch, /v1/batch). Answers each door's error, empty when it ran.
std::vector<std::string> refusals_of(const Json& document, const std::string& database_url) {
  std::vector<std::string> errors;
  const auto attempt = [&](auto&& run) {
    try {
      run();
      errors.push_back("");
    } catch (const RequestError& e) {
      errors.push_back(e.what());
    }
  };
  attempt([&] {
    ClosingDocument closing = parse_closing_document(document);
    closing_runner()(closing, {database_url});
  });
  const Json call_request = {{"args", {document["params"], document["output"]}},
                             {"datasets", document["datasets"]}};
  attempt([&] { call("setConcluiFechamento", call_request, {database_url}); });
  Json batch_call = call_request;
  batch_call["op"] = "SetConcluiFechamento";
  attempt([&] { run_batch(Json::array({batch_call}), {database_url}); });
  return errors;
}

TEST_P(ClosingParamTypesTest, AWrongTypeInAnySlotIsRefusedAtEveryDoorAndNothingIsWritten) {
  const Json example = test_support::example_json("table_order.json");
  for (int index = 0; index < ClosingParams::kCount; ++index) {
    Json document = example;
    document["params"][static_cast<size_t>(index)] = wrong_value_for(index);
    const std::string slot = "[" + std::to_string(index) + "]";
    SCOPED_TRACE("params" + slot + " = " + wrong_value_for(index).dump());
    // "params[4]: …" in a closing document, "args[0] (params)[4]: …" in a call.
    for (const std::string& error : refusals_of(document, database().url())) {
      EXPECT_NE(error.find("params"), std::string::npos) << error;
      EXPECT_NE(error.find(slot + ": expected "), std::string::npos) << error;
    }
  }
  // A printer counter that is no number would stop the register's automatic numbering.
  for (int index : {3, 4}) {
    for (const char* counter : {"abc", "12a", "-1", "1.5", " 12"}) {
      Json document = example;
      document["params"][static_cast<size_t>(index)] = counter;
      SCOPED_TRACE(std::to_string(index) + " = '" + counter + "'");
      for (const std::string& error : refusals_of(document, database().url())) {
        EXPECT_NE(error.find("[" + std::to_string(index) + "]: expected a printer counter"),
                  std::string::npos)
            << error;
      }
    }
  }
  expect_nothing_written("after the refused closings");

  // The counters a terminal sends, also when it could not read the printer, are taken.
  for (const char* counter : {"000321", "000000", "ERRO", " ERRO ", ""}) {
    Json document = example;
    document["params"][4] = counter;
    document["params"][3] = counter;
    EXPECT_NO_THROW(parse_closing_document(document)) << "'" << counter << "'";
  }
  // The example's own values close through each door: a table order is recorded every time.
  for (const std::string& error : refusals_of(example, database().url())) EXPECT_EQ(error, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 3);
}

ZEL_ENGINE_TEST_SUITE(ClosingParamTypesTest);

}  // namespace
}  // namespace zel::api
