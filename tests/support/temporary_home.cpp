/*
 * Swaps the global home folder DsDirCad for a fresh temporary folder while the object lives and
 * puts it back afterwards, clearing the sale-log folder on both ends.
 */
#include "support/temporary_home.h"

#include <unistd.h>

#include "module/daily_logs.h"
#include "module/exported_variables.h"

namespace zel::test_support {

TemporaryHome::TemporaryHome(const std::string& name) {
  // The counter makes each object's folder unique within the process, e.g. the second one named
  // "x" is zel-x-PID-2.
  static int count = 0;
  path_ = std::filesystem::temp_directory_path() /
          ("zel-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  saved_home_ = DsDirCad;
  // The trailing slash is part of the value written to DsDirCad.
  DsDirCad = path_.string() + "/";
  set_sale_log_folder("");
}

TemporaryHome::~TemporaryHome() {
  set_sale_log_folder("");
  DsDirCad = saved_home_;
  std::error_code ec;
  // Removal errors are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zel::test_support
