// Prepared-statement insert throughput of the two drivers, in rows per second: the statement is
// prepared once and executed per row with new parameter values, the way sale recording writes
// its item rows. "InTransaction" writes 1,000 rows per transaction (one sale's worth and more);
// "Autocommit" commits every row (numbering, single updates).
//
// SQLite runs on a file in a temporary folder with the production session (WAL,
// synchronous=FULL). PostgreSQL runs when ZEL_TEST_PG_URL names a cluster.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace {

using zel::Variant;
using zel::db::Connection;

constexpr const char* kTable =
    "CREATE TABLE BENCHITEM (CDFILIAL VARCHAR(4) NOT NULL, NRSEQVENDA VARCHAR(10) NOT NULL, "
    "NRSEQUITVEND INTEGER NOT NULL, CDPRODUTO VARCHAR(20), QTPRODVEND DOUBLE PRECISION, "
    "VRUNITVEND DOUBLE PRECISION, DTVENDA TIMESTAMP, "
    "PRIMARY KEY (CDFILIAL, NRSEQVENDA, NRSEQUITVEND))";
constexpr const char* kInsert =
    "INSERT INTO BENCHITEM (CDFILIAL, NRSEQVENDA, NRSEQUITVEND, CDPRODUTO, QTPRODVEND, "
    "VRUNITVEND, DTVENDA) VALUES (:P_CDFILIAL, :P_NRSEQVENDA, :P_NRSEQUITVEND, :P_CDPRODUTO, "
    ":P_QTPRODVEND, :P_VRUNITVEND, :P_DTVENDA)";

// A database of the benchmark's own, removed at the end.
struct BenchDatabase {
  std::unique_ptr<Connection> connection;
  std::string folder;
  std::string pg_name;
  std::string pg_admin;

  explicit BenchDatabase(bool postgres) {
    if (!postgres) {
      std::string pattern = (std::filesystem::temp_directory_path() / "zel-bench-XXXXXX").string();
      folder = mkdtemp(pattern.data());
      connection = Connection::open("sqlite:" + folder + "/bench.db");
    } else {
      pg_admin = std::getenv("ZEL_TEST_PG_URL");
      pg_name = "zel_bench_" + std::to_string(getpid());
      Connection::open(pg_admin)->execute_script("CREATE DATABASE " + pg_name);
      const size_t path = pg_admin.find('/', pg_admin.find("://") + 3);
      const size_t query = pg_admin.find('?');
      connection = Connection::open(pg_admin.substr(0, path) + "/" + pg_name +
                                    (query == std::string::npos ? "" : pg_admin.substr(query)));
    }
    connection->execute_script(kTable);
  }
  ~BenchDatabase() {
    connection.reset();
    if (!folder.empty()) std::filesystem::remove_all(folder);
    if (!pg_name.empty()) {
      Connection::open(pg_admin)->execute_script("DROP DATABASE " + pg_name + " WITH (FORCE)");
    }
  }
};

void insert_rows(benchmark::State& state, bool postgres, bool in_transaction) {
  if (postgres && std::getenv("ZEL_TEST_PG_URL") == nullptr) {
    state.SkipWithError("ZEL_TEST_PG_URL is not set");
    return;
  }
  BenchDatabase database(postgres);
  Connection& c = *database.connection;
  zel::db::Query insert("acmBenchItem", kInsert);
  insert.set_param("P_CDFILIAL", "0001");
  insert.set_param("P_CDPRODUTO", "7891000100103");
  insert.set_param("P_QTPRODVEND", 2.0);
  insert.set_param("P_VRUNITVEND", 12.34);
  insert.set_param("P_DTVENDA", zel::DateTime::encode(2026, 12, 7, 20, 15, 0));
  const int rows = static_cast<int>(state.range(0));
  int64_t sale = 0;
  for (auto _ : state) {
    insert.set_param("P_NRSEQVENDA", std::to_string(++sale));
    if (in_transaction) c.begin();
    for (int i = 0; i < rows; ++i) {
      insert.set_param("P_NRSEQUITVEND", i);
      insert.execute(c);
    }
    if (in_transaction) c.commit();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void SQLite_InTransaction(benchmark::State& s) {
  insert_rows(s, false, true);
}
void SQLite_Autocommit(benchmark::State& s) {
  insert_rows(s, false, false);
}
void PostgreSQL_InTransaction(benchmark::State& s) {
  insert_rows(s, true, true);
}
void PostgreSQL_Autocommit(benchmark::State& s) {
  insert_rows(s, true, false);
}

BENCHMARK(SQLite_InTransaction)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SQLite_Autocommit)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PostgreSQL_InTransaction)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PostgreSQL_Autocommit)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
