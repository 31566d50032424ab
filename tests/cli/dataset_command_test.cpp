// zel dataset: the local data-set files converted to and from the JSON form by a person.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "dataset/client_data_set.h"
#include "dataset/json_form.h"
#include "support/zel_process.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test_support::run_zel;

// Each test gets its own empty folder, named by process id and test name; it is removed before the
// test and again after it.
class DatasetCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zel-dscmd-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

TEST_F(DatasetCommand, ConvertsBothWays) {
  const nlohmann::ordered_json rates = nlohmann::ordered_json::array(
      {{{"CDPRODUTO", "P1"}, {"VRALIQIBPT", "13.45"}, {"IDINCIDEPISCOF", "S"}},
       {{"CDPRODUTO", "P2"}, {"VRALIQIBPT", "0"}, {"IDINCIDEPISCOF", "N"}}});
  std::ofstream(path("rates.json")) << rates.dump();

  // From a file and from standard input alike, the file written is the binary one.
  const auto from_file = run_zel("dataset from-json " + path("rates.json") + " " + path("a.cds"));
  ASSERT_EQ(from_file.status, 0) << from_file.out;
  // The answer reports how many rows were written.
  EXPECT_EQ(from_file.answer["rows"], 2);
  const auto from_stdin = run_zel("dataset from-json - " + path("b.cds"), rates.dump());
  ASSERT_EQ(from_stdin.status, 0) << from_stdin.out;
  for (const char* name : {"a.cds", "b.cds"}) {
    std::ifstream in(path(name), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(is_json_form(bytes)) << name;
    ClientDataSet ds;
    ds.LoadFromFile(path(name));
    // Last moves to the final record, the second row object.
    ds.Last();
    EXPECT_EQ(ds.FieldByName("CDPRODUTO").AsString(), "P2");
    EXPECT_EQ(ds.FieldByName("IDINCIDEPISCOF").AsString(), "N");
  }

  const auto back = run_zel("dataset to-json " + path("a.cds"));
  ASSERT_EQ(back.status, 0) << back.out;
  // All values were strings, so to-json declares every field as text and keeps "13.45" as text;
  // rows are arrays in field order.
  EXPECT_EQ(back.answer["fields"][1], nlohmann::json({{"name", "VRALIQIBPT"}, {"type", "text"}}));
  EXPECT_EQ(back.answer["rows"], nlohmann::json::array({{"P1", "13.45", "S"}, {"P2", "0", "N"}}));
}

TEST_F(DatasetCommand, FailuresSayWhyAndWriteNothing) {
  std::ofstream(path("broken.json")) << "[{\"CDPRODUTO\": ";
  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  // Usage errors exit with 2; file errors exit with 1 and name the file.
  const Case cases[] = {
      {"dataset", 2, "usage"},
      {"dataset to-json", 2, "usage"},
      {"dataset to-json " + path("missing.cds"), 1, "missing.cds"},
      {"dataset from-json " + path("broken.json") + " " + path("out.cds"), 1, "broken.json"},
  };
  for (const Case& c : cases) {
    const auto r = run_zel(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_NE(r.answer.value("error", std::string()).find(c.says), std::string::npos) << r.out;
  }
  // Broken input leaves no partial output file behind.
  EXPECT_FALSE(fs::exists(path("out.cds")));
}

}  // namespace
}  // namespace zel
