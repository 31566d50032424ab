// Every statement of a closing made to fail once: the closing answers a message and leaves the
// database as it was, or (where a guarded step or a retry absorbs the failure) records the sale
// exactly once; and the next closing of the order succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "core/text.h"
#include "closing/closing_driver.h"
#include "db/query.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

class ClosingUnderFailure : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  void SetUp() override {
    EngineTest::SetUp();
    document_ = test_support::example_json("table_order.json");
  }
  void TearDown() override {
    db::inject_failure_at_run(0);
    EngineTest::TearDown();
  }

  std::string close() {
    api::ClosingDocument doc = api::parse_closing_document(document_);
    return setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()},
                                doc.params, doc.output)
        .as_string();
  }

  // Every row of every table but the numbering table (numbers taken outside the sale's
  // transaction stay taken by design), as sorted text.
  std::string dump() {
    auto c = database().connect();
    const std::string list =
        c->engine() == db::Engine::SQLite
            ? "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"
            : "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
              "ORDER BY table_name";
    std::string out;
    for (const auto& t : c->query(list, {}).rows) {
      const std::string table = UpperCase(t[0].as_string());
      if (table == "ZELPROXCODIGO") continue;
      std::vector<std::string> lines;
      for (const auto& row : c->query("SELECT * FROM " + table, {}).rows) {
        std::string line = table;
        for (const Variant& v : row) line += "|" + v.as_string();
        lines.push_back(line);
      }
      std::sort(lines.begin(), lines.end());
      for (const std::string& l : lines) out += l + "\n";
    }
    return out;
  }
  long sales() {
    return database().connect()->query("SELECT COUNT(*) FROM VENDA", {}).rows[0][0].as_integer();
  }

  test_support::TemporaryHome home_{"failure"};
  api::Json document_;
};

TEST_P(ClosingUnderFailure, EachStatementFailingOnceLosesNothingAndWritesNothingTwice) {
  point_module();
  // A clean closing tells how many statements one closing runs.
  db::inject_failure_at_run(0);
  ASSERT_EQ(close().size(), 10u);
  const long runs = db::statement_runs_since_injection();
  ASSERT_GT(runs, 10);

  for (long n = 1; n <= runs; ++n) {
    const std::string before = dump();
    const long sales_before = sales();
    db::inject_failure_at_run(n);
    const std::string result = close();
    db::inject_failure_at_run(0);
    if (result.size() == 10) {
      // A retry or a guarded step absorbed the failure: the sale is recorded once.
      EXPECT_EQ(sales(), sales_before + 1) << "statement " << n;
    } else {
      EXPECT_FALSE(result.empty()) << "statement " << n;
      EXPECT_EQ(dump(), before) << "statement " << n << " failed with: " << result;
    }
    EXPECT_FALSE(TrdmFuncoesGeral::instance().InTransaction()) << "statement " << n;
    // The order closes again after the failure.
    EXPECT_EQ(close().size(), 10u) << "statement " << n;
  }
}

ZEL_ENGINE_TEST_SUITE(ClosingUnderFailure);

}  // namespace
}  // namespace zel
