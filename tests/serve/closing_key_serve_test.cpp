// Closing keys over the network host: a register that lost an answer sends the closing again
// with its key and gets the first answer, byte for byte, and never a second sale.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/engines.h"
#include "support/keyed_register.h"
#include "support/serve_process.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

using Json = nlohmann::ordered_json;
using test_support::ServeProcess;
using test_support::ServeReply;
using test_support::table_order_of;

// Sends a keyed request until it has an answer other than "still being finished": what a
// register does with Retry-After. Bounded.
ServeReply send_until_answered(const ServeProcess& server, const std::string& path,
                               const std::string& body, const std::string& key) {
  ServeReply reply;
  for (int attempt = 0; attempt < 200; ++attempt) {
    reply = server.post_keyed(path, body, key);
    if (reply.retry_after.empty()) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return reply;
}

class ClosingKeyServeTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }

  std::unique_ptr<ServeProcess> start(int workers) {
    // A first attempt that committed is taken to be finishing for one second at most here.
    std::ofstream(home_.path() / "settings.json") << R"({"closing_key_answer_wait_s": 1})";
    auto server = std::make_unique<ServeProcess>(
        database().url(), workers, std::map<std::string, std::string>{{"ZEL_HOME", home_.path().string()}},
        token_);
    EXPECT_TRUE(server->started()) << server->announcement();
    return server;
  }
  int64_t sales_of_total(double total) {
    return count("SELECT COUNT(*) FROM VENDA WHERE VRTOTVENDA = " + std::to_string(total));
  }

  test_support::TemporaryHome home_{"closing_key_serve"};
  const std::string token_ = test_support::random_token();
};

TEST_P(ClosingKeyServeTest, TwiceFourAtOnceAndChangedOneSaleEach) {
  auto server = start(4);
  ASSERT_TRUE(server->started());

  // Twice, one after the other: the second is the first answer, marked as a repeat.
  const Json order = table_order_of(2, 1234);
  const ServeReply first = server->post_keyed("/v1/close", order.dump(), "reg1-0001");
  ASSERT_EQ(first.status, 200) << first.text;
  ASSERT_EQ(first.body["result"].get<std::string>().size(), 10u) << first.text;
  EXPECT_EQ(first.repeat, "");
  const ServeReply again = server->post_keyed("/v1/close", order.dump(2), "reg1-0001");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.repeat, "1");
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(sales_of_total(24.68), 1);

  // The key with another order: 409, nothing runs, and no Retry-After (it will never pass).
  const ServeReply changed = server->post_keyed("/v1/close", table_order_of(2, 1300).dump(), "reg1-0001");
  EXPECT_EQ(changed.status, 409) << changed.text;
  EXPECT_EQ(changed.retry_after, "");
  EXPECT_TRUE(changed.body.contains("error")) << changed.text;
  EXPECT_EQ(sales_of_total(26.00), 0);

  // Four at once, as a register whose time-out fired three times while the first still ran.
  const Json busy = table_order_of(3, 777);
  std::vector<ServeReply> replies(4);
  std::vector<std::thread> senders;
  for (size_t i = 0; i < replies.size(); ++i) {
    senders.emplace_back([&, i] {
      replies[i] = send_until_answered(*server, "/v1/close", busy.dump(), "reg2-0042");
    });
  }
  for (std::thread& t : senders) t.join();
  int firsts = 0;
  for (const ServeReply& r : replies) {
    EXPECT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["result"], replies[0].body["result"]) << r.text;
    EXPECT_EQ(r.body["result"].get<std::string>().size(), 10u) << r.text;
    if (r.repeat.empty()) ++firsts;
  }
  EXPECT_LE(firsts, 1);
  EXPECT_EQ(sales_of_total(23.31), 1);
}

TEST_P(ClosingKeyServeTest, TheCallDoorTakesTheKeyAndOtherRoutesRefuseIt) {
  auto server = start(2);
  ASSERT_TRUE(server->started());
  const Json order = table_order_of(1, 4321);
  const Json call = {{"args", {order["params"], order["output"]}}, {"datasets", order["datasets"]}};
  const ServeReply first =
      server->post_keyed("/v1/call/setConcluiFechamento", call.dump(), "call-key-1");
  ASSERT_EQ(first.status, 200) << first.text;
  ASSERT_EQ(first.body["result"].get<std::string>().size(), 10u) << first.text;
  const ServeReply again =
      server->post_keyed("/v1/call/setConcluiFechamento", call.dump(), "call-key-1");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.repeat, "1");
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(sales_of_total(43.21), 1);

  struct Case {
    const char* path;
    std::string body;
    std::string key;
  };
  const Case refused[] = {
      {"/v1/call/Trunc2", "[1.239]", "k"},
      {"/v1/batch", "[]", "k"},
      {"/v1/close", order.dump(), std::string(65, 'x')},
  };
  for (const Case& c : refused) {
    const ServeReply r = server->post_keyed(c.path, c.body, c.key);
    EXPECT_EQ(r.status, 400) << c.path << " " << r.text;
    EXPECT_TRUE(r.body.contains("error")) << r.text;
  }
  EXPECT_EQ(sales_of_total(43.21), 1);
}

ZEL_ENGINE_TEST_SUITE(ClosingKeyServeTest);

}  // namespace
}  // namespace zel
