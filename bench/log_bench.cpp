// One line of the sale log, as a closing writes about a hundred per item: the date-time stamp,
// the code-page conversion and the append to the day's file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "module/daily_logs.h"
#include "module/exported_variables.h"

namespace {

using namespace zel;

void BM_SaleLogLine(benchmark::State& state) {
  const auto home = std::filesystem::temp_directory_path() / "zel-log-bench";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  DsDirCad = home.string() + "/";
  // A closing sets and creates the day's sale-log folder before it writes.
  const std::string folder = sale_log_folder_for(DateTime::now());
  std::filesystem::create_directories(folder);
  set_sale_log_folder(folder);
  for (auto _ : state) LogGeraVenda("VRUNITVEND: 12,5");
  state.SetItemsProcessed(state.iterations());
  set_sale_log_folder("");
  std::filesystem::remove_all(home);
}

BENCHMARK(BM_SaleLogLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
