#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zel::test_support {

// A fixture with an empty folder of its own for each test (named after the test), removed at the
// end, and whole-file reads and writes in it.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p);
  static void write(const std::string& p, const std::string& bytes);

 private:
  std::filesystem::path dir_;
};

}  // namespace zel::test_support
