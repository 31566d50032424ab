// Sale recording: time per sale and per item for orders of 1 to 1,000 items paid in two payments,
// on SQLite and (with ZEL_TEST_PG_URL set) PostgreSQL, against inserting the same item and tax
// rows directly.
// Each iteration records one sale and rolls it back, so the tables stay the same size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/rounding.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "db/connection.h"
#include "db/schema.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "sales/sale_numbering.h"
#include "sales/sale_recorder.h"

namespace {

using namespace zel;

// Returns the text from the "-- name: reference" marker, with the marker itself included, up to
// the next "-- name:" marker. When no later marker follows, end is npos and substr runs to the end
// of the file.
std::string fixture_reference() {
  const auto path = std::filesystem::path(ZEL_SOURCE_DIR) / "tests" / "sales" / "sale_fixture.sql";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  const size_t start = all.find("-- name: reference");
  const size_t end = all.find("-- name:", start + 1);
  return all.substr(start, end - start);
}

// Each method keeps its own static counter, shared by every instance and by both databases.
// Numbers therefore keep rising across benchmarks, and a rollback does not return them.
class BenchNumbering : public sales::SaleNumbering {
 public:
  std::string PrxPedidoVenda(const std::string&, const std::string&, int,
                             const std::string&) override {
    static int next = 1;
    return Ajusta(std::to_string(next++), 10);
  }
  // Reserves count numbers and answers the first one. A call with count 3 answers 1, and the next
  // call starts at 4.
  std::string PrxMovCaixa(const std::string&, const std::string&, DateTime, int count) override {
    static int next = 1;
    const int first = next;
    next += count;
    return Ajusta(std::to_string(first), 10);
  }
  std::string PrxMovClie(const std::string&, int, const std::string&) override {
    static int next = 1;
    return Ajusta(std::to_string(next++), 10);
  }
  std::string PrxDocNFiscEcf(const std::string&) override {
    static int next = 1;
    return Ajusta(std::to_string(next++), 10);
  }
};

// The constructor's order matters: it opens the database, creates the schema on it, loads the
// reference fixture into that schema, installs the numbering factory for sale recording, and only
// then sets the log folder. The factory is global, so whichever Bench is built last installs it,
// with the same numbering either way.
struct Bench {
  std::string url;
  TrdmFuncoesGeral module;
  explicit Bench(std::string database_url) : url(std::move(database_url)) {
    module.use_database(url);
    db::create_schema(module.adcFuncoesGerais());
    module.adcFuncoesGerais().execute_script(fixture_reference());
    sales::set_sale_numbering_factory(
        [](TrdmFuncoesGeral&) { return std::make_unique<BenchNumbering>(); });
    const auto logs = std::filesystem::temp_directory_path() / "zel-sale-bench-logs";
    std::filesystem::create_directories(logs);
    set_sale_log_folder(logs.string());
  }
};

// Built on first use and kept for the whole run. The file is deleted first, so the schema and
// fixture always go into an empty database.
std::unique_ptr<Bench>& sqlite_bench() {
  static std::unique_ptr<Bench> bench;
  if (!bench) {
    const auto file = std::filesystem::temp_directory_path() / "zel-sale-bench.db";
    std::filesystem::remove(file);
    bench = std::make_unique<Bench>("sqlite:" + file.string());
  }
  return bench;
}

// Stays null while ZEL_TEST_PG_URL is unset, and record_sales and insert_rows then skip. The
// variable is checked again on every call until a Bench is built.
std::unique_ptr<Bench>& postgres_bench() {
  static std::unique_ptr<Bench> bench;
  const char* url = std::getenv("ZEL_TEST_PG_URL");
  if (!bench && url != nullptr) bench = std::make_unique<Bench>(url);
  return bench;
}

// One row per item, 34 values for 34 columns. Odd items are product P1 and even items are P2, each
// with a quantity of 1 at 9.90. The zero-padded sequence fills both NRSEQ and NRPRODCOMVEN.
std::shared_ptr<ClientDataSet> order_of(int64_t items) {
  std::vector<std::vector<Variant>> rows;
  for (int64_t i = 1; i <= items; ++i) {
    const std::string seq = Ajusta(std::to_string(i), 3);
    rows.push_back(
        {"T01", "01", "OPER", "1", "",   "",   "",   "",         "",  "",
         "",    0.0,  "0001", 2,   "10", "",   "",   DateTime(), "1", i % 2 ? "P1" : "P2",
         1.0,   9.90, 0.0,    0.0, 0.0,  "01", 18.0, "1",        seq, "P1",
         "",    "",   "01",   seq});
  }
  return ClientDataSet::from_rows(
      {"CDFILIAL",      "CDLOJA",         "CDOPERADOR",     "CDVENDEDOR",   "CDSERVFILI",
       "NMCONSVEND",    "NRINSCRCONS",    "DSENDEVENDA",    "NRORDEMVND",   "NRSERIEVND",
       "NRSUBSERIEVND", "VRREPIQUEVENDA", "NRCOMANDA",      "NRPESMESAVEN", "VRDESCOMANDA",
       "VRTXSERVICO",   "VRACRCOMANDA",   "DTHRABERMESA",   "NRLUGARMESA",  "CDPRODUTO",
       "QTPRODCOMVEN",  "VRPRECCOMVEN",   "VRUNITVENDCL",   "VRDESCCOMVEN", "VRACRCOMVEN",
       "CDORDALIQIMPR", "VRALIQIMPR",     "CDVENDEDORITEM", "NRSEQ",        "CDPRODIMPFIS",
       "CDFAMILISALD",  "CDPRODPROMOCAO", "CDLOJAIT",       "NRPRODCOMVEN"},
      rows);
}

// Two payments that pay the order: cash for one item, a card for the rest.
std::shared_ptr<ClientDataSet> payments_of(int64_t items) {
  // For 10 items, the total is 99.00: the cash pays 9.90 and the card 89.10. For 1 item, the card
  // row carries 0.00.
  const double total = Trunc2(static_cast<double>(items) * 9.90);
  auto payment = [](const char* kind, const char* name, double amount) {
    return std::vector<Variant>{"",     "",    "",
                                "D",    kind,  name,
                                amount, "001", "01/05/2026 19:30:00",
                                "",     "",    "",
                                "",     "",    "",
                                "",     "",    "",
                                0.0,    0.0,   "",
                                1,      "",    DateTime::encode(2026, 5, 1)};
  };
  return ClientDataSet::from_rows(
      {"CDCLIENTE",    "CDCONSUMIDOR", "CDCCUSCLIE",    "IDTIPOMOVIVE", "IDTIPORECE",
       "DSMOVIVEND",   "VRMOVIVEND",   "CDTIPORECE",    "DTHRINCMOV",   "CDAGECHEQVEN",
       "CDBANCHEQVEN", "CDCNTCHEQVEN", "NRCHEQUEVEND",  "NRCARTBANCO",  "CDNSUHOSTTEF",
       "CDNSUTEF",     "NRCONTROLTEF", "NMBANDTEF",     "VRMOVIVEOUT",  "VRCOTINDOUT",
       "DTDEPCHEQVEN", "QTPARCRECEB",  "DSCARTDIGITAL", "DTMOVIMCAIXA"},
      {payment("1", "Dinheiro", 9.90), payment("2", "Cartão", Trunc2(total - 9.90))});
}

// Fixed cashier, dates, tab and reported coupon. record_sales overwrites emission_mode per
// benchmark.
sales::SaleRequest request() {
  sales::SaleRequest r;
  r.CDCAIXA = "001";
  r.DTABERTUR = DateTime::encode(2026, 5, 1, 8);
  r.CDEMPRESA = "01";
  r.reported_coupon = "001234";
  r.reported_coupon_counter = "000321";
  r.NRCOMANDA = "0001";
  r.DSCOMANDA = "CMD_0001";
  r.front_end = "CMD";
  r.sale_kind = 1;
  r.DTENTRVENDA = DateTime::encode(2026, 5, 1);
  r.NRVENDAREST = "0000000009";
  r.emission_mode = "N";
  return r;
}

// One cancelled item for every four sold, as a tab that changed its mind now and then.
std::shared_ptr<ClientDataSet> cancelled_of(int64_t items) {
  // Integer division: orders of 1 to 3 items get no cancelled rows, 10 items get 2 and 1,000 items
  // get 250.
  std::vector<std::vector<Variant>> rows;
  for (int64_t i = 1; i <= items / 4; ++i) {
    rows.push_back({"Desistiu", "T01", 1.0, 9.90, 0.0, "P1", 0.0, 0.0, "01", 18.0, "", "SUP"});
  }
  return ClientDataSet::from_rows(
      {"DSOBSCANITE", "CDFILIAL", "QTPRODCOMVEN", "VRPRECCOMVEN", "VRUNITVENCLC", "CDPRODUTO",
       "VRDESCCOMVEN", "VRACRCOMVEN", "CDORDALIQIMPRIC", "VRALIQIMPRIC", "NRSEQ", "CDSUPERVISOR"},
      rows);
}

// The order's discount of 10.00 leaves a residue of a few cents at most sizes; with cancelled
// items and the fiscal printer's mode the residue is corrected per tax rate first.
void record_sales(benchmark::State& state, Bench* bench, bool with_cancelled = false,
                  const char* emission_mode = "N") {
  // A null bench only comes from postgres_bench when the variable is unset.
  if (bench == nullptr) {
    state.SkipWithError("ZEL_TEST_PG_URL is not set");
    return;
  }
  const int64_t items = state.range(0);
  // The module reads the order, payments and cancelled items from slots 0 to 2. They are filled
  // once, before the timed loop, and slot 2 is null when there are no cancellations.
  bench->module.datasets.slots[0] = order_of(items);
  bench->module.datasets.slots[1] = payments_of(items);
  bench->module.datasets.slots[2] = with_cancelled ? cancelled_of(items) : nullptr;
  sales::SaleRequest r = request();
  r.emission_mode = emission_mode;
  for (auto _ : state) {
    Variant result;
    sales::setGeraVendas(bench->module, r, result);
    // A recorded sale answers a 10-character number. Any other answer is taken as the failure's
    // text and stops the run.
    if (result.as_string().size() != 10) {
      state.SkipWithError(result.as_string().c_str());
      break;
    }
    // Undoes the recorded rows so every iteration writes into tables of the same size. The
    // numbering counters still advance.
    bench->module.RollbackTrans();
  }
  // The kIsIterationInvariantRate flag multiplies items by the iterations and divides by the time,
  // and kInvert turns that into time per item.
  state.counters["items"] = static_cast<double>(items);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The rows a sale of that size writes (one item and one tax row per item), inserted directly
// with the same statements and no other work.
void insert_rows(benchmark::State& state, Bench* bench) {
  if (bench == nullptr) {
    state.SkipWithError("ZEL_TEST_PG_URL is not set");
    return;
  }
  const int64_t items = state.range(0);
  TrdmFuncoesGeral& m = bench->module;
  // The two statements are fetched by name from the module. Every parameter is first set to null,
  // so the columns this loop never sets go in as null on every row.
  db::Query& item = m.statement("acmCriaItemVenda");
  db::Query& tax = m.statement("acmGravaImposto");
  for (const std::string& name : item.param_names()) item.set_param(name, Variant::null());
  for (const std::string& name : tax.param_names()) tax.set_param(name, Variant::null());
  int sale = 0;
  for (auto _ : state) {
    m.StartTrans();
    // Sale numbers here start with "R" and count from 1 in each run. The rows are rolled back each
    // iteration, so repeated numbers never meet an earlier row.
    const std::string number = "R" + Ajusta(std::to_string(++sale), 9);
    for (int64_t i = 1; i <= items; ++i) {
      const std::string seq = Ajusta(std::to_string(i), 3);
      // The key parameters shared by the item row and its tax row.
      for (db::Query* q : {&item, &tax}) {
        q->set_param("CDFILIAL", "T01");
        q->set_param("CDCAIXA", "001");
        q->set_param("NRSEQVENDA", number);
        q->set_param("NRSEQUITVEND", seq);
      }
      item.set_param("CDPRODUTO", "P1");
      item.set_param("QTPRODVEND", 1.0);
      item.set_param("VRUNITVEND", 9.90);
      tax.set_param("NRSEQITIMPOS", "001");
      tax.set_param("VRIMPOPRODIT", 1.78);
      item.execute(m.adcFuncoesGerais());
      tax.execute(m.adcFuncoesGerais());
    }
    // Undoes the iteration's rows, as record_sales does, so both benchmarks see tables of the same
    // size.
    m.RollbackTrans();
  }
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_RecordSale_SQLite(benchmark::State& s) {
  record_sales(s, sqlite_bench().get());
}
void BM_RecordSale_PostgreSQL(benchmark::State& s) {
  record_sales(s, postgres_bench().get());
}
// Adds one cancelled item per four sold and sets the mode to "E", which sends the discount residue
// through the per-rate correction described above record_sales.
void BM_RecordSaleWithCancelledPrinter_SQLite(benchmark::State& s) {
  record_sales(s, sqlite_bench().get(), true, "E");
}
void BM_RecordSaleWithCancelledPrinter_PostgreSQL(benchmark::State& s) {
  record_sales(s, postgres_bench().get(), true, "E");
}
void BM_InsertRows_SQLite(benchmark::State& s) {
  insert_rows(s, sqlite_bench().get());
}
void BM_InsertRows_PostgreSQL(benchmark::State& s) {
  insert_rows(s, postgres_bench().get());
}

// A multiplier of 10 over 1 to 1,000 runs each benchmark with 1, 10, 100 and 1,000 items.
BENCHMARK(BM_RecordSale_SQLite)
    ->RangeMultiplier(10)
    ->Range(1, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InsertRows_SQLite)
    ->RangeMultiplier(10)
    ->Range(1, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RecordSale_PostgreSQL)
    ->RangeMultiplier(10)
    ->Range(1, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RecordSaleWithCancelledPrinter_SQLite)
    ->RangeMultiplier(10)
    ->Range(1, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RecordSaleWithCancelledPrinter_PostgreSQL)
    ->RangeMultiplier(10)
    ->Range(1, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InsertRows_PostgreSQL)
    ->RangeMultiplier(10)
    ->Range(1, 1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
