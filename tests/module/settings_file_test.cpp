/*
 * Tests SettingsFile, which keeps a JSON object in settings.json under a given folder. An absent
 * file, key or null value reads as nothing, and numbers read back as text. set merges one key,
 * creates the folder and leaves no ".tmp" file behind. Contents that are not a valid object raise
 * IoError naming the path, and set then leaves the bytes untouched. Threads setting different keys
 * must all land. As root, a change keeps the file's owner, mode and symlink, and the service's
 * user can still write through a lock file owned by root.
 */
#include "module/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/error.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// The folder is unique per process and test name. SetUp removes it but does not create it, so each
// test starts with no file at all.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("zel-settings-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
  }
  void TearDown() override { fs::remove_all(home_); }
  // Writes raw bytes, creating the folder first, so tests can plant broken contents.
  void put(const std::string& text) {
    fs::create_directories(home_);
    std::ofstream(home_ / "settings.json", std::ios::binary) << text;
  }
  std::string on_disk() {
    std::ifstream in(home_ / "settings.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path home_;
};

// A nested object gives an empty optional for the missing file, the null value and the missing
// key. The number 211 reads back as the text "211".
TEST_F(Settings, AbsentFileOrKeyReadsAsNothing) {
  SettingsFile settings(home_.string());
  EXPECT_EQ(settings.read(), nlohmann::json::object());
  EXPECT_FALSE(settings.get("IpServer"));
  put(R"({"IpServer": "10.0.0.5:211", "Port": 211, "Off": null})");
  EXPECT_EQ(settings.get("IpServer"), "10.0.0.5:211");
  EXPECT_EQ(settings.get("Port"), "211");
  EXPECT_FALSE(settings.get("Off"));
  EXPECT_FALSE(settings.get("Other"));
}

// A trailing slash on the folder is accepted. Setting IpServer twice replaces it, so exactly two
// keys remain on disk.
TEST_F(Settings, SetKeepsOtherKeysAndCreatesTheFolder) {
  SettingsFile settings(home_.string() + "/");
  settings.set("IpServer", "192.168.0.1:211");
  settings.set("PagerAuthorization", "from-config");
  settings.set("IpServer", "192.168.0.2:211");
  EXPECT_EQ(settings.get("IpServer"), "192.168.0.2:211");
  EXPECT_EQ(settings.get("PagerAuthorization"), "from-config");
  EXPECT_EQ(nlohmann::json::parse(on_disk()).size(), 2u);
  for (const auto& entry : fs::directory_iterator(home_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The broken cases are a truncated object, an array, a bare string, a bad literal, and a number
// beyond the range of a double. Each must fail on both get and set and stay byte for byte as
// written.
TEST_F(Settings, BrokenFileIsAnErrorNamingItAndIsNeverOverwritten) {
  const std::vector<std::string> broken = {"{\"IpServer\": ", "[1, 2]", "\"text\"", "nul",
                                           "{\"Port\": 6e754}"};
  for (const auto& text : broken) {
    put(text);
    SettingsFile settings(home_.string());
    try {
      settings.get("IpServer");
      ADD_FAILURE() << "read of " << text;
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find((home_ / "settings.json").string()), std::string::npos);
    }
    EXPECT_THROW(settings.set("IpServer", "x"), IoError) << text;
    EXPECT_EQ(on_disk(), text);
  }
}

// Four threads each set ten distinct keys, so 4 × 10 = 40 keys must all be present. No set may
// drop another's key.
TEST_F(Settings, ConcurrentWritersOfDifferentKeysAllLand) {
  SettingsFile settings(home_.string());
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 10; ++i) settings.set("key" + std::to_string(w * 10 + i), i);
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(settings.read().size(), 40u);
}

// lstat describes a symlink itself rather than its target. A failure is recorded against the path.
struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A user other than the one running the tests (nobody), for files that change hands.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// A change made by root (zel token add run by an administrator) leaves the file as the service
// can read it: same owner, same mode, a link still a link. A new file is the owner's alone.
TEST_F(Settings, AChangeKeepsTheFilesOwnerModeAndLink) {
  // A file created by set gets mode 0600.
  SettingsFile settings(home_.string());
  settings.set("IpServer", "10.0.0.1:211");
  EXPECT_EQ(stat_of(home_ / "settings.json").st_mode & 07777, 0600u);

  // The rest needs root, because handing a file to another user and group requires it.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::chown((home_ / "settings.json").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chmod((home_ / "settings.json").c_str(), 0640), 0);
  settings.set("IpServer", "10.0.0.2:211");
  struct stat after = stat_of(home_ / "settings.json");
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(after.st_gid, kOtherGroup);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(settings.get("IpServer"), "10.0.0.2:211");

  // settings.json a link into the service's configuration folder.
  fs::create_directories(home_ / "etc");
  // settings.json becomes a link to a file elsewhere. After set it must still be a link, and the
  // target keeps its owner and 0640.
  fs::rename(home_ / "settings.json", home_ / "etc" / "zel.json");
  fs::create_symlink(home_ / "etc" / "zel.json", home_ / "settings.json");
  settings.set("PagerAuthorization", "x");
  EXPECT_TRUE(fs::is_symlink(home_ / "settings.json"));
  after = stat_of(home_ / "etc" / "zel.json");
  EXPECT_EQ(after.st_uid, kOtherUser);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(nlohmann::json::parse(on_disk()),
            (nlohmann::json{{"IpServer", "10.0.0.2:211"}, {"PagerAuthorization", "x"}}));
}

// The service's own user changes a setting after root did: the lock file root made (which the
// service may read but not write) still serves, and the change lands.
TEST_F(Settings, TheServiceWritesAfterRootWithoutWritingTheLockFile) {
  // Scenario: root creates the file and its lock. The lock is left root-owned but readable by
  // everyone, while the folder and settings.json pass to the other user.
  if (::geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  SettingsFile settings(home_.string());
  settings.set("IpServer", "10.0.0.1:211");  // as root: settings.json and its lock file
  ASSERT_TRUE(fs::exists(home_ / "settings.json.lock"));
  ASSERT_EQ(::chmod((home_ / "settings.json.lock").c_str(), 0644), 0);
  ASSERT_EQ(::chown(home_.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chown((home_ / "settings.json").c_str(), kOtherUser, kOtherGroup), 0);

  // The child drops to the other user, setting the group first because a process that is no longer
  // root cannot change its group. It exits 3 if either change fails, 1 if set throws and 0 on
  // success.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 3;
    if (::setgid(kOtherGroup) == 0 && ::setuid(kOtherUser) == 0) {
      try {
        settings.set("IpServer", "10.0.0.9:211");
        status = 0;
      } catch (const std::exception&) {
        status = 1;  // the child's only answer is its exit status
      }
    }
    ::_exit(status);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent sees the child's value, and settings.json still belongs to the other user.
  EXPECT_EQ(settings.get("IpServer"), "10.0.0.9:211");
  EXPECT_EQ(stat_of(home_ / "settings.json").st_uid, kOtherUser);
}

}  // namespace
}  // namespace zel
