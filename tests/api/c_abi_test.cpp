// The C interface as a C host uses it: a C program linked against the shared library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

TEST(CAbi, ACProgramCallsTheLibraryFromSeveralThreads) {
  FILE* p = ::popen((std::string(ZEL_C_ABI_PROBE) + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int raw = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(raw)) << out;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << out;
  EXPECT_NE(out.find("c abi ok"), std::string::npos) << out;
}

}  // namespace
