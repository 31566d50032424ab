#include "module/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "dataset/json_reader.h"
#include "module/exported_variables.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

std::string system_error_text() { return std::strerror(errno); }

// Holds an exclusive lock on the settings' lock file for one read-modify-write.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw IoError("Cannot lock the settings file " + path + ": " + system_error_text());
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const std::string why = system_error_text();
      ::close(fd_);
      throw IoError("Cannot lock the settings file " + path + ": " + why);
    }
  }
  ~SettingsLock() { ::close(fd_); }  // closing releases the lock
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

SettingsFile::SettingsFile(std::string home_folder) {
  if (!home_folder.empty() && home_folder.back() != '/') home_folder += '/';
  path_ = home_folder + "settings.json";
}

SettingsFile SettingsFile::in_home() { return SettingsFile(DsDirCad); }

nlohmann::json SettingsFile::read() const {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return nlohmann::json::object();
  if (fs::is_directory(path_, ec)) throw IoError("The settings file " + path_ + " is a directory");
  std::ifstream in(path_, std::ios::binary);
  if (!in) throw IoError("Cannot read the settings file " + path_ + ": " + system_error_text());
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json object;
  try {
    object = parse_json_value(text.str());
  } catch (const nlohmann::json::exception& e) {
    // Parse errors, and numbers beyond a double ("1e999"), which the parser reports apart.
    throw IoError("The settings file " + path_ + " is not valid JSON: " + e.what());
  }
  if (!object.is_object()) throw IoError("The settings file " + path_ + " is not a JSON object");
  return object;
}

std::optional<std::string> SettingsFile::get(const std::string& key) const {
  const nlohmann::json object = read();
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

void SettingsFile::set(const std::string& key, const nlohmann::json& value) const {
  const fs::path folder = fs::path(path_).parent_path();
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  SettingsLock lock(path_);
  nlohmann::json object = read();  // throws on a broken file, which is then left as it is
  object[key] = value;
  write(object);
}

void SettingsFile::write(const nlohmann::json& object) const {
  if (!object.is_object()) throw IoError("Settings must be a JSON object: " + path_);
  const std::string text = object.dump(2) + "\n";
  const std::string temporary = path_ + ".tmp." + std::to_string(::getpid()) + "." +
      std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw IoError("Cannot write the settings file " + path_ + ": " + system_error_text());
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = system_error_text();
      ::close(fd);
      ::unlink(temporary.c_str());
      throw IoError("Cannot write the settings file " + path_ + ": " + why);
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const std::string sync_error = synced ? "" : system_error_text();
  if (::close(fd) != 0 || !synced) {
    const std::string why = synced ? system_error_text() : sync_error;
    ::unlink(temporary.c_str());
    throw IoError("Cannot write the settings file " + path_ + ": " + why);
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const std::string why = system_error_text();
    ::unlink(temporary.c_str());
    throw IoError("Cannot write the settings file " + path_ + ": " + why);
  }
}

}  // namespace zel
