/*
 * Gives each gtest a folder named after the process id and the test name in the system temp
 * folder, created in SetUp and deleted in TearDown, with whole-file read and write helpers.
 */
#include "support/scratch_folder.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace zel::test_support {

void ScratchFolderTest::SetUp() {
  dir_ = std::filesystem::temp_directory_path() /
         ("zel-scratch-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears what an earlier run with the same pid and test name may have left.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

void ScratchFolderTest::TearDown() { std::filesystem::remove_all(dir_); }

std::string ScratchFolderTest::read(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScratchFolderTest::write(const std::string& p, const std::string& bytes) {
  // The file is truncated first, so it holds exactly `bytes` afterwards.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace zel::test_support
