// A register killed at any moment of a closing (power cut, host crash, kill -9) must leave the
// database as if the closing either happened whole or never started: a child process closes the
// example table order again and again, reopening the table each time, and is SIGKILLed at random
// moments; after every kill the database is checked and the next closing must succeed.
//
// ZEL_CRASH_KILLS sets the kills per engine (default 200), ZEL_CRASH_SEED the seed of the kill
// moments (default 20261213; a failure names it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "module/funcoes_geral.h"
#include "reliability/closing_child.h"
#include "reliability/sale_invariants.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel::test_support {
namespace {

using namespace std::chrono_literals;

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

std::vector<std::string> table_faults(db::Connection& connection) {
  const auto one = [&](const std::string& sql) {
    return connection.query(sql, {}).rows.at(0).at(0);
  };
  const std::string state =
      one("SELECT IDSTMESAAUX FROM MESA WHERE CDFILIAL = '0001' AND NRMESA = '001'").as_string();
  const int64_t visits = one("SELECT QTVISITAS FROM ZELTESTVISITA").as_integer();
  const int64_t order_rows =
      one("SELECT (SELECT COUNT(*) FROM VENDAREST WHERE NRVENDAREST = '0000000001') +"
          " (SELECT COUNT(*) FROM COMANDAVEN WHERE NRVENDAREST = '0000000001') +"
          " (SELECT COUNT(*) FROM ITCOMANDAVEN WHERE NRVENDAREST = '0000000001')")
          .as_integer();
  const int64_t sales = sale_count(connection);
  // An open visit is the visit row, its tab and its three items.
  const bool occupied = state == "O";
  std::vector<std::string> faults;
  if (occupied && (order_rows != 5 || sales != visits - 1)) {
    faults.push_back("table occupied with " + std::to_string(order_rows) + " order rows, " +
                     std::to_string(sales) + " sales after " + std::to_string(visits) + " visits");
  }
  if (!occupied && (state != "D" || order_rows != 0 || sales != visits)) {
    faults.push_back("table in state '" + state + "' with " + std::to_string(order_rows) +
                     " order rows, " + std::to_string(sales) + " sales after " +
                     std::to_string(visits) + " visits");
  }
  return faults;
}

class CrashTest : public EngineTest {
 protected:
  bool with_demo() const override { return true; }
};

TEST_P(CrashTest, ClosingKilledAtAnyMomentLeavesWholeSalesOnly) {
  const int kills = setting("ZEL_CRASH_KILLS", 200);
  const unsigned seed = static_cast<unsigned>(setting("ZEL_CRASH_SEED", 20261213));
  SCOPED_TRACE("ZEL_CRASH_SEED=" + std::to_string(seed));
  TemporaryHome home("crash");
  create_visit_counter(connection());
  connection().close();
  TrdmFuncoesGeral::destroy_instance();  // no connection of ours crosses the fork
  const ChildOptions options{database().url(), home.path().string(), 1000000, true};

  // The first closing, undisturbed, shows what a whole sale looks like and how long one takes.
  SaleShape shape;
  std::chrono::microseconds cycle{0};
  std::vector<std::string> answered;
  {
    ClosingChild child(options);
    auto first = child.next_line(120s);
    ASSERT_TRUE(first && first->rfind("sale ", 0) == 0) << first.value_or("no answer");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
      auto line = child.next_line(60s);
      ASSERT_TRUE(line && line->rfind("sale ", 0) == 0) << line.value_or("no answer");
    }
    cycle = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start) / 3;
    child.kill_now();
    for (const auto& line : child.remaining_lines()) answered.push_back(line.substr(5));
    auto checker = database().connect();
    shape = shape_of_sale(*checker, first->substr(5));
  }
  const auto expected_items = static_cast<long>(example_table_order()["datasets"]["cdsItensVenda"].size());
  ASSERT_EQ(shape.items, expected_items);
  ASSERT_GE(shape.tax_rows, shape.items);
  ASSERT_GE(shape.movements, 1);

  // Kill moments spread over two closing cycles after a closing answered: mid-reopen,
  // mid-recording, mid-commit and between closings alike.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> moment(0, 2 * cycle.count());
  int survived = 0;
  for (int k = 0; k < kills; ++k) {
    std::vector<std::string> faults;
    {
      ClosingChild child(options);
      // The closing after a crash must succeed.
      auto line = child.next_line(120s);
      ASSERT_TRUE(line && line->rfind("sale ", 0) == 0)
          << "after kill " << k << ": " << line.value_or("no answer");
      answered.push_back(line->substr(5));
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      child.kill_now();
      for (const auto& rest : child.remaining_lines()) {
        ASSERT_EQ(rest.rfind("sale ", 0), 0u) << rest;
        answered.push_back(rest.substr(5));
      }
    }
    auto checker = database().connect();
    for (auto* check : {&storage_faults, &numbering_faults, &table_faults}) {
      for (auto& f : (*check)(*checker)) faults.push_back(f);
    }
    for (auto& f : sale_faults(*checker, shape)) faults.push_back(f);
    for (auto& f : missing_sales(*checker, answered)) faults.push_back(f);
    ASSERT_TRUE(faults.empty()) << "after kill " << k << ":\n" << ::testing::PrintToString(faults);
    ++survived;
  }
  RecordProperty("kills_survived", survived);
  std::printf("[ crash    ] %s: %d kills survived, %zu sales answered\n",
              engine_label(engine()).c_str(), survived, answered.size());
}

ZEL_ENGINE_TEST_SUITE(CrashTest);

}  // namespace
}  // namespace zel::test_support
