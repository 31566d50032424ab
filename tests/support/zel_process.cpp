/*
 * Runs the zel binary through the shell with stdin read from a temporary file and collects stdout,
 * the exit status and the output parsed as JSON.
 */
#include "support/zel_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace zel::test_support {

ZelRun run_zel(const std::string& args, const std::string& input, const std::string& env) {
  static int calls = 0;
  // The per-process counter and pid keep input files of separate calls apart.
  const std::string input_file = ::testing::TempDir() + "zel-cli-input-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(++calls);
  std::ofstream(input_file) << input;
  const std::string cmd = env + std::string(ZEL_BINARY_DIR) + "/zel " + args + " < " +
                          input_file + " 2>/dev/null";
  ZelRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p) {
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int raw = ::pclose(p);
    // A process that did not exit normally, such as one killed by a signal, reports -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Output that is not JSON, including empty output, leaves a discarded value rather than
    // throwing.
    r.answer = nlohmann::ordered_json::parse(r.out, nullptr, false);
  }
  // The input file is removed even when popen failed.
  std::remove(input_file.c_str());
  return r;
}

}  // namespace zel::test_support
