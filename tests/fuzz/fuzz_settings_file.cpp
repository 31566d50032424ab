// The settings file as a person's editor or a full disk may leave it: any bytes either read as
// a JSON object or are refused with an IoError naming the file, and a file that cannot be read
// is never overwritten by a write of one key.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/error.h"
#include "module/settings_file.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("zel-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder(), ec);
    });
    return p;
  }();
  return path;
}

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zel::SettingsFile settings(folder().string());
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(settings.path(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  bool readable = true;
  try {
    (void)settings.read();
    (void)settings.get("IpServer");
  } catch (const zel::IoError&) {
    readable = false;
  }
  try {
    settings.set("IpServer", "10.0.0.1");
    if (!readable) std::abort();  // a broken file was overwritten
    if (settings.get("IpServer") != "10.0.0.1") std::abort();
  } catch (const zel::IoError&) {
    if (readable) std::abort();  // a readable file refused a write
    if (contents(settings.path()) != bytes) std::abort();
  }
  return 0;
}
