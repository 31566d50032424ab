// Closing a table order end to end (duplicate check, recording, clearing, tax adjustment,
// commit, logs): time per closing for orders of 3 to 1,000 items on SQLite (file, WAL, full
// sync) and, with ZEL_TEST_PG_URL set, PostgreSQL. Each iteration closes the demo table order
// again, so every closing records one more sale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "core/rounding.h"
#include "core/time_accounts.h"
#include "db/query.h"
#include "db/schema.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"

namespace {

using namespace zel;

api::Json example_with_items(int items) {
  const auto path = std::filesystem::path(ZEL_SOURCE_DIR) / "examples" / "table_order.json";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  api::Json doc = api::Json::parse(text.str());
  const api::Json first = doc["datasets"]["cdsItensVenda"][0];
  api::Json rows = api::Json::array();
  for (int i = 1; i <= items; ++i) {
    api::Json row = first;
    row["NRSEQ"] = Ajusta(std::to_string(i), 3);
    row["NRPRODCOMVEN"] = Ajusta(std::to_string(i), 3);
    rows.push_back(row);
  }
  doc["datasets"]["cdsItensVenda"] = rows;
  return doc;
}

// Points the module at a database with the demo data and the home folder at a temporary one.
void prepare(const std::string& url) {
  static std::string prepared;
  if (prepared == url) return;
  const auto home = std::filesystem::temp_directory_path() / "zel-closing-bench";
  std::filesystem::create_directories(home);
  DsDirCad = home.string() + "/";
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  module.use_database(url);
  db::create_schema(module.adcFuncoesGerais());
  db::load_demo(module.adcFuncoesGerais());
  prepared = url;
}

void close_orders(benchmark::State& state, const std::string& url) {
  prepare(url);
  const int items = static_cast<int>(state.range(0));
  const api::Json doc = example_with_items(items);
  time_accounts::reset();
  db::inject_failure_at_run(0);  // no fault; restarts the count of statements run
  for (auto _ : state) {
    state.PauseTiming();
    api::ClosingDocument closing = api::parse_closing_document(doc);
    state.ResumeTiming();
    const Variant result =
        setConcluiFechamento({closing.datasets.slots.begin(), closing.datasets.slots.end()},
                             closing.params, closing.output);
    if (result.as_string().size() != 10) {
      state.SkipWithError(("closing failed: " + result.as_string()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["closings_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Where a closing's time goes, in milliseconds per closing (the rest: wall time less these).
  const double closings = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  auto ms = [&](time_accounts::Account account) {
    return std::chrono::duration<double, std::milli>(time_accounts::total(account)).count() /
           closings;
  };
  state.counters["db_ms"] = ms(time_accounts::Account::kDatabase);
  state.counters["log_ms"] = ms(time_accounts::Account::kLogs);
  state.counters["statements"] =
      static_cast<double>(db::statement_runs_since_injection()) / closings;
}

void BM_CloseTableOrder_SQLite(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "zel-closing-bench.db";
  static bool fresh = [&] {
    std::filesystem::remove(file);
    return true;
  }();
  (void)fresh;
  close_orders(state, "sqlite:" + file.string());
}

void BM_CloseTableOrder_PostgreSQL(benchmark::State& state) {
  const char* url = std::getenv("ZEL_TEST_PG_URL");
  if (url == nullptr) {
    state.SkipWithError("ZEL_TEST_PG_URL is not set");
    return;
  }
  close_orders(state, url);
}

BENCHMARK(BM_CloseTableOrder_SQLite)
    ->Arg(3)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CloseTableOrder_PostgreSQL)
    ->Arg(3)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
