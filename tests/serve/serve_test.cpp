// zel serve as the registers of a store use it: the real program on a loopback port, on both
// engines, with the rows it leaves read back from the database.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/rounding.h"
#include "db/connection.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/fake_service.h"
#include "support/keyed_register.h"
#include "support/serve_process.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

using Json = nlohmann::ordered_json;
using test_support::ServeProcess;
using test_support::ServeReply;

Json table_order() { return test_support::example_json("table_order.json"); }

// The demo table order with `items` items of `cents` each, paid in cash to the cent: a register's
// own order, told apart from every other by its item count and total.
Json an_order(int items, int cents) { return test_support::table_order_of(items, cents); }

class ServeTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }

  void SetUp() override {
    EngineTest::SetUp();
    home_ = std::make_unique<test_support::TemporaryHome>("serve");
  }
  void TearDown() override {
    home_.reset();
    EngineTest::TearDown();
  }

  // A server on this test's database with a fresh random token and the home folder of the test.
  std::unique_ptr<ServeProcess> start(int workers = 2, const Json& settings = Json::object(),
                                      std::map<std::string, std::string> env = {}) {
    std::ofstream(home_->path() / "settings.json") << settings.dump();
    env["ZEL_HOME"] = home_->path().string();
    auto server = std::make_unique<ServeProcess>(database().url(), workers, std::move(env), token_);
    EXPECT_TRUE(server->started()) << server->announcement();
    return server;
  }

  int64_t items_of(const std::string& sale) {
    return connection()
        .query("SELECT COUNT(*) FROM ITEMVENDA WHERE NRSEQVENDA = :S", {{"S", Variant(sale)}})
        .rows[0][0]
        .as_integer();
  }
  double total_of(const std::string& sale) {
    const auto rows = connection().query("SELECT VRTOTVENDA FROM VENDA WHERE NRSEQVENDA = :S",
                                         {{"S", Variant(sale)}});
    return rows.rows.empty() ? -1 : rows.rows[0][0].as_float();
  }
  std::string access_log() {
    std::string all;
    const auto folder = home_->path() / "LogServe";
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  const std::string token_ = test_support::random_token();
  std::unique_ptr<test_support::TemporaryHome> home_;
};

// Every route and the statuses a request can get, with the clear {"error"} of each refusal.
TEST_P(ServeTest, RoutesAnswerTheirStatusesWithClearErrors) {
  auto server = start();
  ASSERT_TRUE(server->started());
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    std::string token;
    int status;
    const char* mentions;  // in "error"; empty: a success checked below
  };
  const std::string t = token_;
  const Case cases[] = {
      {"POST", "/v1/call/Trunc2", "[1.239]", t, 200, ""},
      {"POST", "/v1/call/Trunc2", "{\"args\": [2.555]}", t, 200, ""},
      {"POST", "/v1/call/Nope", "[]", t, 400, "unknown operation: Nope"},
      {"POST", "/v1/call/Trunc2", "[\"dez\"]", t, 400, "args[0]"},
      {"POST", "/v1/call/Trunc2", "[1, 2]", t, 400, "takes 1 arguments"},
      {"POST", "/v1/call/Trunc2", "[1.2", t, 400, "malformed JSON"},
      {"POST", "/v1/call/Trunc2", "\"1.2\"", t, 400, "must be a JSON array"},
      {"POST", "/v1/batch", "{\"op\": \"Trunc2\"}", t, 400, "JSON array"},
      {"POST", "/v1/batch", "[{\"op\": \"Trunc2\", \"args\": [1]}, {\"op\": \"Nope\"}]", t, 400,
       "calls[1] (Nope)"},
      {"POST", "/v1/close", "[]", t, 400, "closing document is an object"},
      {"POST", "/v1/close", "{\"datasets\": ", t, 400, "malformed JSON"},
      {"GET", "/v1/nowhere", "", t, 404, "no such route"},
      {"POST", "/v1/call/Trunc2", "[1.239]", "", 401, "bearer token"},
      {"POST", "/v1/call/Trunc2", "[1.239]", t + "x", 401, "bearer token"},
      {"GET", "/v1/operations", "", "", 401, "bearer token"},
      {"POST", "/v1/batch", "[]", test_support::random_token(), 401, "bearer token"},
  };
  for (const Case& c : cases) {
    const ServeReply r = server->request(c.method, c.path, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body << ": " << r.text;
    if (*c.mentions) {
      ASSERT_TRUE(r.body.is_object() && r.body.contains("error")) << r.text;
      EXPECT_NE(r.body["error"].get<std::string>().find(c.mentions), std::string::npos) << r.text;
    }
  }
  EXPECT_EQ(server->post("/v1/call/Trunc2", "[1.239]").body["result"], 1.23);

  // Health needs no token and says what the database is.
  const ServeReply health = server->request("GET", "/v1/health");
  ASSERT_EQ(health.status, 200) << health.text;
  EXPECT_EQ(health.body["database"], true);
  EXPECT_EQ(health.body["engine"], engine() == db::Engine::SQLite ? "SQLITE" : "POSTGRESQL");
  EXPECT_FALSE(health.body["version"].get<std::string>().empty());

  // The operations with their parameters, as `zel operations` lists them.
  const ServeReply operations = server->request("GET", "/v1/operations", "", token_);
  ASSERT_EQ(operations.status, 200);
  bool found = false;
  for (const Json& op : operations.body) {
    if (op["name"] != "Trunc2") continue;
    found = true;
    ASSERT_EQ(op["params"].size(), 1u);
    EXPECT_EQ(op["params"][0]["type"], "number");
  }
  EXPECT_TRUE(found) << operations.text;

  // One access-log line per request: route, operation, status.
  const std::string log = access_log();
  EXPECT_NE(log.find("POST /v1/call/Trunc2\tTrunc2\t200\t"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /v1/call/Nope\tNope\t400\t"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /v1/nowhere\t-\t404\t"), std::string::npos) << log;
  EXPECT_EQ(log.find(token_), std::string::npos) << "the token never reaches a log";
  EXPECT_EQ(server->stop(), 0);
}

// The demo table order closed over HTTP, then read back through the server and the database.
TEST_P(ServeTest, ClosesTheDemoOrderAndReadsItBack) {
  auto server = start();
  ASSERT_TRUE(server->started());
  const ServeReply closed = server->post("/v1/close", table_order().dump());
  ASSERT_EQ(closed.status, 200) << closed.text;
  const std::string sale = closed.body["result"];
  ASSERT_EQ(sale.size(), 10u) << closed.text;

  const ServeReply total =
      server->post("/v1/call/CalcVrTotVenda", Json::array({"0001", "001", sale}).dump());
  ASSERT_EQ(total.status, 200) << total.text;
  EXPECT_EQ(total.body["result"], 71.9) << total.text;
  EXPECT_EQ(items_of(sale), 3);
  EXPECT_EQ(total_of(sale), 71.9);
  EXPECT_NE(access_log().find("POST /v1/close\tsetConcluiFechamento\t200\t"), std::string::npos);
  EXPECT_EQ(server->stop(), 0);
}

// Eight registers close their own orders at once, three each: every sale is recorded once, under
// its own number, with the items and total of the order its register sent.
TEST_P(ServeTest, ConcurrentRegistersEachRecordTheirOwnOrders) {
  auto server = start(4);
  ASSERT_TRUE(server->started());
  constexpr int kRegisters = 8;
  constexpr int kOrdersEach = 3;
  struct Closed {
    int items;
    int cents;
    std::string sale;
  };
  std::mutex mutex;
  std::vector<Closed> closed;
  std::vector<std::string> failures;
  std::vector<std::thread> registers;
  for (int r = 0; r < kRegisters; ++r) {
    registers.emplace_back([&, r] {
      auto client = server->client();
      for (int o = 0; o < kOrdersEach; ++o) {
        const int items = 1 + r;
        const int cents = 1000 + 100 * r + o;
        const auto answer = client->Post("/v1/close", an_order(items, cents).dump(),
                                         "application/json");
        std::lock_guard<std::mutex> lock(mutex);
        const Json body = answer ? Json::parse(answer->body, nullptr, false) : Json();
        if (!answer || answer->status != 200 || !body["result"].is_string() ||
            body["result"].get<std::string>().size() != 10) {
          failures.push_back(answer ? answer->body : "no answer");
          continue;
        }
        closed.push_back({items, cents, body["result"]});
      }
    });
  }
  for (std::thread& t : registers) t.join();
  ASSERT_TRUE(failures.empty()) << failures.front();
  ASSERT_EQ(closed.size(), static_cast<size_t>(kRegisters * kOrdersEach));
  std::set<std::string> numbers;
  for (const Closed& c : closed) {
    EXPECT_TRUE(numbers.insert(c.sale).second) << "sale " << c.sale << " answered twice";
    EXPECT_EQ(items_of(c.sale), c.items) << c.sale;
    EXPECT_EQ(total_of(c.sale), Trunc2(c.items * c.cents / 100.0)) << c.sale;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), kRegisters * kOrdersEach);
  EXPECT_EQ(server->stop(), 0);
}

// A batch that records a sale and ends without CommitTrans leaves nothing: its worker rolls the
// transaction back when the request ends, and every worker serves the next request.
TEST_P(ServeTest, ABatchLeftInATransactionIsRolledBack) {
  auto server = start(1);
  ASSERT_TRUE(server->started());
  const Json order = table_order();
  Json calls = Json::array();
  calls.push_back({{"op", "StartTrans"}, {"args", Json::array()}});
  calls.push_back({{"op", "Trunc2"}, {"args", {1.5}}});
  const ServeReply open = server->post("/v1/batch", calls.dump());
  ASSERT_EQ(open.status, 200) << open.text;
  EXPECT_EQ(open.rolled_back, "1");

  // A closing's writes inside an open transaction: the sale recorded by setGeraVendas, whose
  // caller commits, rolled back with the request.
  const int from_closing[] = {0,  1,  29, 2,  3,  4,  9,  6,  7,  12, 11, 13, 14, 15, 21, 22,
                              23, 24, 25, 26, 27, 28, 16, 17, 18, 19, 20, 31, 32, 10, 34, 35,
                              36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50};
  Json args = Json::array();
  for (int index : from_closing) args.push_back(order["params"][index]);
  args[2] = "2026-12-12T08:00:00";
  args.push_back("");
  Json record = Json::array();
  record.push_back({{"op", "setGeraVendas"}, {"args", args}, {"datasets", order["datasets"]}});
  const ServeReply recorded = server->post("/v1/batch", record.dump());
  ASSERT_EQ(recorded.status, 200) << recorded.text;
  ASSERT_EQ(recorded.body[0]["args"][46].get<std::string>().size(), 10u) << recorded.text;
  EXPECT_EQ(recorded.rolled_back, "1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMVENDA"), 0);

  // The same worker then closes an order whole, its locks released.
  const ServeReply closed = server->post("/v1/close", table_order().dump());
  ASSERT_EQ(closed.status, 200) << closed.text;
  EXPECT_EQ(closed.rolled_back, "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1);
  EXPECT_EQ(server->stop(), 0);
}

// SIGTERM while registers are closing orders: the server exits 0, every order it answered is
// recorded, and nothing is recorded that was not answered.
TEST_P(ServeTest, AShutdownDuringCallsLosesNothing) {
  auto server = start(2);
  ASSERT_TRUE(server->started());
  std::atomic<int> answered{0};
  std::atomic<int> closing_answers{0};
  std::atomic<bool> go_on{true};
  std::mutex mutex;
  std::set<int> statuses;
  std::vector<std::thread> registers;
  for (int r = 0; r < 8; ++r) {
    registers.emplace_back([&, r] {
      auto client = server->client();
      for (int o = 0; o < 50 && go_on; ++o) {
        const auto answer =
            client->Post("/v1/close", an_order(2, 1500 + r).dump(), "application/json");
        if (!answer) break;  // the server has gone: refused or closed
        std::lock_guard<std::mutex> lock(mutex);
        statuses.insert(answer->status);
        if (answer->status == 200) ++closing_answers;
        ++answered;
      }
    });
  }
  while (answered < 8) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int status = server->stop();
  go_on = false;
  for (std::thread& t : registers) t.join();
  EXPECT_EQ(status, 0);
  for (int s : statuses) EXPECT_TRUE(s == 200 || s == 503) << s;
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), closing_answers.load());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMVENDA"), 2 * closing_answers.load());
}

// A register keeps its connection open between calls. Once the server is told to stop, a request
// on that connection is told so (503) rather than left unanswered, while another register's call
// already in progress (here: waiting on the pager service) still completes and is answered.
TEST_P(ServeTest, AShutdownAnswers503OnOpenConnectionsWhileACallFinishes) {
  test_support::FakeService pager;
  auto server = start(1, Json::object(), {{"ZEL_CA_FILE", test_support::FakeService::ca_file()}});
  ASSERT_TRUE(server->started());
  ASSERT_EQ(server->post("/v1/close", table_order().dump()).status, 200);
  const auto sale =
      connection().query("SELECT CDFILIAL, CDCAIXA, NRSEQVENDA FROM VENDA", {}).rows.at(0);
  connection().execute("UPDATE GERPARAMGERAL SET CDURLPGEDIG = :U",
                       {{"U", Variant(pager.base_url())}});
  pager.answer_when_released(
      200, "<r><root/><data><orderId>ORD-5</orderId><url>https://p.test/5</url></data></r>");

  // The call in progress: its worker waits on the pager service until the test releases it.
  Json args = Json::array({sale[0].as_string(), sale[1].as_string(), sale[2].as_string()});
  args.push_back(Json::array({nullptr, nullptr}));
  ServeReply in_progress;
  std::thread caller([&] { in_progress = server->post("/v1/call/IntegraPagerDig", args.dump()); });
  for (int wait = 0; wait < 600 && pager.received().empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const bool reached = !pager.received().empty();

  // The register's open connection, counted by the sockets its client opens. The operation list
  // needs no module, so it is answered while the worker's module is busy with the call.
  auto client = server->client();
  client->set_keep_alive(true);
  int connections = 0;
  client->set_socket_options([&connections](int) { ++connections; });
  const auto before = client->Get("/v1/operations");

  ::kill(server->pid(), SIGTERM);
  // Stopping is seen by anyone new as well.
  ServeReply probe = server->request("GET", "/v1/operations", "", token_);
  for (int wait = 0; wait < 200 && probe.status == 200; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    probe = server->request("GET", "/v1/operations", "", token_);
  }
  const auto during = client->Get("/v1/operations");
  pager.release();
  caller.join();

  ASSERT_TRUE(reached) << "the call never reached the pager service";
  ASSERT_TRUE(before) << httplib::to_string(before.error());
  EXPECT_EQ(before->status, 200);
  EXPECT_EQ(probe.status, 503) << probe.text;
  ASSERT_TRUE(during) << httplib::to_string(during.error());
  EXPECT_EQ(connections, 1) << "the request went on a new connection";
  EXPECT_EQ(during->status, 503);
  EXPECT_EQ(during->body, "{\"error\":\"the server is shutting down\"}");
  EXPECT_EQ(during->get_header_value("Connection"), "close");
  // The call in progress was finished and answered, its result as the service gave it.
  EXPECT_EQ(in_progress.status, 200) << in_progress.text;
  EXPECT_EQ(in_progress.body["result"], true) << in_progress.text;
  EXPECT_EQ(in_progress.body["args"][3][0], "ORD-5") << in_progress.text;
  EXPECT_EQ(server->stop(), 0);
}

// Bad input on the wire: a body over the limit, a client that never finishes its request, one
// that leaves halfway through its body. Each gets its answer or is dropped, nothing is written,
// and the server goes on serving everyone else.
TEST_P(ServeTest, BadClientsAreRefusedAndTheServerGoesOn) {
  auto server = start(1, Json{{"serve_max_body_bytes", 65536}, {"serve_timeout_s", 1}});
  ASSERT_TRUE(server->started());
  const std::string document = table_order().dump();
  const std::string head = "POST /v1/close HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                           token_ + "\r\nContent-Type: application/json\r\n";

  // Over the limit: 413 before the body is read.
  const std::string huge =
      test_support::raw_exchange(server->port(), head + "Content-Length: 100000000\r\n\r\n{", 10);
  EXPECT_EQ(huge.rfind("HTTP/1.1 413", 0), 0u) << huge;
  EXPECT_NE(huge.find("{\"error\":\"the request body is larger than the configured limit\"}"),
            std::string::npos)
      << huge;

  // A slow client sends half its body and stops: dropped after the time-out, while another
  // client is served meanwhile.
  std::string slow;
  std::thread slow_client([&] {
    slow = test_support::raw_exchange(
        server->port(),
        head + "Content-Length: " + std::to_string(document.size()) + "\r\n\r\n" +
            document.substr(0, document.size() / 2),
        20);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server->post("/v1/call/Trunc2", "[3.999]").body["result"], 3.99);
  slow_client.join();
  EXPECT_EQ(slow.find("HTTP/1.1 200"), std::string::npos) << slow;

  // A client that leaves halfway through its body.
  test_support::raw_exchange(server->port(),
                             head + "Content-Length: " + std::to_string(document.size()) +
                                 "\r\n\r\n" + document.substr(0, 100),
                             0, true);
  // A huge body within the limit that is no JSON.
  EXPECT_EQ(server->post("/v1/close", std::string(60000, '[')).status, 400);

  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 0);
  const ServeReply closed = server->post("/v1/close", document);
  EXPECT_EQ(closed.status, 200) << closed.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1);

  // A client that hands over a whole closing and leaves before the answer: the call was made, so
  // it completes once (a register that lost its network finds its sale recorded, not half of it),
  // and the worker serves the next request.
  test_support::raw_exchange(server->port(),
                             head + "Content-Length: " + std::to_string(document.size()) +
                                 "\r\n\r\n" + document,
                             0, true);
  const ServeReply next = server->post("/v1/call/Trunc2", "[5.555]");
  EXPECT_EQ(next.body["result"], 5.55) << next.text;
  for (int wait = 0; wait < 200 && count("SELECT COUNT(*) FROM VENDA") < 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMVENDA"), 6);
  EXPECT_EQ(server->stop(), 0);
}

// A body is JSON text whatever type it declares, and no body passes the limit however it is sent:
// a closing of forty items sent as a form (over the 8 KiB the HTTP library would read of a form),
// a chunked body past the limit, a multipart form.
TEST_P(ServeTest, BodiesAreReadAsJsonWhateverTheirTypeAndNeverPastTheLimit) {
  auto server = start(1, Json{{"serve_max_body_bytes", 65536}});
  ASSERT_TRUE(server->started());
  const std::string order = an_order(40, 1000).dump();
  ASSERT_GT(order.size(), 8192u);
  const std::string head = "POST /v1/close HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                           token_ + "\r\n";

  const std::string as_form = test_support::raw_exchange(
      server->port(),
      head + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
          std::to_string(order.size()) + "\r\nConnection: close\r\n\r\n" + order,
      20);
  EXPECT_EQ(as_form.rfind("HTTP/1.1 200", 0), 0u) << as_form.substr(0, 300);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMVENDA"), 40);

  const std::string chunk(40000, ' ');
  char size[16];
  std::snprintf(size, sizeof size, "%zx", chunk.size());
  const std::string chunked = test_support::raw_exchange(
      server->port(),
      head + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + size +
          "\r\n" + chunk + "\r\n" + size + "\r\n" + chunk + "\r\n0\r\n\r\n",
      20);
  EXPECT_EQ(chunked.rfind("HTTP/1.1 413", 0), 0u) << chunked;
  EXPECT_NE(chunked.find("the request body is larger than the configured limit"),
            std::string::npos);

  const std::string multipart = test_support::raw_exchange(
      server->port(),
      head + "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
          std::to_string(order.size()) + "\r\n\r\n" + order,
      20);
  EXPECT_EQ(multipart.rfind("HTTP/1.1 415", 0), 0u) << multipart;
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1);
  EXPECT_EQ(server->post("/v1/call/Trunc2", "[1.239]").body["result"], 1.23);
  EXPECT_EQ(server->stop(), 0);
}

// A worker that dies is replaced; the registers it served are served by the others meanwhile.
TEST_P(ServeTest, AWorkerThatDiesIsReplaced) {
  auto server = start(1);
  ASSERT_TRUE(server->started());
  const ServeReply before = server->request("GET", "/v1/health");
  ASSERT_EQ(before.status, 200);
  const int worker = before.body["worker"];
  ASSERT_EQ(::kill(worker, SIGKILL), 0);
  ServeReply after;
  for (int attempt = 0; attempt < 100 && after.status != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = server->request("GET", "/v1/health");
  }
  ASSERT_EQ(after.status, 200) << after.text;
  EXPECT_NE(after.body["worker"], worker);
  EXPECT_EQ(server->post("/v1/close", table_order().dump()).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1);
  EXPECT_EQ(server->stop(), 0);
}

// A worker answers one call at a time: registers that connect one after another each get a
// worker of their own while some worker has no connection, so none waits for another's call
// while a worker sits idle.
TEST_P(ServeTest, RegistersConnectingInTurnGetAWorkerEach) {
  constexpr size_t kWorkers = 4;
  auto server = start(kWorkers);
  ASSERT_TRUE(server->started());
  std::vector<std::unique_ptr<httplib::Client>> registers;
  std::set<int> workers;
  for (size_t r = 0; r < kWorkers; ++r) {
    registers.push_back(server->client());
    registers.back()->set_keep_alive(true);
    const auto health = registers.back()->Get("/v1/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    workers.insert(Json::parse(health->body)["worker"].get<int>());
  }
  EXPECT_EQ(workers.size(), kWorkers);
  registers.clear();
  EXPECT_EQ(server->stop(), 0);
}

ZEL_ENGINE_TEST_SUITE(ServeTest);

// An operation that raises answers 422 with its message; a batch answers what ran, ending in the
// error. Health says the database cannot be reached, and the server keeps answering.
// A database that cannot be reached answers 503 with Retry-After, naming the cause: the register
// sends the request again once the database is back; operations that need no database still run.
TEST(ServeUnreachableDatabase, OperationsThatNeedItAnswer503WithTheCause) {
  test_support::TemporaryHome home("serve-unreachable");
  const std::string token = test_support::random_token();
  ServeProcess server("sqlite:/nonexistent-zel-folder/zel.db", 1,
                      {{"ZEL_HOME", home.path().string()}}, token);
  ASSERT_TRUE(server.started()) << server.announcement();
  const ServeReply call = server.post("/v1/call/VerificaVenda", R"(["0001", "001", "1"])");
  EXPECT_EQ(call.status, 503) << call.text;
  EXPECT_FALSE(call.retry_after.empty()) << call.text;
  EXPECT_NE(call.body["error"].get<std::string>().find("/nonexistent-zel-folder"),
            std::string::npos)
      << call.text;
  const ServeReply batch = server.post(
      "/v1/batch", R"([{"op": "Trunc2", "args": [1.5]}, {"op": "VerificaVenda",
                       "args": ["0001", "001", "1"]}, {"op": "Trunc2", "args": [2.5]}])");
  EXPECT_EQ(batch.status, 503) << batch.text;
  EXPECT_NE(batch.body["error"].get<std::string>().find("/nonexistent-zel-folder"),
            std::string::npos)
      << batch.text;
  const ServeReply health = server.request("GET", "/v1/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body["database"], false) << health.text;
  EXPECT_EQ(server.post("/v1/call/Trunc2", "[7.777]").body["result"], 7.77);
  EXPECT_EQ(server.stop(), 0);
}

// What must not start, whatever the database: no token off loopback, half a TLS pair.
TEST(ServeStart, RefusesAnUnsafeConfiguration) {
  test_support::TemporaryHome home("serve-start");
  struct Case {
    std::string args;
    Json settings;
    const char* mentions;
  };
  const Case cases[] = {
      {"--listen 0.0.0.0:0", Json::object(), "without a token"},
      {"--listen 0.0.0.0:0", Json{{"serve_tls_cert", "/nonexistent/cert.pem"}}, "without a token"},
      {"--listen 127.0.0.1:0", Json{{"serve_tls_cert", "/nonexistent/cert.pem"}},
       "TLS needs both"},
      {"--listen 127.0.0.1:0", Json{{"serve_timeout_s", "soon"}}, "serve_timeout_s"},
      {"--listen 127.0.0.1", Json::object(), "ADDRESS:PORT"},
      {"--workers 0", Json::object(), "--workers"},
  };
  for (const Case& c : cases) {
    std::ofstream(home.path() / "settings.json") << c.settings.dump();
    // Bounded: a server that started after all is stopped by the time-out.
    const std::string command = "env -u ZEL_SERVE_TOKEN ZEL_HOME=" + home.path().string() +
                                " timeout 20 " +
                                test_support::zel_program() + " serve " + c.args +
                                " 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int raw = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(raw), 2) << c.args << ": " << out;
    EXPECT_NE(out.find(c.mentions), std::string::npos) << c.args << ": " << out;
  }
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// With a certificate and key configured the server speaks HTTPS only, and a client that verifies
// the certificate against it is served.
TEST(ServeTls, ServesHttpsWithTheConfiguredCertificate) {
  test_support::TemporaryHome home("serve-tls");
  const std::string cert = (home.path() / "cert.pem").string();
  const std::string key = (home.path() / "key.pem").string();
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                           " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::ofstream(home.path() / "settings.json")
      << Json{{"serve_tls_cert", cert}, {"serve_tls_key", key}}.dump();
  const std::string token = test_support::random_token();
  ServeProcess server("sqlite:" + (home.path() / "zel.db").string(), 1,
                      {{"ZEL_HOME", home.path().string()}}, token);
  ASSERT_TRUE(server.started()) << server.announcement();
  EXPECT_NE(server.announcement().find("\"tls\":true"), std::string::npos);

  httplib::SSLClient verified("127.0.0.1", server.port());
  verified.set_ca_cert_path(cert.c_str());
  verified.enable_server_certificate_verification(true);
  verified.set_bearer_token_auth(token.c_str());
  const auto answer = verified.Post("/v1/call/Trunc2", "[4.321]", "application/json");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(Json::parse(answer->body)["result"], 4.32);

  // A client that trusts another certificate is refused by its own verification; plain HTTP
  // gets no answer.
  httplib::SSLClient untrusting("127.0.0.1", server.port());
  untrusting.enable_server_certificate_verification(true);
  untrusting.set_ca_cert_path("/nonexistent-ca.pem");
  EXPECT_FALSE(untrusting.Get("/v1/health"));
  EXPECT_EQ(server.request("GET", "/v1/health").status, -1);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace zel
