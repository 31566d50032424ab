// zel serve given bodies a hostile or broken client sends: each is refused with 400 and a clear
// error, the worker that read it goes on serving, and nothing reaches the database.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/engines.h"
#include "support/examples.h"
#include "support/serve_process.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

using Json = nlohmann::ordered_json;
using test_support::ServeProcess;
using test_support::ServeReply;

// Fixture with demo data loaded, its own temporary home folder, and a fresh random token for each
// test.
class HostileBodiesServeTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  test_support::TemporaryHome home_{"hostile-bodies"};
  const std::string token_ = test_support::random_token();
};

TEST_P(HostileBodiesServeTest, DeepWideAndMistypedBodiesAre400AndTheWorkerGoesOn) {
  std::ofstream(home_.path() / "settings.json") << "{}";
  // A single worker, so every hostile body reaches the same process, and the worker id compared
  // after the loop means something.
  ServeProcess server(database().url(), 1, {{"ZEL_HOME", home_.path().string()}}, token_);
  ASSERT_TRUE(server.started()) << server.announcement();
  // The health reply records which worker is serving before any hostile body is sent.
  const ServeReply before = server.request("GET", "/v1/health");
  ASSERT_EQ(before.status, 200) << before.text;

  // About 140 KB: 70,000 arrays, one inside the other.
  const std::string deep = std::string(70000, '[') + std::string(70000, ']');
  // Copies of the demo order with one parameter mistyped: a boolean where text belongs, and a
  // string where a printer counter belongs.
  Json register_true = test_support::example_json("table_order.json");
  register_true["params"][0] = true;
  Json counter_abc = test_support::example_json("table_order.json");
  counter_abc["params"][4] = "abc";
  struct Case {
    std::string path;
    std::string body;
    const char* mentions;
  };
  const Case cases[] = {
      {"/v1/call/Trunc2", "[" + deep + "]", "nested deeper than 64"},
      {"/v1/batch", "[" + deep + "]", "nested deeper than 64"},
      {"/v1/close", "{\"datasets\": " + deep + "}", "nested deeper than 64"},
      {"/v1/call/Ajusta", "[\"1\", 2147483647]", "args[1] (width)"},
      {"/v1/close", register_true.dump(), "params[0]: expected text, got true"},
      {"/v1/close", counter_abc.dump(), "params[4]: expected a printer counter"},
  };
  for (const Case& c : cases) {
    const ServeReply r = server.post(c.path, c.body);
    // Output is cut to 300 characters because a reply may echo part of a 140 KB body.
    EXPECT_EQ(r.status, 400) << c.path << ": " << r.text.substr(0, 300);
    // ASSERT rather than EXPECT, since reading "error" below needs an object that contains it.
    ASSERT_TRUE(r.body.is_object() && r.body.contains("error")) << r.text.substr(0, 300);
    EXPECT_NE(r.body["error"].get<std::string>().find(c.mentions), std::string::npos)
        << r.text.substr(0, 300);
  }

  // The one worker read every body and is the one that answers now.
  const ServeReply after = server.request("GET", "/v1/health");
  ASSERT_EQ(after.status, 200) << after.text;
  EXPECT_EQ(after.body["worker"], before.body["worker"]);
  // Refused bodies left no row in VENDA and none in ZELPROXCODIGO.
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ZELPROXCODIGO"), 0);
  // The untouched demo order still closes with 200 and adds exactly one sale, so the worker and
  // database remain usable.
  EXPECT_EQ(server.post("/v1/close", test_support::example_json("table_order.json").dump()).status,
            200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1);
  EXPECT_EQ(server.stop(), 0);
}

// Registers the suite so it runs with each engine parameter the macro supplies.
ZEL_ENGINE_TEST_SUITE(HostileBodiesServeTest);

}  // namespace
}  // namespace zel
