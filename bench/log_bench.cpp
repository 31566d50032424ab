// One line of the sale log, as a closing writes about a hundred per item: the date-time stamp,
// the code-page conversion and the append to the day's file. Both ways a line reaches the disk:
// alone in a write of its own (outside an operation) and gathered with the operation's other
// lines (inside one, written at the flush points and every 64 KiB).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "module/daily_logs.h"
#include "module/exported_variables.h"

namespace {

using namespace zel;

void BM_SaleLogLine(benchmark::State& state, bool gathered) {
  const auto home = std::filesystem::temp_directory_path() / "zel-log-bench";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  DsDirCad = home.string() + "/";
  // A closing sets and creates the day's sale-log folder before it writes.
  const std::string folder = sale_log_folder_for(DateTime::now());
  std::filesystem::create_directories(folder);
  set_sale_log_folder(folder);
  {
    std::optional<LogBuffering> operation;
    if (gathered) operation.emplace();
    for (auto _ : state) LogGeraVenda("VRUNITVEND: 12,5");
    if (operation) operation->finish();  // the last (under 64 KiB) after the timed loop
  }
  state.SetItemsProcessed(state.iterations());
  set_sale_log_folder("");
  std::filesystem::remove_all(home);
}

BENCHMARK_CAPTURE(BM_SaleLogLine, written_alone, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleLogLine, gathered, true)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
