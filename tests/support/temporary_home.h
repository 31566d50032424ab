#pragma once

#include <filesystem>
#include <string>

namespace zel::test_support {

// Points the home folder (DsDirCad: logs, local files) at a fresh temporary folder for the life
// of the object, with no sale-log folder set; restores both and removes the folder at the end.
class TemporaryHome {
 public:
  explicit TemporaryHome(const std::string& name);
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string saved_home_;
};

}  // namespace zel::test_support
