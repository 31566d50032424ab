// zel init and zel call --db as a user runs them: a real process, its output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "support/engines.h"
#include "support/zel_process.h"

namespace zel {
namespace {

using test_support::EngineTest;

using test_support::run_zel;

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

class InitCommandTest : public EngineTest {};

TEST_P(InitCommandTest, ASecondInitChangesNothing) {
  // The fixture's database has the schema already: init finds every table and adds none.
  auto c = database().connect();
  c->execute("INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDHABCAIXAVENDA) VALUES ('9', '9', 'APC')", {});
  const auto first = run_zel("init --db " + quoted(database().url()));
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.answer["engine"], db::engine_name(engine()));
  EXPECT_GT(first.answer["tables_before"].get<int>(), 0);
  EXPECT_EQ(first.answer["tables_before"], first.answer["tables_after"]);
  EXPECT_EQ(c->query("SELECT IDHABCAIXAVENDA FROM CAIXA", {}).rows.size(), 1u);

  const auto called =
      run_zel("call getIDHABCAIXAVENDA --db " + quoted(database().url()) + " '[\"9\", \"9\"]'");
  ASSERT_EQ(called.status, 0) << called.out;
  EXPECT_EQ(called.answer["result"], "APC");
}

ZEL_ENGINE_TEST_SUITE(InitCommandTest);

TEST(InitCommandBadInputTest, BadDatabasesAnswerExitStatusTwoAndCreateNothing) {
  const std::string missing = ::testing::TempDir() + "zel-init-missing-folder";
  struct Case {
    std::string url;
    std::string named;  // what the message must name
  };
  const Case cases[] = {
      {"sqlite:" + missing + "/zel.db", missing},
      {"mysql://zel:secret@host/zeldb", "mysql://zel@host/zeldb"},
      {"postgresql://zel:secret@/zeldb?host=/nonexistent-zel-socket", "zeldb"},
  };
  for (const Case& c : cases) {
    const auto r = run_zel("init --db " + quoted(c.url));
    EXPECT_EQ(r.status, 2) << r.out;
    const std::string error = r.answer.is_object() ? r.answer.value("error", "") : "";
    EXPECT_NE(error.find(c.named), std::string::npos) << r.out;
    EXPECT_EQ(error.find("secret"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(run_zel("init --bogus").status, 2);
  EXPECT_EQ(run_zel("init --help").status, 0);
}

TEST(InitCommandBadInputTest, ANewSqliteFileGetsTheSchema) {
  const std::string folder = ::testing::TempDir() + "zel-init-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const auto r = run_zel("init --db " + quoted("sqlite:" + folder + "/zel.db"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.answer["tables_before"], 0);
  EXPECT_GT(r.answer["tables_after"].get<int>(), 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "/zel.db"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zel
