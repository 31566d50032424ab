// Who may call what on zel serve: named credentials made with `zel token`, their roles and
// branches, checked by the real server on a loopback port, on both engines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "serve/credentials.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/serve_process.h"
#include "support/temporary_home.h"
#include "support/zel_process.h"

namespace zel {
namespace {

using Json = nlohmann::ordered_json;
using test_support::ServeProcess;
using test_support::ServeReply;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo table order of branch `branch`: its branch parameter and every data-set row's CDFILIAL.
Json order_of_branch(const std::string& branch) {
  Json doc = test_support::example_json("table_order.json");
  doc["params"][5] = branch;
  for (auto& [name, rows] : doc["datasets"].items()) {
    for (Json& row : rows) {
      if (row.contains("CDFILIAL") && !row["CDFILIAL"].is_null()) row["CDFILIAL"] = branch;
    }
  }
  return doc;
}

class ServeCredentialsTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }

  void SetUp() override {
    EngineTest::SetUp();
    home_ = std::make_unique<test_support::TemporaryHome>("serve-credentials");
    // Reference data an admin may replace: one row, and one staged to take its place.
    connection().execute("CREATE TABLE ZREFTEST (CDREF VARCHAR(10))", {});
    connection().execute("CREATE TABLE ZREFTEST_STG (CDREF1 VARCHAR(10))", {});
    connection().execute("INSERT INTO ZREFTEST (CDREF) VALUES ('kept')", {});
    connection().execute("INSERT INTO ZREFTEST_STG (CDREF1) VALUES ('staged')", {});
  }
  void TearDown() override {
    home_.reset();
    EngineTest::TearDown();
  }

  std::string zel_env() const {
    return "env -u ZEL_SERVE_TOKEN ZEL_HOME=" + home_->path().string() + " ";
  }

  // `zel token add`: answers the token it printed once.
  std::string add_token(const std::string& name, const std::string& options) {
    const auto run = test_support::run_zel("token add " + name + " " + options, "", zel_env());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.answer["name"], name) << run.out;
    return run.answer.value("token", "");
  }

  std::unique_ptr<ServeProcess> start(int workers, const std::string& environment_token = "") {
    auto server = std::make_unique<ServeProcess>(
        database().url(), workers,
        std::map<std::string, std::string>{{"ZEL_HOME", home_->path().string()}},
        environment_token);
    EXPECT_TRUE(server->started()) << server->announcement();
    return server;
  }

  std::string reference_row() {
    const auto rows = connection().query("SELECT CDREF FROM ZREFTEST", {});
    std::string all;
    for (const auto& row : rows.rows) all += (all.empty() ? "" : ",") + row[0].as_string();
    return all;
  }

  std::string access_log() {
    std::string all;
    const auto folder = home_->path() / "LogServe";
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      all += read_text(entry.path());
    return all;
  }

  std::unique_ptr<test_support::TemporaryHome> home_;
};

// Each role calling one operation of each class: a register's (a host helper and a sale lookup),
// a manager's (a read-only view), an admin's (reference-data transfer). A call beyond the role
// answers 403 naming the operation and the role it needs, and runs nothing.
TEST_P(ServeCredentialsTest, EachRoleCallsWhatItsRoleAllows) {
  const std::map<std::string, std::string> tokens = {
      {"register", add_token("caixa-01", "--role register")},
      {"manager", add_token("gerente", "--role manager")},
      {"admin", add_token("matriz", "--role admin")}};
  auto server = start(2);
  ASSERT_TRUE(server->started());

  struct Case {
    std::string operation;
    std::string body;
    std::set<std::string> allowed;  // the roles that get past the check
    const char* needs;              // the role the 403 names
  };
  const Case cases[] = {
      {"Trunc2", "[1.239]", {"register", "manager", "admin"}, "register"},
      {"CalcVrTotVenda",
       R"(["0001", "001", "0000000001"])",
       {"register", "manager", "admin"},
       "register"},
      {"PartnerPackageStatus", "[]", {"manager", "admin"}, "manager"},
      {"TransfereDados", R"(["ZREFTEST_STG", "ZREFTEST", "", ""])", {"admin"}, "admin"},
  };
  for (const Case& c : cases) {
    for (const auto& [role, token] : tokens) {
      SCOPED_TRACE(role + " calls " + c.operation);
      const std::string before = reference_row();
      const ServeReply r = server->request("POST", "/v1/call/" + c.operation, c.body, token);
      if (c.allowed.count(role)) {
        EXPECT_EQ(r.status, 200) << r.text;
        continue;
      }
      EXPECT_EQ(r.status, 403) << r.text;
      ASSERT_TRUE(r.body.is_object() && r.body.contains("error")) << r.text;
      const std::string error = r.body["error"];
      EXPECT_NE(error.find(c.operation), std::string::npos) << error;
      EXPECT_NE(error.find(std::string("role ") + c.needs), std::string::npos) << error;
      EXPECT_EQ(reference_row(), before) << "a refused call wrote";
    }
  }
  // The admin's transfer replaced the reference row; the refused ones had left it.
  EXPECT_EQ(reference_row(), "staged");

  // A batch with one call beyond the role runs none of its calls.
  connection().execute("INSERT INTO ZREFTEST_STG (CDREF1) VALUES ('again')", {});
  const ServeReply batch =
      server->request("POST", "/v1/batch",
                      R"([{"op": "StartTrans", "args": []}, {"op": "TransfereDados",
          "args": ["ZREFTEST_STG", "ZREFTEST", "", ""]}, {"op": "CommitTrans", "args": []}])",
                      tokens.at("register"));
  EXPECT_EQ(batch.status, 403) << batch.text;
  EXPECT_NE(batch.text.find("calls[1] (TransfereDados)"), std::string::npos) << batch.text;
  EXPECT_EQ(reference_row(), "staged");

  // The operation list says who may call what; a register may read it.
  const ServeReply operations = server->request("GET", "/v1/operations", "", tokens.at("register"));
  ASSERT_EQ(operations.status, 200) << operations.text;
  std::map<std::string, Json> by_name;
  for (const Json& op : operations.body) by_name[op["name"]] = op;
  EXPECT_EQ(by_name["TransfereDados"]["role"], "admin");
  EXPECT_EQ(by_name["DeletaCache"]["role"], "admin");
  EXPECT_EQ(by_name["PartnerPackageStatus"]["role"], "manager");
  EXPECT_EQ(by_name["Srv_Zel90000.setConcluiFechamento"]["role"], "register");
  EXPECT_EQ(by_name["Srv_Zel90000.setConcluiFechamento"]["branch"],
            Json::array({"params[5]", "datasets.CDFILIAL"}));
  EXPECT_EQ(by_name["CalcVrTotVenda"]["branch"], Json::array({"CDFILIAL"}));

  // No token or an unknown one: 401, as before.
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.5]").status, 401);
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.5]", tokens.at("admin") + "0").status,
            401);
  EXPECT_EQ(server->stop(), 0);
}

// A register limited to its branch closes its own orders; an order, or a call, for another branch
// is refused before anything is written, whichever of the branch places names it.
TEST_P(ServeCredentialsTest, ABranchLimitedRegisterActsOnlyForItsBranch) {
  const std::string own = add_token("caixa-0001", "--role register --branch 0001");
  const std::string chain = add_token("caixa-rede", "--role register");
  auto server = start(2);
  ASSERT_TRUE(server->started());

  const ServeReply closed =
      server->request("POST", "/v1/close", order_of_branch("0001").dump(), own);
  ASSERT_EQ(closed.status, 200) << closed.text;
  ASSERT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1);
  const std::string sale = closed.body["result"];

  Json items_elsewhere = order_of_branch("0001");
  for (Json& row : items_elsewhere["datasets"]["cdsItensVenda"]) row["CDFILIAL"] = "0002";
  Json parameter_elsewhere = order_of_branch("0001");
  parameter_elsewhere["params"][5] = "0002";
  struct Case {
    const char* name;
    std::string path;
    std::string body;
  };
  const Case refused[] = {
      {"a closing of another branch", "/v1/close", order_of_branch("0002").dump()},
      {"a closing whose items are of another branch", "/v1/close", items_elsewhere.dump()},
      {"a closing whose branch parameter is another", "/v1/close", parameter_elsewhere.dump()},
      {"the closing as a call", "/v1/call/setConcluiFechamento",
       Json{{"args", {order_of_branch("0002")["params"], Json::array({"", "", "", ""})}},
            {"datasets", order_of_branch("0002")["datasets"]}}
           .dump()},
      {"a branch argument", "/v1/call/CalcVrTotVenda", R"(["0002", "001", "0000000001"])"},
      {"a table of another branch", "/v1/call/setStatusMesa", R"(["0002", "01", "1", "D"])"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const ServeReply r = server->request("POST", c.path, c.body, own);
    EXPECT_EQ(r.status, 403) << r.text;
    const std::string error = r.body.is_object() ? r.body.value("error", "") : "";
    EXPECT_NE(error.find("branch \"0002\""), std::string::npos) << r.text;
    EXPECT_NE(error.find("caixa-0001"), std::string::npos) << r.text;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA"), 1) << "a refused closing wrote";
  EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMVENDA"), 3);

  // Its own branch by argument; a credential without branch limits for any branch.
  const ServeReply own_total = server->request("POST", "/v1/call/CalcVrTotVenda",
                                               Json::array({"0001", "001", sale}).dump(), own);
  EXPECT_EQ(own_total.status, 200) << own_total.text;
  EXPECT_EQ(own_total.body["result"], 71.9) << own_total.text;
  const ServeReply other_total =
      server->request("POST", "/v1/call/CalcVrTotVenda", R"(["0002", "001", "0000000001"])", chain);
  EXPECT_EQ(other_total.status, 200) << other_total.text;
  EXPECT_EQ(server->stop(), 0);
}

// `zel token remove` while the server runs: every worker refuses the credential from its next
// request on, with no restart, on the connections it already had open too, while the other
// credentials go on. Removing the last one leaves a server that refuses everyone, never one open
// to everyone.
TEST_P(ServeCredentialsTest, ARevokedCredentialIsRefusedByEveryWorker) {
  constexpr int kWorkers = 3;
  const std::string token = add_token("caixa-02", "--role register");
  const std::string kept = add_token("caixa-04", "--role register");
  auto server = start(kWorkers);
  ASSERT_TRUE(server->started());
  const pid_t supervisor = server->pid();

  // One register per worker, each on its own kept-open connection.
  std::vector<std::unique_ptr<httplib::Client>> registers;
  std::set<int> workers;
  for (int r = 0; r < kWorkers; ++r) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_keep_alive(true);
    client->set_read_timeout(60, 0);
    client->set_bearer_token_auth(token.c_str());
    const auto health = client->Get("/v1/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    workers.insert(Json::parse(health->body)["worker"].get<int>());
    const auto allowed = client->Post("/v1/call/Trunc2", "[2.555]", "application/json");
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200) << allowed->body;
    registers.push_back(std::move(client));
  }
  ASSERT_EQ(workers.size(), static_cast<size_t>(kWorkers))
      << "each register on a worker of its own";

  const auto removed = test_support::run_zel("token remove caixa-02", "", zel_env());
  ASSERT_EQ(removed.status, 0) << removed.out;
  for (auto& client : registers) {
    const auto refused = client->Post("/v1/call/Trunc2", "[2.555]", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401) << refused->body;
  }
  EXPECT_EQ(server->pid(), supervisor);
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.5]", token).status, 401);
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.5]", kept).status, 200);

  ASSERT_EQ(test_support::run_zel("token remove caixa-04", "", zel_env()).status, 0);
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.5]", kept).status, 401);
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.5]").status, 401);
  registers.clear();
  EXPECT_EQ(server->stop(), 0);
}

// Tokens live only as digests: the settings file holds the digest and never the token, the access
// log names the credential and never the token, and a client trying tokens is logged once a
// minute, not once a request. ZEL_SERVE_TOKEN keeps working as a credential with every right.
TEST_P(ServeCredentialsTest, TokensLiveOnlyAsDigestsAndTheLogNamesTheCredential) {
  const std::string token = add_token("caixa-03", "--role register --branch 0001");
  const std::string settings = read_text(home_->path() / "settings.json");
  EXPECT_EQ(settings.find(token), std::string::npos) << "the token reached the settings file";
  EXPECT_NE(settings.find(serve::token_digest(token)), std::string::npos) << settings;

  const std::string environment_token = test_support::random_token();
  auto server = start(1, environment_token);
  ASSERT_TRUE(server->started());
  EXPECT_EQ(server->request("POST", "/v1/call/Trunc2", "[1.239]", token).status, 200);
  EXPECT_EQ(server
                ->request("POST", "/v1/call/TransfereDados",
                          R"(["ZREFTEST_STG", "ZREFTEST", "", ""])", token)
                .status,
            403);
  const ServeReply as_environment =
      server->request("POST", "/v1/call/TransfereDados", R"(["ZREFTEST_STG", "ZREFTEST", "", ""])",
                      environment_token);
  EXPECT_EQ(as_environment.status, 200) << as_environment.text;
  EXPECT_EQ(reference_row(), "staged");
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(
        server->request("POST", "/v1/call/Trunc2", "[1.5]", "guess-" + std::to_string(attempt))
            .status,
        401);
  }
  EXPECT_EQ(server->stop(), 0);

  const std::string log = access_log();
  EXPECT_EQ(log.find(token), std::string::npos) << "the token reached the access log";
  EXPECT_EQ(log.find(environment_token), std::string::npos);
  EXPECT_NE(log.find("POST /v1/call/Trunc2\tTrunc2\t200\t"), std::string::npos) << log;
  std::istringstream lines(log);
  std::string line;
  int refused_lines = 0;
  bool named = false;
  bool environment_named = false;
  while (std::getline(lines, line)) {
    if (line.find("\t401\t") != std::string::npos) ++refused_lines;
    if (line.find("TransfereDados\t403\t") != std::string::npos &&
        line.find("\tcaixa-03") != std::string::npos) {
      named = true;
    }
    if (line.find("TransfereDados\t200\t") != std::string::npos &&
        line.find("\tZEL_SERVE_TOKEN") != std::string::npos) {
      environment_named = true;
    }
  }
  EXPECT_TRUE(named) << log;
  EXPECT_TRUE(environment_named) << log;
  EXPECT_EQ(refused_lines, 1) << log;
  EXPECT_NE(log.find("authentication refused from 127.0.0.1"), std::string::npos) << log;
}

ZEL_ENGINE_TEST_SUITE(ServeCredentialsTest);

// zel token as an administrator uses it: the token printed once, only its digest kept, names
// unique, roles known, a removal that says whether there was anything to remove.
TEST(ZelToken, AddListAndRemove) {
  test_support::TemporaryHome home("zel-token");
  const std::string env = "ZEL_HOME=" + home.path().string() + " ";
  const auto added = test_support::run_zel(
      "token add caixa-01 --role register --branch 0001 --branch 0003", "", env);
  ASSERT_EQ(added.status, 0) << added.out;
  const std::string token = added.answer["token"];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(added.answer["role"], "register");
  EXPECT_EQ(added.answer["branches"], Json::array({"0001", "0003"}));
  const auto second = test_support::run_zel("token add gerente --role manager", "", env);
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.answer["token"], token) << "each token is drawn anew";

  const auto settings = nlohmann::json::parse(read_text(home.path() / "settings.json"));
  ASSERT_EQ(settings["serve_credentials"].size(), 2u);
  EXPECT_EQ(settings["serve_credentials"][0]["sha256"], serve::token_digest(token));
  EXPECT_FALSE(settings["serve_credentials"][0].contains("token"));

  const auto listed = test_support::run_zel("token list", "", env);
  ASSERT_EQ(listed.status, 0) << listed.out;
  // Compared whatever the order of each entry's keys.
  EXPECT_EQ(nlohmann::json::parse(listed.out),
            nlohmann::json::parse(
                R"([{"name": "caixa-01", "role": "register", "branches": ["0001", "0003"]},
                                      {"name": "gerente", "role": "manager", "branches": []}])"));

  struct Case {
    std::string args;
    int status;
    const char* mentions;
  };
  const Case refused[] = {
      {"token add caixa-01 --role register", 2, "exists"},
      {"token add caixa-09 --role owner", 2, "--role"},
      {"token add caixa-09", 2, "--role is required"},
      {"token add 'caixa 09' --role register", 2, "name"},
      {"token remove nobody", 2, "no credential named"},
      {"token", 2, "usage"},
  };
  for (const Case& c : refused) {
    const auto run = test_support::run_zel(c.args, "", env);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(c.mentions), std::string::npos) << c.args << ": " << run.out;
  }
  const auto removed = test_support::run_zel("token remove caixa-01", "", env);
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(nlohmann::json::parse(test_support::run_zel("token list", "", env).out),
            nlohmann::json::parse(R"([{"name": "gerente", "role": "manager", "branches": []}])"));
}

}  // namespace
}  // namespace zel
