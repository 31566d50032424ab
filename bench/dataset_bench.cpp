// The in-memory data set at the size of a large order file: 10,000 rows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "dataset/client_data_set.h"

namespace {

// Every benchmark here builds its own data set of this many rows. The Locate benchmark also uses
// it as the modulus that picks its row.
constexpr int kRows = 10000;

// Branch, store and table spread so that a three-column key is unique; tab numbers repeat so
// the index has long runs of equal keys.
std::unique_ptr<zel::ClientDataSet> items() {
  // Row i gets CDFILIAL = i % 10, CDLOJA = (i / 10) % 10 and NRMESA = i / 100, so the three keys
  // are the digits of i and never repeat across rows 0 to 9,999. For example, row 4271 gets "1",
  // "7", "42". NRCOMANDA cycles through T0 to T36, CDPRODUTO through P0 to P499, the price through
  // 1.5 to 100.5 and the quantity through 0 to 6.
  auto ds = std::make_unique<zel::ClientDataSet>();
  ds->CreateDataSet({{"CDFILIAL", zel::FieldType::Text, 4},
                     {"CDLOJA", zel::FieldType::Text, 4},
                     {"NRMESA", zel::FieldType::Text, 6},
                     {"NRCOMANDA", zel::FieldType::Text, 10},
                     {"CDPRODUTO", zel::FieldType::Text, 20},
                     {"VRPRECCOMVEN", zel::FieldType::Float, 0},
                     {"QTPRODCOMVEN", zel::FieldType::Integer, 0}});
  for (int i = 0; i < kRows; ++i) {
    ds->AppendRecord({std::to_string(i % 10), std::to_string((i / 10) % 10),
                      std::to_string(i / 100), "T" + std::to_string(i % 37),
                      "P" + std::to_string(i % 500), 1.5 + i % 100, int64_t{i % 7}});
  }
  return ds;
}

// Each iteration filters on one of the 37 tab values and sums the quantities of the rows that
// pass. Since 10,000 = 37 × 270 + 10, tabs T0 to T9 match 271 rows and the others match 270.
void BM_FilterOneColumn(benchmark::State& state) {
  auto ds = items();
  int tab = 0;
  for (auto _ : state) {
    // A fresh filter text per iteration, as the item loop sets one per item.
    ds->SetFilter("NRCOMANDA = 'T" + std::to_string(tab++ % 37) + "'");
    ds->SetFiltered(true);
    int64_t sum = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) sum += ds->FieldByName("QTPRODCOMVEN").AsInteger();
    // Turned off before the next iteration sets a new text, so each pass measures one filter on
    // the whole set.
    ds->SetFiltered(false);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FilterOneColumn)->Unit(benchmark::kMicrosecond);

void BM_LocateThreeColumns(benchmark::State& state) {
  auto ds = items();
  int i = 0;
  for (auto _ : state) {
    // 7919 has no factor 2 or 5, so multiplying by it modulo 10,000 scatters successive lookups
    // across the set instead of walking it in order. For example, i = 1 gives row 7919, and the
    // search is for "9", "1", "79".
    const int row = (i++ * 7919) % kRows;
    const bool found = ds->Locate(
        "CDFILIAL;CDLOJA;NRMESA",
        zel::Variant::array_of({std::to_string(row % 10), std::to_string((row / 10) % 10),
                                std::to_string(row / 100)}));
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LocateThreeColumns)->Unit(benchmark::kMicrosecond);

// Each iteration builds a case-insensitive index on NRCOMANDA and walks all rows in its order,
// then drops it. The timing therefore includes building the index as well as the walk.
void BM_WalkUnderLocalIndex(benchmark::State& state) {
  auto ds = items();
  for (auto _ : state) {
    ds->AddIndex("IndiceNr", "NRCOMANDA", {.case_insensitive = true});
    ds->SetIndexName("IndiceNr");
    double sum = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) sum += ds->FieldByName("VRPRECCOMVEN").AsFloat();
    // Clearing the index leaves the next iteration to start from a set with no index, as the first
    // one did.
    ds->ClearIndexes();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WalkUnderLocalIndex)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoad(benchmark::State& state) {
  auto ds = items();
  // The process id in the name keeps two concurrent runs from writing the same file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zel-bench-" + std::to_string(::getpid()) + ".cds"))
                               .string();
  zel::ClientDataSet loaded;
  for (auto _ : state) {
    ds->SaveToFile(path);
    loaded.LoadFromFile(path);
    benchmark::DoNotOptimize(loaded.RecordCount());
  }
  // The size of the file as the last iteration saved it. The file is removed once it has been
  // measured.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAndLoad)->Unit(benchmark::kMillisecond);

// Each iteration adds 1 to every row's quantity through Edit and Post. The values keep growing
// from one iteration to the next, because nothing resets them.
void BM_EditEveryRowWhileWalking(benchmark::State& state) {
  auto ds = items();
  for (auto _ : state) {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      ds->Edit();
      ds->FieldByName("QTPRODCOMVEN").set(ds->FieldByName("QTPRODCOMVEN").AsInteger() + 1);
      ds->Post();
    }
  }
}
BENCHMARK(BM_EditEveryRowWhileWalking)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
