// The zel command as a user runs it: a real process, its output and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/zel_process.h"

namespace {

using zel::test_support::run_zel;
using ProcessResult = zel::test_support::ZelRun;

TEST(ZelCall, Trunc2AnswersTheEnvelope) {
  struct Case {
    const char* arg;
    double expected;
  };
  const Case cases[] = {{"1.239", 1.23}, {"-1.239", -1.23}, {"0.0009", 0},   {"5", 5},
                        {"1.5", 1.5},    {"0.129999", 0.13}, {"0.12999", 0.12}};
  for (const Case& c : cases) {
    const ProcessResult r = run_zel(std::string("call Trunc2 '[") + c.arg + "]'");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"].get<double>(), c.expected) << c.arg;
    EXPECT_EQ(j["args"][0].get<double>(), std::stod(c.arg));
    EXPECT_TRUE(j["messages"].is_array());
  }
}

TEST(ZelCall, BadRequestsExitTwoWithANamedError) {
  struct Case {
    const char* args;
    const char* mentions;
  };
  const Case cases[] = {
      {"call NoSuchOperation '[]'", "NoSuchOperation"},
      {"call Trunc2 '[1.2'", "malformed JSON"},
      {"call Trunc2 '[]'", "takes 1 arguments"},
      {"call Trunc2 '[\"abc\"]'", "args[0]"},
      {"call Ajusta '[7, 3]'", "args[0] (code)"},
      // Sizes a caller decides are bounded: no code column is wider than 60 characters, and a
      // number beyond what the operation takes is never cut down to one it takes.
      {"call Ajusta '[\"7\", 2147483647]'", "args[1] (width): expected an integer from 0 to 60"},
      {"call Ajusta '[\"7\", 61]'", "args[1] (width)"},
      {"call Ajusta '[\"7\", 4294967300]'", "args[1] (width)"},
      {"call Ajusta '[\"7\", -1]'", "args[1] (width)"},
      {"call RoundDec '[1.5, 4294967298]'", "args[1] (decimals)"},
      {"call RoundABNT '[1.5, -4294967298]'", "args[1] (decimals)"},
      {"call RoundDec '{\"args\": 5}'", "array"},
      {"nosuchcommand", "unknown command"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_zel(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("error")) << r.out;
    EXPECT_NE(j["error"].get<std::string>().find(c.mentions), std::string::npos) << r.out;
  }
}

TEST(ZelCall, ABadLogRequestWritesNothing) {
  const auto home =
      std::filesystem::temp_directory_path() / ("zel-cli-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string env = "ZEL_HOME=" + home.string() + " ";
  EXPECT_EQ(run_zel("call LogGCOM '[1]'", "", env).status, 2);
  EXPECT_TRUE(std::filesystem::is_empty(home));
  EXPECT_EQ(run_zel("call LogGCOM '[\"linha\"]'", "", env).status, 0);
  EXPECT_TRUE(std::filesystem::exists(home / "Dados/logApiGCOM"));
  std::filesystem::remove_all(home);
}

}  // namespace
