// Every zel command given input it cannot use answers exit status 2 and one {"error"} line that
// names the problem, and leaves the database as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reliability/sale_invariants.h"
#include "support/engines.h"
#include "support/zel_process.h"

namespace zel::test_support {
namespace {

// The suite runs once per engine through ZEL_ENGINE_TEST_SUITE, against a database that holds the
// demo data.
class BadInputCliTest : public EngineTest {
 protected:
  bool with_demo() const override { return true; }
};

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again; "{IN}" in "close --db {DB} {IN}" is replaced once.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_P(BadInputCliTest, AnswersExitTwoAndOneNamedErrorLine) {
  // The process id in the folder name keeps concurrent runs from sharing files.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("zel-bad-input-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
    return (folder / name).string();
  };
  const std::string not_json = write("not_json.json", "closing of table 1, two guests");
  const std::string wrong_shape = write("wrong_shape.json", "{\"datasets\": 5, \"params\": \"x\"}");
  const std::string example = std::string(ZEL_SOURCE_DIR) + "/examples/table_order.json";
  // Root reads any file whatever its mode; the kernel's memory file refuses every read.
  std::string unreadable = write("unreadable.json", "[]");
  ::chmod(unreadable.c_str(), 0);
  if (::geteuid() == 0) unreadable = "/proc/self/mem";

  struct Case {
    std::string args;  // {DB} is the test database, {IN} a file standing for the input
    const char* mentions;
  };
  // Each command that reads a file gets four unusable inputs: a missing file, a directory, an
  // unreadable file, and text that is not JSON.
  const std::vector<std::string> file_commands{"close --db {DB} {IN}", "batch --db {DB} {IN}",
                                               "call --db {DB} Trunc2 {IN}"};
  std::vector<Case> cases;
  for (const std::string& command : file_commands) {
    cases.push_back({replace_all(command, "{IN}", (folder / "none.json").string()), "No such file"});
    cases.push_back({replace_all(command, "{IN}", folder.string()), "directory"});
    cases.push_back({replace_all(command, "{IN}", unreadable), "cannot read"});
    cases.push_back({replace_all(command, "{IN}", not_json), "malformed JSON"});
  }
  // wrong_shape is valid JSON, so each command reports its own complaint about the shape.
  cases.push_back({"close --db {DB} " + wrong_shape, "datasets"});
  cases.push_back({"batch --db {DB} " + wrong_shape, "array"});
  cases.push_back({"call --db {DB} Trunc2 " + wrong_shape, "takes 1 arguments"});
  const std::vector<std::string> every_command{
      "init", "close " + example, "batch " + example, "call Trunc2 '[1.5]'",
      "summary 0001 001 0000000001"};
  for (const std::string& command : every_command) {
    // "init" has no space, so find gives npos, verb is the whole string, and rest is empty.
    const std::string verb = command.substr(0, command.find(' '));
    const std::string rest = command.size() > verb.size() ? command.substr(verb.size()) : "";
    cases.push_back({verb + " --db mysql://register1/zel" + rest, "unknown database URL"});
    cases.push_back({verb + " --db postgresql://127.0.0.1:1/zel" + rest, "cannot connect"});
    cases.push_back({verb + " --db" , "needs a database URL"});
    cases.push_back({verb + " --frobnicate" + rest, "unknown option '--frobnicate'"});
    if (verb != "init") {
      cases.push_back({verb + " --db sqlite:" + (folder / "none.db").string() + rest,
                       "no SQLite database"});
    }
  }

  for (const Case& c : cases) {
    // The URL is quoted so it stays one argument.
    const std::string args = replace_all(c.args, "{DB}", "'" + database().url() + "'");
    SCOPED_TRACE(args);
    const ZelRun r = run_zel(args);
    EXPECT_EQ(r.status, 2) << r.out;
    // Exactly one newline: the answer is a single line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    ASSERT_TRUE(r.answer.is_object() && r.answer.size() == 1 && r.answer.contains("error"))
        << r.out;
    EXPECT_NE(r.answer["error"].get<std::string>().find(c.mentions), std::string::npos)
        << r.out;
  }
  // No case may create the SQLite file it was pointed at, record a sale, or take a number from
  // ZELPROXCODIGO.
  EXPECT_FALSE(std::filesystem::exists(folder / "none.db"));
  auto checker = database().connect();
  EXPECT_EQ(sale_count(*checker), 0);
  EXPECT_TRUE(checker->query("SELECT CDSERIE FROM ZELPROXCODIGO", {}).rows.empty())
      << "a number was taken";
  ::chmod((folder / "unreadable.json").c_str(), 0600);
  std::filesystem::remove_all(folder);
}

ZEL_ENGINE_TEST_SUITE(BadInputCliTest);

}  // namespace
}  // namespace zel::test_support
