#pragma once

// The zel command as a user runs it: a real process, its standard output and exit status.

#include <string>

#include <nlohmann/json.hpp>

namespace zel::test_support {

struct ZelRun {
  int status = -1;
  nlohmann::ordered_json answer;  // the output parsed as JSON; discarded when it is not JSON
  std::string out;
};

// Runs build/zel with `args` (shell-quoted by the caller), `input` on standard input and an
// optional environment prefix ("ZEL_HOME=/tmp/x ").
ZelRun run_zel(const std::string& args, const std::string& input = "",
               const std::string& env = "");

}  // namespace zel::test_support
