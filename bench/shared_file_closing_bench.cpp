// Several registers closing orders on one SQLite file (WAL, full sync) at once: closings per
// second of the whole file with 1, 2 and 4 processes, each closing the demo table order again and
// again. Writers take turns on the file's write lock, so this shows what waiting costs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "db/schema.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"

namespace {

using namespace zel;

constexpr int kClosingsPerProcess = 20;

api::Json example() {
  std::ifstream file(std::filesystem::path(ZEL_SOURCE_DIR) / "examples" / "table_order.json");
  std::stringstream text;
  text << file.rdbuf();
  return api::Json::parse(text.str());
}

// One register: its own connection, kClosingsPerProcess closings; exit status 0 when all were
// recorded.
[[noreturn]] void register_process(const std::string& url, const api::Json& doc) {
  int status = 0;
  try {
    TrdmFuncoesGeral::destroy_instance();
    TrdmFuncoesGeral::instance().use_database(url);
    for (int i = 0; i < kClosingsPerProcess; ++i) {
      api::ClosingDocument closing = api::parse_closing_document(doc);
      const Variant result =
          setConcluiFechamento(TrdmFuncoesGeral::instance(), {closing.datasets.slots.begin(), closing.datasets.slots.end()},
                               closing.params, closing.output);
      if (result.as_string().size() != 10) status = 1;
    }
  } catch (...) {  // guarded step: the parent sees the failure in the exit status
    status = 2;
  }
  ::_exit(status);
}

void BM_ClosingsOnOneSqliteFile(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  const auto home = std::filesystem::temp_directory_path() / "zel-shared-file-bench";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  DsDirCad = home.string() + "/";
  const std::string url = "sqlite:" + (home / "zel.db").string();
  {
    TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
    module.use_database(url);
    db::create_schema(module.adcFuncoesGerais());
    db::load_demo(module.adcFuncoesGerais());
    TrdmFuncoesGeral::destroy_instance();  // no connection crosses the fork
  }
  const api::Json doc = example();
  int64_t closings = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
      const pid_t pid = ::fork();
      if (pid == 0) register_process(url, doc);
      children.push_back(pid);
    }
    bool all_recorded = true;
    for (pid_t pid : children) {
      int raw = 0;
      ::waitpid(pid, &raw, 0);
      all_recorded = all_recorded && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!all_recorded) {
      state.SkipWithError("a register failed a closing");
      break;
    }
    closings += processes * kClosingsPerProcess;
  }
  state.counters["closings_per_s"] =
      benchmark::Counter(static_cast<double>(closings), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(home);
}

BENCHMARK(BM_ClosingsOnOneSqliteFile)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
