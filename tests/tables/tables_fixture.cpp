/*
 * Gives each tables test a fresh database, two views of its restaurant floor and its own sale-log
 * folder, and undoes all of it afterwards. SetUp points the module at the engine's database and
 * builds two floors: one on the module's connection, one on a connection of its own that sees only
 * committed rows. It then points DsDirCad at a new temporary folder and pins the log clock, so the
 * sale log lands at a path the test can find. The helpers load closing items into module dataset
 * slots, read the sale log back without its stamps, and drop a table.
 */
#include "tables_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"

namespace zel::tables_test {

namespace fs = std::filesystem;

namespace {
// The stamp that sale_log strips must match this instant; change both together.
DateTime log_day() {
  return DateTime::encode(2026, 12, 7, 20, 15, 0);
}
}  // namespace

void TablesTest::SetUp() {
  EngineTest::SetUp();
  module_ = &point_module();
  floor_ = std::make_unique<RestaurantFloor>(module_->adcFuncoesGerais());
  committed_ = std::make_unique<RestaurantFloor>(connection());

  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterized test names contain '/', which would otherwise create nested folders; the process
  // id keeps concurrent runs apart.
  home_ = (fs::temp_directory_path() / ("zel-tables-" + std::to_string(::getpid()) + "-" +
                                        StringReplaceAll(test->name(), "/", "-")))
              .string();
  // Clears any leftovers from an earlier run, so the log holds only this test's lines.
  fs::remove_all(home_);
  fs::create_directories(home_);
  saved_home_ = DsDirCad;
  DsDirCad = home_ + "/";
  set_log_clock(&log_day);
  set_sale_log_folder("");
}

// Undoes SetUp and releases both floors before the base teardown.
void TablesTest::TearDown() {
  set_log_clock(nullptr);
  set_sale_log_folder("");
  DsDirCad = saved_home_;
  fs::remove_all(home_);
  committed_.reset();
  floor_.reset();
  module_ = nullptr;
  EngineTest::TearDown();
}

void TablesTest::paid(const std::vector<PaidItem>& items) {
  module().datasets.slots[0] = closing_items(items);  // cdsItensVenda
}

void TablesTest::cancelled(const std::vector<PaidItem>& items) {
  module().datasets.slots[2] = closing_items(items);  // cdsItensCanc
}

std::vector<std::string> TablesTest::sale_log() const {
  // If no log file was written, the stream is empty and the result is an empty vector.
  std::ifstream in(sale_log_path(log_day()), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<std::string> messages;
  const std::string stamp = "07/12/2026 20:15:00 - ";
  for (std::string line : Split(content.str(), '\n')) {
    // Handles CRLF logs; a line without the stamp prefix is kept whole.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    messages.push_back(line.rfind(stamp, 0) == 0 ? line.substr(stamp.size()) : line);
  }
  return messages;
}

void TablesTest::break_table(const std::string& table) {
  module().adcFuncoesGerais().execute_script("DROP TABLE " + table);
}

}  // namespace zel::tables_test
