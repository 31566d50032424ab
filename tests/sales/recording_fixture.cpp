/*
 * Supports the sale tests with a lookup of named SQL statements, a numbering stub that counts up
 * in static fields, case-insensitive access to query rows, and the RecordingTest setup that
 * connects these to the module. SetUp loads the reference rows, installs the stub, resets its
 * counters and gives each test its own log folder. record() puts the order's data sets into module
 * slots and runs setGeraVendas, and log_lines() reads the sale log back.
 */
#include "sales/recording_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/error.h"
#include "core/rounding.h"
#include "core/text.h"
#include "module/daily_logs.h"
#include "sales/sale_recorder.h"

namespace zel::sales::testing {

const std::string& fixture(const std::string& name) {
  // Parsed once, on the first call, from every .sql file in tests/sales.
  static const std::map<std::string, std::string> entries = [] {
    std::map<std::string, std::string> parsed;
    const std::filesystem::path folder = std::filesystem::path(ZEL_SOURCE_DIR) / "tests" / "sales";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".sql") continue;
      std::ifstream file(entry.path());
      std::string current;
      for (std::string line; std::getline(file, line);) {
        if (line.rfind("-- name: ", 0) == 0) {
          // Nine is the length of "-- name: "; the trimmed rest names the statement that collects
          // the following lines, each with a newline added.
          current = Trim(line.substr(9));
          if (parsed.count(current)) throw Error("fixture statement named twice: " + current);
          // Creates the entry even if no lines follow, so a name with an empty body still
          // resolves; lines before a file's first name are dropped.
          parsed[current];
        } else if (!current.empty()) {
          parsed[current] += line + "\n";
        }
      }
    }
    return parsed;
  }();
  auto found = entries.find(name);
  if (found == entries.end()) throw Error("no fixture statement named " + name);
  return found->second;
}

int CountingNumbering::sale_failures = 0;
int CountingNumbering::movement_failures = 0;
int CountingNumbering::next_sale = 1;
int CountingNumbering::next_movement = 1;
int CountingNumbering::next_customer_movement = 1;
int CountingNumbering::next_document = 1;
std::vector<std::string> CountingNumbering::origins;

// The static state outlives each instance the factory makes, so SetUp calls this before every
// test.
void CountingNumbering::reset() {
  sale_failures = 0;
  movement_failures = 0;
  next_sale = 1;
  next_movement = 1;
  next_customer_movement = 1;
  next_document = 1;
  origins.clear();
}

std::string CountingNumbering::PrxPedidoVenda(const std::string&, const std::string&, int,
                                              const std::string& origin) {
  // Each pending failure throws once and is used up: with sale_failures at 2, the first two calls
  // throw and the third returns number 1. An origin is recorded only on success.
  if (sale_failures > 0) {
    --sale_failures;
    throw DatabaseError("numeração indisponível");
  }
  origins.push_back(origin);
  return Ajusta(std::to_string(next_sale++), 10);
}

std::string CountingNumbering::PrxMovCaixa(const std::string&, const std::string&, DateTime,
                                           int count) {
  if (movement_failures > 0) {
    --movement_failures;
    throw DatabaseError("numeração indisponível");
  }
  // Returns the first number of a block of count; with next_movement at 1 and count 3, it returns
  // Ajusta's text of 1 and leaves next_movement at 4.
  const int first = next_movement;
  next_movement += count;
  return Ajusta(std::to_string(first), 10);
}

std::string CountingNumbering::PrxMovClie(const std::string&, int count, const std::string&) {
  const int first = next_customer_movement;
  next_customer_movement += count;
  return Ajusta(std::to_string(first), 10);
}

std::string CountingNumbering::PrxDocNFiscEcf(const std::string&) {
  return Ajusta(std::to_string(next_document++), 10);
}

const Variant& Table::at(size_t row, const std::string& column) const {
  for (size_t i = 0; i < rows.columns.size(); ++i) {
    // Names match by SameText; rows.rows.at throws for a row past the end.
    if (SameText(rows.columns[i], column)) return rows.rows.at(row)[i];
  }
  throw FieldNotFoundError(column);
}

void RecordingTest::SetUp() {
  EngineTest::SetUp();
  connection().execute_script(fixture("reference"));
  module_ = &point_module();
  // reset() follows so that counting starts from 1 in each test.
  set_sale_numbering_factory(
      [](TrdmFuncoesGeral&) { return std::make_unique<CountingNumbering>(); });
  CountingNumbering::reset();
  // The folder name joins the process id and test name, and any leftover folder is removed before
  // it is created.
  log_folder_ = std::filesystem::temp_directory_path() /
                ("zel-sales-log-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(log_folder_);
  std::filesystem::create_directories(log_folder_);
  set_sale_log_folder(log_folder_.string());
}

void RecordingTest::TearDown() {
  module_->RollbackTrans();
  set_sale_numbering_factory(nullptr);
  set_sale_log_folder("");
  std::filesystem::remove_all(log_folder_);
  EngineTest::TearDown();
}

Variant RecordingTest::record(const Order& order, Variant result) {
  module_->datasets.slots[0] = order.items();
  module_->datasets.slots[1] = order.payments();
  // These go in after slots 0 and 1, so an extra set at either of those slots replaces the order's
  // own.
  for (const auto& [slot, data_set] : extra_sets_) module_->datasets.slots[slot] = data_set;
  setGeraVendas(*module_, order.request(), result);
  return result;
}

Table RecordingTest::read(const std::string& name) {
  return Table{module_->adcFuncoesGerais().query(fixture(name), {})};
}

std::vector<std::string> RecordingTest::log_lines() const {
  // Read as binary and converted from Cp1252, so accented messages compare as UTF-8.
  std::ifstream file(sale_log_path(DateTime::now()), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> lines;
  for (const std::string& line : Split(Cp1252ToUtf8(text.str()), '\n')) {
    std::string message = line;
    if (!message.empty() && message.back() == '\r') message.pop_back();
    const size_t stamp_end = message.find(" - ");
    // Cuts through the first " - ", which ends the time stamp; a line without it is kept whole,
    // and raw empty lines are skipped.
    if (stamp_end != std::string::npos) message = message.substr(stamp_end + 3);
    if (!line.empty()) lines.push_back(message);
  }
  return lines;
}

bool RecordingTest::logged(const std::string& line) const {
  for (const std::string& l : log_lines()) {
    // Only a whole-message match counts; a prefix or substring does not.
    if (l == line) return true;
  }
  return false;
}

}  // namespace zel::sales::testing
