#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zel {

// The module's settings: one JSON object in "settings.json" in the home folder. It takes the place
// of the registry values of the Windows platform (the server address) and holds what the
// installation configures (service credentials, the network host's token).
//
// The file is read when a value is needed, never cached, so an edit is seen by the next call. A
// write replaces the whole file through a temporary file that is flushed and renamed over it, and
// then syncs the folder, so a reader or a crash never meets a half-written file and an answered
// change survives a power cut. The rewritten file keeps the owner and mode it had (a new one is
// 0600), and a symbolic link stays a link: its target is what is rewritten. A file that is not a
// JSON object is an error naming the file; nothing ever overwrites it on the strength of a read
// that failed.
class SettingsFile {
 public:
  // `home_folder` with or without a trailing separator.
  explicit SettingsFile(std::string home_folder);
  // The settings of the module's home folder (DsDirCad).
  static SettingsFile in_home();

  const std::string& path() const { return path_; }

  // The whole object; an empty object when the file does not exist. Throws IoError naming the file
  // when it cannot be read or is not a JSON object.
  nlohmann::json read() const;
  // The value of `key`: a string as it stands, a number or boolean as its JSON text; nullopt when
  // the file or the key is absent or the value is null.
  std::optional<std::string> get(const std::string& key) const;

  // Sets one key, keeping every other key, under an exclusive lock so that two processes writing
  // different keys at once both land. Creates the home folder and the file when missing.
  void set(const std::string& key, const nlohmann::json& value) const;
  // Changes one key the same way: `change` receives its value (null when absent) under the lock
  // and answers the new one, so a change computed from the value cannot lose another's.
  void update(const std::string& key,
              const std::function<nlohmann::json(const nlohmann::json&)>& change) const;
  // Replaces the whole file atomically.
  void write(const nlohmann::json& object) const;

 private:
  std::string path_;
};

}  // namespace zel
