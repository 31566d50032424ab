#include "module/daily_logs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "core/trace_flush.h"
#include "module/exported_variables.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

DateTime fixed_day() { return DateTime::encode(2026, 12, 7, 14, 30, 5); }

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points the home folder at a fresh temporary folder and fixes the clock for one test.
class DailyLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("zel-logs-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    saved_home_ = DsDirCad;
    DsDirCad = home_.string() + "/";
    set_log_clock(&fixed_day);
    set_sale_log_folder("");
  }
  void TearDown() override {
    set_log_clock(nullptr);
    set_sale_log_folder("");
    DsDirCad = saved_home_;
    fs::remove_all(home_);
  }
  fs::path home_;
  std::string saved_home_;
};

TEST_F(DailyLogs, EachLogGoesToItsDatedFileInCrLfAndWindows1252) {
  LogGeraVenda("Início salva Venda - tabela VENDA");
  LogGeraVenda(" ");
  LogPagerDig("pager");
  LogGCOM("gcom ç");
  const std::string sale = (home_ / "dados/LogGeraVenda/LogGeraVenda2026/LogGeraVenda0712.txt");
  EXPECT_EQ(read_bytes(sale),
            "07/12/2026 14:30:05 - In\xED" "cio salva Venda - tabela VENDA\r\n"
            "07/12/2026 14:30:05 -  \r\n");
  EXPECT_EQ(read_bytes(home_ / "Dados/LogPagerDig/LogPagerDig_2026/LogPagerDig_0712.txt"),
            "07/12/2026 14:30:05 - pager\r\n");
  EXPECT_EQ(read_bytes(home_ / "Dados/logApiGCOM/2026/12/logApiGCOM_07.txt"),
            "07/12/2026 14:30:05 - gcom \xE7\r\n");
}

TEST_F(DailyLogs, SaleLogWriterNeverCreatesTheFolderTheClosingSet) {
  set_sale_log_folder((home_ / "dados/LogGeraVenda/missing").string());
  EXPECT_THROW(LogGeraVenda("x"), IoError);
  fs::create_directories(home_ / "dados/LogGeraVenda/missing");
  LogGeraVenda("x");
  EXPECT_TRUE(fs::exists(home_ / "dados/LogGeraVenda/missing/LogGeraVenda0712.txt"));
}

// The writer keeps the file open between lines; a file removed meanwhile must not swallow the next
// line, nor a file rotated away the lines of the next second on.
int ticking_clock_second = 5;
DateTime ticking_clock() { return DateTime::encode(2026, 12, 7, 14, 30, ticking_clock_second); }

TEST_F(DailyLogs, AFileRemovedOrRenamedBetweenLinesIsWrittenAgainByName) {
  ticking_clock_second = 5;
  set_log_clock(&ticking_clock);
  auto tick = [] { ++ticking_clock_second; };
  LogGCOM("um");
  const fs::path file = home_ / "Dados/logApiGCOM/2026/12/logApiGCOM_07.txt";
  ASSERT_EQ(read_bytes(file), "07/12/2026 14:30:05 - um\r\n") << "each line reaches the file at once";
  fs::rename(file, home_ / "rotated.txt");
  tick();
  LogGCOM("dois");
  EXPECT_EQ(read_bytes(file), "07/12/2026 14:30:06 - dois\r\n");
  EXPECT_EQ(read_bytes(home_ / "rotated.txt"), "07/12/2026 14:30:05 - um\r\n");
  fs::remove(file);  // seen at once, within the same second
  LogGCOM("tres");
  EXPECT_EQ(read_bytes(file), "07/12/2026 14:30:06 - tres\r\n");
}

TEST_F(DailyLogs, AnUnwritableFileRaisesIoError) {
  // A folder where the day's file should be makes the open fail.
  fs::create_directories(home_ / "Dados/logApiGCOM/2026/12/logApiGCOM_07.txt");
  EXPECT_THROW(LogGCOM("x"), IoError);
}

// Inside an operation the lines wait in memory for the next flush point and then reach their
// files in the order they were made.
TEST_F(DailyLogs, AnOperationsLinesReachTheFilesAtEachFlushPoint) {
  const fs::path sale = home_ / "dados/LogGeraVenda/LogGeraVenda2026/LogGeraVenda0712.txt";
  const fs::path gcom = home_ / "Dados/logApiGCOM/2026/12/logApiGCOM_07.txt";
  {
    LogBuffering operation;
    LogGeraVenda("um");
    LogGCOM("g");
    LogGeraVenda("dois");
    EXPECT_EQ(read_bytes(sale), "");
    flush_trace();  // as a commit does
    EXPECT_EQ(read_bytes(sale), "07/12/2026 14:30:05 - um\r\n07/12/2026 14:30:05 - dois\r\n");
    EXPECT_EQ(read_bytes(gcom), "07/12/2026 14:30:05 - g\r\n");
    {
      LogBuffering nested;  // an operation called by another: its end is a flush point too
      LogGeraVenda("tres");
      nested.finish();
    }
    const std::string three = read_bytes(sale);
    EXPECT_EQ(three.substr(three.size() - 6), "tres\r\n");
    LogGeraVenda("quatro");
    EXPECT_EQ(read_bytes(sale), three);
  }
  // Left without finish (a failure on its way): what is left is written all the same.
  EXPECT_EQ(read_bytes(sale).substr(26 + 28 + 28), "07/12/2026 14:30:05 - quatro\r\n");

  // Past the bound the gathered lines go out without waiting for a flush point.
  LogBuffering operation;
  const std::string line(1000, 'x');
  const size_t lines = kLogBufferBytes / line.size() + 2;
  for (size_t i = 0; i < lines; ++i) LogGCOM(line);
  const size_t first = 25, each = line.size() + 24;  // "g" line; stamp, " - ", CR LF
  EXPECT_GE(read_bytes(gcom).size(), first + kLogBufferBytes / each * each);
  EXPECT_LT(read_bytes(gcom).size(), first + lines * each);
  operation.finish();
  EXPECT_EQ(read_bytes(gcom).size(), first + lines * each);
}

// A write that fails while lines are gathered still raises, at the latest at the next flush that
// can raise; a quiet flush (a rollback, a message to the host) keeps the lines for it.
TEST_F(DailyLogs, AFailedWriteInsideAnOperationRaisesAtTheNextFlush) {
  const fs::path folder = home_ / "Dados/logApiGCOM/2026/12";
  fs::create_directories(folder);
  fs::create_symlink("/dev/full", folder / "logApiGCOM_07.txt");
  LogBuffering operation;
  EXPECT_NO_THROW(LogGCOM("x"));
  EXPECT_NO_THROW(flush_trace_quietly());
  EXPECT_THROW(flush_trace(), IoError);
  EXPECT_NO_THROW(operation.finish()) << "a line that failed is raised once, as it would alone";
  LogGCOM("y");
  EXPECT_THROW(operation.finish(), IoError);
}

TEST(ExportedVariables, FinalisationClearsWhatTheHostMayRead) {
  // The unit was initialised when the program loaded; a nested initialisation does nothing and
  // only the matching last finalisation clears.
  ASSERT_FALSE(DsDirCad.empty());
  EXPECT_EQ(DsDirCad.back(), '/');
  const std::string home = DsDirCad;
  InitializeUnit();
  oleRetornoFid = Variant("x");
  stDadosChave = "k";
  FinalizeUnit();
  EXPECT_EQ(DsDirCad, home);
  EXPECT_EQ(stDadosChave, "k");
  FinalizeUnit();
  EXPECT_TRUE(DsDirCad.empty());
  EXPECT_TRUE(oleRetornoFid.is_unassigned());
  EXPECT_TRUE(stDadosChave.empty());
  InitializeUnit();
  EXPECT_EQ(DsDirCad, home);
}

}  // namespace
}  // namespace zel
