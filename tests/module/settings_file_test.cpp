#include "module/settings_file.h"

#include <gtest/gtest.h>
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

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("zel-settings-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
  }
  void TearDown() override { fs::remove_all(home_); }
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

}  // namespace
}  // namespace zel
