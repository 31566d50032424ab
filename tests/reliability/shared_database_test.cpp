// Several registers writing one database at once, as a restaurant's front ends do on one
// SQLite file: writers wait for each other instead of failing with "database is locked", no
// sale or cash-movement number is taken twice and every closing is recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <set>
#include <thread>

#include "module/funcoes_geral.h"
#include "reliability/closing_child.h"
#include "reliability/sale_invariants.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel::test_support {
namespace {

using namespace std::chrono_literals;

class SharedDatabaseTest : public EngineTest {
 protected:
  bool with_demo() const override { return true; }
};

TEST_P(SharedDatabaseTest, RegistersClosingAtOnceAreAllRecordedWithNumbersOnce) {
  constexpr int kProcesses = 4;
  constexpr int kClosingsEach = 12;
  TemporaryHome home("shared");
  TrdmFuncoesGeral::destroy_instance();  // no connection of ours crosses the fork
  std::vector<std::unique_ptr<ClosingChild>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<ClosingChild>(
        ChildOptions{database().url(), home.path().string(), kClosingsEach, false}));
  }
  std::vector<std::string> answered;
  for (auto& child : children) {
    while (auto line = child->next_line(300s)) {
      ASSERT_EQ(line->rfind("sale ", 0), 0u) << *line;
      answered.push_back(line->substr(5));
    }
    EXPECT_EQ(child->wait(), 0);
  }
  ASSERT_EQ(answered.size(), static_cast<size_t>(kProcesses * kClosingsEach));
  EXPECT_EQ(std::set<std::string>(answered.begin(), answered.end()).size(), answered.size())
      << "a sale number was answered twice";

  auto checker = database().connect();
  EXPECT_EQ(sale_count(*checker), kProcesses * kClosingsEach);
  const SaleShape shape = shape_of_sale(*checker, answered.front());
  EXPECT_GE(shape.items, 1);
  std::vector<std::string> faults = sale_faults(*checker, shape);
  for (auto* check : {&storage_faults, &numbering_faults}) {
    for (auto& f : (*check)(*checker)) faults.push_back(f);
  }
  for (auto& f : missing_sales(*checker, answered)) faults.push_back(f);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  // A closing retries a failed recording on a fresh connection, so a lock failure could hide
  // behind a later success: the sale logs show every attempt.
  int logs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    if (!entry.is_regular_file()) continue;
    ++logs;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("locked"), std::string::npos) << entry.path();
  }
  EXPECT_GT(logs, 0) << "no sale log to read";
  // Two movements with one number in one register's opening would have failed a closing above;
  // across the whole file no two movements share a number either.
  const auto repeated = checker->query(
      "SELECT NRSEQUMOVI FROM MOVCAIXA GROUP BY CDFILIAL, CDCAIXA, NRSEQUMOVI HAVING COUNT(*) > 1",
      {});
  EXPECT_TRUE(repeated.rows.empty());
}

// A transaction that read first and writes later, while another connection writes in between:
// on SQLite in WAL a transaction that only took its read snapshot cannot upgrade once another
// writer committed ("database is locked" at once, whatever the busy timeout), so every
// transaction takes the write lock when it begins and the other writer waits.
TEST_P(SharedDatabaseTest, WriterWaitsForTransactionThatReadBeforeWriting) {
  auto reader = database().connect();
  auto other = database().connect();
  reader->execute_script("CREATE TABLE ZELTESTFILA (NRFILA INTEGER NOT NULL)");
  reader->begin();
  const int64_t before = reader->query("SELECT COUNT(*) FROM ZELTESTFILA", {}).rows[0][0].as_integer();
  std::string other_error;
  std::thread writer([&] {
    try {
      other->execute("INSERT INTO ZELTESTFILA (NRFILA) VALUES (2)", {});
    } catch (const std::exception& e) {
      other_error = e.what();
    }
  });
  // Gives the other writer the chance to commit first, were it let through.
  std::this_thread::sleep_for(200ms);
  EXPECT_NO_THROW(reader->execute("INSERT INTO ZELTESTFILA (NRFILA) VALUES (1)", {}));
  EXPECT_NO_THROW(reader->commit());
  writer.join();
  EXPECT_EQ(other_error, "");
  EXPECT_EQ(reader->query("SELECT COUNT(*) FROM ZELTESTFILA", {}).rows[0][0].as_integer(),
            before + 2);
}

ZEL_ENGINE_TEST_SUITE(SharedDatabaseTest);

}  // namespace
}  // namespace zel::test_support
