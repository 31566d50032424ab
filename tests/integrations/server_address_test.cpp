/*
 * Checks BuscaIpServer. It picks an address from the given or alternative text, or failing those
 * from settings.json in the home folder, and answers host and port as elements 0 and 1 of a
 * result. A given address is also stored under IpServer. The fixture gives each test its own
 * temporary home; put() and on_disk() write and read the raw file, and lookup() joins the two
 * answered elements as host|port.
 */
#include "integrations/server_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "api/dispatcher.h"
#include "core/error.h"
#include "module/funcoes_geral.h"
#include "module/settings_file.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

class ServerAddressTest : public ::testing::Test {
 protected:
  // Writes raw text, so a test can plant a settings file that is not valid JSON.
  void put(const std::string& text) {
    std::ofstream(home_.path() / "settings.json", std::ios::binary) << text;
  }
  std::string on_disk() {
    std::ifstream in(home_.path() / "settings.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::optional<std::string> stored() {
    return SettingsFile(home_.path().string()).get("IpServer");
  }
  // Host and port answered, as "host|port".
  std::string lookup(const std::string& address, const std::string& alternative) {
    Variant result;
    // EXPECT_TRUE inside a helper marks the test failed but still returns whatever result holds.
    EXPECT_TRUE(BuscaIpServer(TrdmFuncoesGeral::instance(), address, alternative, result));
    return result[0].as_string() + "|" + std::to_string(result[1].as_integer());
  }

  test_support::TemporaryHome home_{"server-address"};
};

// A given address beats the alternative, and an address without a port gets 211. The port is read
// as a number, so 0080 becomes 80. A port that is not a number, is empty, or is too large answers
// 0 and stores nothing.
TEST_F(ServerAddressTest, AGivenAddressIsStoredWithItsPortAndAnswered) {
  struct Case {
    const char* address;
    const char* alternative;
    const char* answer;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"10.0.0.5", "", "10.0.0.5|211", "10.0.0.5:211"},
      {"10.0.0.5:0080", "", "10.0.0.5|80", "10.0.0.5:80"},
      {"", "server:9000", "server|9000", "server:9000"},
      {"first:1", "second:2", "first|1", "first:1"},
      {"10.0.0.7:http", "", "10.0.0.7|0", std::nullopt},  // not a number: nothing stored
      {"10.0.0.7:", "", "10.0.0.7|0", std::nullopt},
      {"10.0.0.7:99999999999", "", "10.0.0.7|0", std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case starts without a settings file, so stored() reflects only that one call.
    std::filesystem::remove(home_.path() / "settings.json");
    EXPECT_EQ(lookup(c.address, c.alternative), c.answer) << c.address;
    EXPECT_EQ(stored(), c.stored) << c.address;
  }
}

// With both addresses empty, the stored IpServer is answered; with none stored, the host is empty
// and the port 0. Other keys are ignored. A stored port that is not a number throws
// ConversionError, unlike a given one, which answers 0.
TEST_F(ServerAddressTest, WithoutAGivenAddressTheStoredOneIsAnswered) {
  EXPECT_EQ(lookup("", ""), "|0");
  put(R"({"IpServer": "backoffice"})");
  EXPECT_EQ(lookup("", ""), "backoffice|211");
  put(R"({"IpServer": "backoffice:8211", "Other": 1})");
  EXPECT_EQ(lookup("", ""), "backoffice|8211");
  put(R"({"IpServer": "backoffice:eighty"})");
  EXPECT_THROW(lookup("", ""), ConversionError);
}

// Storing into a file that is not JSON fails without overwriting it and without changing the
// answer, while reading the stored address from it throws IoError.
TEST_F(ServerAddressTest, ASettingsFileThatIsNotJsonIsNeverOverwritten) {
  put("{\"IpServer\": ");
  EXPECT_EQ(lookup("10.0.0.9", ""), "10.0.0.9|211");  // the store failed; the answer stands
  EXPECT_EQ(on_disk(), "{\"IpServer\": ");
  EXPECT_THROW(lookup("", ""), IoError);
}

// All three names reach the same function. The third argument is the caller's array: elements 0
// and 1 are overwritten and element 2 is kept. When that argument is null, it comes back as a
// two-element array.
TEST_F(ServerAddressTest, AnsweredThroughBothNamesIntoTheCallersArray) {
  for (const char* name : {"BuscaIpServer", "BuscaIPServer", "Srv_Zel90000.BuscaIpServer"}) {
    const api::Json answer =
        api::call(name, api::Json::parse(R"(["host:4000", "", ["old", 0, "kept"]])"));
    EXPECT_EQ(answer["result"], true) << name;
    EXPECT_EQ(answer["args"][2], api::Json::parse(R"(["host", 4000, "kept"])")) << name;
  }
  EXPECT_EQ(api::call("BuscaIPServer", api::Json::parse(R"(["", "", null])"))["args"][2],
            api::Json::parse(R"(["host", 4000])"));
}

}  // namespace
}  // namespace zel
