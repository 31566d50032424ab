// The network host when its PostgreSQL server goes away in the middle of the registers' closings:
// restarted at once (an upgrade, a crash), or failed over to its synchronous standby. The server
// is never restarted itself; registers retry every closing with its key until it is answered.
// At the end every order is recorded exactly once, and every answer names the order's sale.
//
// These run on PostgreSQL only: an embedded SQLite file has no server to lose. Each test makes a
// cluster of its own (the suite's shared cluster is never stopped), when the suite runs with
// PostgreSQL (ZEL_TEST_PG_URL) and its binaries are installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "db/connection.h"
#include "reliability/sale_invariants.h"
#include "support/keyed_register.h"
#include "support/pg_test_cluster.h"
#include "support/serve_process.h"
#include "support/temporary_home.h"
#include "support/zel_process.h"

namespace zel::test_support {
namespace {

using namespace std::chrono_literals;

class DatabaseOutageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* pg = std::getenv("ZEL_TEST_PG_URL");
    if (!pg || !*pg || !PgTestCluster::available()) {
      GTEST_SKIP() << "needs PostgreSQL (ZEL_TEST_PG_URL and its binaries)";
    }
  }

  // The store's database on `cluster`: schema and demo rows.
  static bool create_store(PgTestCluster& cluster) {
    cluster.sql("CREATE DATABASE zel");
    const ZelRun init = run_zel("init --demo --db '" + cluster.url("zel") + "'");
    return init.status == 0;
  }

  static int count_of(const std::vector<std::vector<RegisterOrder>>& registers,
                      int KeyedClosing::*field) {
    int n = 0;
    for (const auto& orders : registers) {
      for (const RegisterOrder& o : orders) n += o.closing.*field;
    }
    return n;
  }

  TemporaryHome home_{"outage"};
  const std::string token_ = random_token();
};

TEST_F(DatabaseOutageTest, AnImmediateRestartUnderFourRegistersLosesAndDoublesNothing) {
  PgTestCluster cluster("restart");
  ASSERT_TRUE(cluster.ok());
  ASSERT_TRUE(create_store(cluster));
  ServeProcess server(cluster.url("zel"), 4, {{"ZEL_HOME", home_.path().string()}}, token_);
  ASSERT_TRUE(server.started()) << server.announcement();

  auto registers = distinct_orders(4, 10, "restart");
  bool restarted = false;
  run_registers(server, registers, 12,
                [&] {
                  restarted = cluster.stop_immediately();
                  std::this_thread::sleep_for(1s);
                  restarted = restarted && cluster.start();
                },
                std::chrono::steady_clock::now() + 120s);
  ASSERT_TRUE(restarted);

  // The same server, never restarted, still serves.
  EXPECT_EQ(::kill(server.pid(), 0), 0);
  EXPECT_EQ(server.request("GET", "/v1/health").body["database"], true);
  EXPECT_GT(count_of(registers, &KeyedClosing::unavailable), 0)
      << "no register ever heard that the database was away";
  auto checker = db::Connection::open(cluster.url("zel"));
  const auto faults = exactly_once_faults(*checker, registers);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  const auto numbering = numbering_faults(*checker);
  EXPECT_TRUE(numbering.empty()) << ::testing::PrintToString(numbering);
}

TEST_F(DatabaseOutageTest, AFailoverToTheSynchronousStandbyLosesAndDoublesNothing) {
  PgTestCluster primary("primary");
  ASSERT_TRUE(primary.ok());
  ASSERT_TRUE(create_store(primary));
  auto standby = PgTestCluster::synchronous_standby_of(primary, "standby");
  ASSERT_TRUE(standby->ok()) << "the standby did not become synchronous";

  // The server knows both hosts and takes whichever accepts writes.
  const std::string both = "postgresql:///zel?host=" + primary.socket_folder() + "," +
                           standby->socket_folder() + "&port=" + std::to_string(primary.port()) +
                           "," + std::to_string(standby->port()) +
                           "&user=postgres&target_session_attrs=read-write";
  ServeProcess server(both, 4, {{"ZEL_HOME", home_.path().string()}}, token_);
  ASSERT_TRUE(server.started()) << server.announcement();

  auto registers = distinct_orders(4, 8, "failover");
  bool failed_over = false;
  run_registers(server, registers, 10,
                [&] { failed_over = primary.stop_immediately() && standby->promote(); },
                std::chrono::steady_clock::now() + 50s);
  ASSERT_TRUE(failed_over);

  EXPECT_EQ(::kill(server.pid(), 0), 0);
  auto checker = db::Connection::open(standby->url("zel"));
  const auto faults = exactly_once_faults(*checker, registers);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  const auto numbering = numbering_faults(*checker);
  EXPECT_TRUE(numbering.empty()) << ::testing::PrintToString(numbering);
  // No cash movement number was handed out twice on the new primary.
  EXPECT_EQ(checker->query("SELECT COUNT(*) - COUNT(DISTINCT CDFILIAL || CDCAIXA || NRSEQUMOVI) "
                           "FROM MOVCAIXA",
                           {})
                .rows[0][0]
                .as_integer(),
            0);
}

}  // namespace
}  // namespace zel::test_support
