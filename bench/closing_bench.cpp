// Closing a table order end to end (duplicate check, recording, clearing, tax adjustment,
// commit, logs): time per closing for orders of 3 to 1,000 items on SQLite (file, WAL, full
// sync) and, with ZEL_TEST_PG_URL set, PostgreSQL. Each iteration closes the demo table order
// again, so every closing records one more sale.
//
// Besides the time, each row reports per closing the statements run and the round trips to the
// database server (PostgreSQL; SQLite has none), and the floor: in the same run, on the same
// database, the same number of item rows and item tax rows inserted with statements prepared
// once, in one transaction, and its commit, straight through the engine's own library (libpq
// waits for each row, as a plain client does). closing_per_floor is the median closing over the
// median floor.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "core/rounding.h"
#include "core/time_accounts.h"
#include "db/query.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "support/demo_database.h"
#include "support/table_orders.h"

namespace {

using namespace zel;

api::Json example_with_items(int items) { return bench::table_order_with_items(items); }

// Points the module at a database with the demo data and the home folder at a temporary one.
void prepare(const std::string& url) {
  static std::string prepared;
  if (prepared == url) return;
  bench::use_demo_database(url, std::filesystem::temp_directory_path() / "zel-closing-bench");
  prepared = url;
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The rows the floor writes: the key of a sale item and the values of the columns a closing
// fills most, for the item row and for its tax row.
constexpr const char* kFloorItem =
    "INSERT INTO ITEMVENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, QTPRODVEND, VRUNITVEND, "
    "VRDESITVEND, VRUNITVENDCL, VRACRITVEND, VRALIQIMPR, VRRATTXSERV, VRRATDESCVEN) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)";
constexpr const char* kFloorTax =
    "INSERT INTO ITVENDAIMPOS (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, NRSEQITIMPOS, "
    "VRPEALPRODIT, VRIMPOPRODIT, VRPERCOFINS, VRPERPIS, VRBASECALCICMS, VRIMPPIS, VRIMPCOFINS) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)";
constexpr int kFloorParams = 12;
constexpr const char* kClearFloor =
    "DELETE FROM ITEMVENDA WHERE CDFILIAL = 'FLOOR'; DELETE FROM ITVENDAIMPOS WHERE CDFILIAL = 'FLOOR'";

// The values of item `item` of floor sale `sale`: a branch no closing uses, so the floor's rows
// never meet the closings' own.
std::vector<std::string> floor_values(long sale, int item, bool tax_row) {
  std::vector<std::string> v = {"FLOOR", "001", Ajusta(std::to_string(sale), 10),
                                Ajusta(std::to_string(item), 3)};
  if (tax_row) v.push_back("001");
  const char* const money[] = {"1", "12.5", "0.5", "0", "0.25", "18", "1.25", "0.3"};
  for (size_t i = 0; v.size() < kFloorParams; ++i) v.push_back(money[i % 8]);
  return v;
}

// One floor run on PostgreSQL; answers its milliseconds.
class PostgresFloor {
 public:
  explicit PostgresFloor(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    // The floor's rows of an earlier run on the same database.
    exec(PQexec(conn_, kClearFloor));
    exec(PQprepare(conn_, "floor_item", kFloorItem, kFloorParams, nullptr));
    exec(PQprepare(conn_, "floor_tax", kFloorTax, kFloorParams, nullptr));
  }
  ~PostgresFloor() { PQfinish(conn_); }
  PostgresFloor(const PostgresFloor&) = delete;
  PostgresFloor& operator=(const PostgresFloor&) = delete;

  double run(long sale, int items) {
    const Clock::time_point start = Clock::now();
    exec(PQexec(conn_, "BEGIN"));
    for (int i = 1; i <= items; ++i) {
      insert("floor_item", floor_values(sale, i, false));
      insert("floor_tax", floor_values(sale, i, true));
    }
    exec(PQexec(conn_, "COMMIT"));
    return ms_since(start);
  }

 private:
  void insert(const char* statement, const std::vector<std::string>& values) {
    const char* texts[kFloorParams];
    for (int i = 0; i < kFloorParams; ++i) texts[i] = values[static_cast<size_t>(i)].c_str();
    exec(PQexecPrepared(conn_, statement, kFloorParams, texts, nullptr, nullptr, 0));
  }
  void exec(PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error(PQerrorMessage(conn_));
    }
  }
  PGconn* conn_;
};

// One floor run on SQLite, in the same file and with the same durability as the closings.
class SqliteFloor {
 public:
  explicit SqliteFloor(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000");
    exec(kClearFloor);
    prepare(kFloorItem, &item_);
    prepare(kFloorTax, &tax_);
  }
  ~SqliteFloor() {
    sqlite3_finalize(item_);
    sqlite3_finalize(tax_);
    sqlite3_close(db_);
  }
  SqliteFloor(const SqliteFloor&) = delete;
  SqliteFloor& operator=(const SqliteFloor&) = delete;

  double run(long sale, int items) {
    const Clock::time_point start = Clock::now();
    exec("BEGIN");
    for (int i = 1; i <= items; ++i) {
      insert(item_, floor_values(sale, i, false));
      insert(tax_, floor_values(sale, i, true));
    }
    exec("COMMIT");
    return ms_since(start);
  }

 private:
  void prepare(const char* sql, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
  }
  void insert(sqlite3_stmt* statement, const std::vector<std::string>& values) {
    for (int i = 0; i < kFloorParams; ++i) {
      const std::string& v = values[static_cast<size_t>(i)];
      // Keys as text, amounts as numbers, as the closing binds them.
      if (i < 4 || (statement == tax_ && i == 4)) {
        sqlite3_bind_text(statement, i + 1, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_double(statement, i + 1, std::stod(v));
      }
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* item_ = nullptr;
  sqlite3_stmt* tax_ = nullptr;
};

// Floor runs of `items` items, as many as closings were timed (3 at least, 30 at most).
std::vector<double> floor_runs(const std::string& url, int items, long closings) {
  static long sale = 0;  // floor sales are numbered across the whole run, so keys never repeat
  const long runs = std::clamp(closings, 3L, 30L);
  std::vector<double> ms;
  if (url.rfind("sqlite:", 0) == 0) {
    SqliteFloor floor(url.substr(7));
    for (long r = 0; r < runs; ++r) ms.push_back(floor.run(++sale, items));
  } else {
    PostgresFloor floor(url);
    for (long r = 0; r < runs; ++r) ms.push_back(floor.run(++sale, items));
  }
  return ms;
}

void close_orders(benchmark::State& state, const std::string& url) {
  prepare(url);
  const int items = static_cast<int>(state.range(0));
  const api::Json doc = example_with_items(items);
  time_accounts::reset();
  db::inject_failure_at_run(0);  // no fault; restarts the count of statements run
  db::Connection& connection = TrdmFuncoesGeral::instance().adcFuncoesGerais();
  const long round_trips_before = connection.round_trips();
  std::vector<double> closing_ms;
  for (auto _ : state) {
    state.PauseTiming();
    api::ClosingDocument closing = api::parse_closing_document(doc);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    const Variant result =
        setConcluiFechamento(TrdmFuncoesGeral::instance(), {closing.datasets.slots.begin(), closing.datasets.slots.end()},
                             closing.params, closing.output);
    closing_ms.push_back(ms_since(start));
    if (result.as_string().size() != 10) {
      state.SkipWithError(("closing failed: " + result.as_string()).c_str());
      break;
    }
  }
  // The same connection all along: a closing that reconnects has failed and stopped the loop.
  const long round_trips =
      TrdmFuncoesGeral::instance().adcFuncoesGerais().round_trips() - round_trips_before;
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
  state.counters["round_trips"] = static_cast<double>(round_trips) / closings;
  const double closing = median(closing_ms);
  const double floor = median(floor_runs(url, items, state.iterations()));
  state.counters["closing_ms"] = closing;
  state.counters["floor_ms"] = floor;
  state.counters["closing_per_floor"] = floor > 0 ? closing / floor : 0;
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
