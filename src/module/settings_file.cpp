#include "module/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Holds an exclusive lock on the settings' lock file for one read-modify-write. The lock file is
// opened for reading only: flock needs no more, so a lock file that another user (root running a
// command) created stays usable by the service.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& path) {
    const std::string lock_path = path + ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
      // Readable by all: it holds nothing, and whoever may write the settings must be able to
      // take the lock.
      fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    }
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

// The file a write replaces: the target of a symbolic link (however many links lead there), so
// that the link stays a link; the path itself otherwise.
std::string file_written(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  const fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

// Makes the rename of a file in `folder` survive a power cut.
void sync_folder(const std::string& folder, const std::string& path) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw IoError("Cannot sync the folder of the settings file " + path + ": " +
                  system_error_text());
  const bool synced = ::fsync(fd) == 0;
  const std::string why = synced ? "" : system_error_text();
  ::close(fd);
  if (!synced) throw IoError("Cannot sync the folder of the settings file " + path + ": " + why);
}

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
  update(key, [&value](const nlohmann::json&) { return value; });
}

void SettingsFile::update(
    const std::string& key,
    const std::function<nlohmann::json(const nlohmann::json&)>& change) const {
  const fs::path folder = fs::path(path_).parent_path();
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  SettingsLock lock(file_written(path_));
  nlohmann::json object = read();  // throws on a broken file, which is then left as it is
  const auto it = object.find(key);
  object[key] = change(it == object.end() ? nlohmann::json() : *it);
  write(object);
}

void SettingsFile::write(const nlohmann::json& object) const {
  if (!object.is_object()) throw IoError("Settings must be a JSON object: " + path_);
  const std::string text = object.dump(2) + "\n";
  const std::string target = file_written(path_);
  // A rewrite keeps the file's owner and mode: the service that reads it must still read it after
  // root changed a setting. A new file is readable by its owner only (it holds credentials).
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  const mode_t mode = exists ? (existing.st_mode & 07777) : 0600;
  const std::string temporary =
      target + ".tmp." + std::to_string(::getpid()) + "." +
      std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw IoError("Cannot write the settings file " + path_ + ": " + system_error_text());
  const auto fail = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw IoError("Cannot write the settings file " + path_ + ": " + why);
  };
  if (exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) fail(system_error_text());
    if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      fail("cannot keep its owner " + std::to_string(existing.st_uid) + ":" +
           std::to_string(existing.st_gid) + " (" + system_error_text() + ")");
    }
  }
  if (::fchmod(fd, mode) != 0) fail(system_error_text());
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(system_error_text());
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail(system_error_text());
  if (::close(fd) != 0) {
    const std::string why = system_error_text();
    ::unlink(temporary.c_str());
    throw IoError("Cannot write the settings file " + path_ + ": " + why);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string why = system_error_text();
    ::unlink(temporary.c_str());
    throw IoError("Cannot write the settings file " + path_ + ": " + why);
  }
  sync_folder(fs::path(target).parent_path().string(), path_);
}

}  // namespace zel
