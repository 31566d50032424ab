// The item tax adjustment of one sale of 10, 100 and 1,000 items, on each engine, in the
// closing's shape: one transaction around the adjustment, the sale log written line by line.
// The "per_item" counter is the wall time per item; it must stay flat as the sale grows, since each
// item costs the same round trips (its base rules, its update, its reform rule and update).
//
// Every item goes through everything the adjustment can do: ICMS with a reduction, FCP,
// relieved and effective ICMS, the ICMS exclusion looked up through both rule tables, and the
// reform. SQLite runs on a file in a temporary folder; PostgreSQL runs when ZEL_TEST_PG_URL
// names a cluster.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../tests/taxes/tax_sale_fixture.h"
#include "db/schema.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "taxes/item_tax_adjuster.h"

namespace {

namespace fs = std::filesystem;
using namespace zel::testing_taxes;
using zel::TrdmFuncoesGeral;

const int kSaleSizes[] = {10, 100, 1000};

// A database of the benchmark's own holding one sale per size, removed at the end.
class BenchDatabase {
 public:
  explicit BenchDatabase(bool postgres) {
    if (!postgres) {
      std::string pattern = (fs::temp_directory_path() / "zel-tax-bench-XXXXXX").string();
      folder_ = mkdtemp(pattern.data());
      url_ = "sqlite:" + folder_ + "/bench.db";
    } else {
      admin_ = std::getenv("ZEL_TEST_PG_URL");
      pg_name_ = "zel_tax_bench_" + std::to_string(getpid());
      zel::db::Connection::open(admin_)->execute_script("CREATE DATABASE " + pg_name_);
      const size_t path = admin_.find('/', admin_.find("://") + 3);
      const size_t query = admin_.find('?');
      url_ = admin_.substr(0, path) + "/" + pg_name_ +
             (query == std::string::npos ? "" : admin_.substr(query));
    }
    TrdmFuncoesGeral& module = point_module();
    zel::db::Connection& db = module.adcFuncoesGerais();
    zel::db::create_schema(db);
    seed(db);
  }

  ~BenchDatabase() {
    TrdmFuncoesGeral::destroy_instance();
    if (!folder_.empty()) fs::remove_all(folder_);
    if (!pg_name_.empty()) {
      zel::db::Connection::open(admin_)->execute_script("DROP DATABASE " + pg_name_ +
                                                        " WITH (FORCE)");
    }
  }

  TrdmFuncoesGeral& point_module() {
    TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
    module.use_database(url_);
    module.nfce.IDADESAOREFTRIB = "S";
    return module;
  }

  const std::string& sale_of(int items) const { return sales_.at(items); }

 private:
  void seed(zel::db::Connection& db) {
    TaxSaleFixture f(db);
    f.branch({.IDCOMPPISCOFINS = "S", .IDADESAOREFTRIB = "S"});
    f.tax("PIS1", "50").tax("COF1", "60");
    f.operation_base_rule("PIS1");                          // by operation: PIS only,
    f.general_base_rule("PIS1").general_base_rule("COF1");  // so both tables are read
    f.reform_rule({.code = "R1",
                   .ibs_uf = 10,
                   .ibs_uf_reduction = 40,
                   .ibs_mun = 5,
                   .cbs = 8.8,
                   .cbs_reduction = 60,
                   .is = 10,
                   .special_is = 50});
    f.product({.code = "A",
               .reduction = 20,
               .situation = "20",
               .fcp = 2,
               .relieved = 18,
               .effective = 12,
               .effective_reduction = 10,
               .presumed_credit = 3,
               .reform_rule = "R1"});
    f.product({.code = "B", .icms_rate = 12, .pis = "1,65", .reform_rule = "R1"});
    db.begin();
    for (int items : kSaleSizes) {
      f.sale("N");
      for (int i = 0; i < items; ++i) {
        f.item({.product = i % 2 ? "B" : "A", .quantity = 1.0 + i % 3, .unit = 3.37 + i % 7});
      }
      sales_[items] = f.current_sale();
    }
    db.commit();
    // A database in use carries planner statistics; without them PostgreSQL plans the sale's
    // item query for empty tables and walks the item tax rows once per item.
    if (db.engine() == zel::db::Engine::PostgreSQL) db.execute_script("ANALYZE");
  }

  std::string url_;
  std::string folder_;
  std::string pg_name_;
  std::string admin_;
  std::map<int, std::string> sales_;
};

// The sale log goes to a temporary folder of its own for the whole run.
struct LogFolder {
  LogFolder() {
    std::string pattern = (fs::temp_directory_path() / "zel-tax-bench-log-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    zel::DsDirCad = folder + "/";
  }
  ~LogFolder() { fs::remove_all(folder); }
  std::string folder;
};

// One database per engine for the whole run, removed before the program ends.
std::map<bool, std::unique_ptr<BenchDatabase>>& databases() {
  static std::map<bool, std::unique_ptr<BenchDatabase>> all;
  return all;
}

void adjust_sale(benchmark::State& state, bool postgres) {
  if (postgres && std::getenv("ZEL_TEST_PG_URL") == nullptr) {
    state.SkipWithError("ZEL_TEST_PG_URL is not set");
    return;
  }
  static LogFolder log_folder;
  auto& database = databases()[postgres];
  if (!database) database = std::make_unique<BenchDatabase>(postgres);
  TrdmFuncoesGeral& module = database->point_module();
  const int items = static_cast<int>(state.range(0));
  const std::string& sale = database->sale_of(items);
  for (auto _ : state) {
    module.StartTrans();
    zel::AjustaImpItem(module, kBranch, kRegister, kStore, sale, "N");
    module.CommitTrans();
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_AdjustSale_SQLite(benchmark::State& state) {
  adjust_sale(state, false);
}
void BM_AdjustSale_PostgreSQL(benchmark::State& state) {
  adjust_sale(state, true);
}

BENCHMARK(BM_AdjustSale_SQLite)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AdjustSale_PostgreSQL)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  databases().clear();
  benchmark::Shutdown();
  return 0;
}
