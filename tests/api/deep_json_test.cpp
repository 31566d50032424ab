// JSON nested deeper than any request of the system needs is refused by every reader, with a clear
// error, before anything walks it: a body of a few hundred kilobytes of brackets must never take a
// process down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "api/dispatcher.h"
#include "core/error.h"
#include "dataset/json_form.h"
#include "dataset/json_reader.h"
#include "module/settings_file.h"
#include "support/temporary_home.h"
#include "support/zel_process.h"
#include "zel/zel.h"

namespace zel {
namespace {

using test_support::run_zel;
using test_support::ZelRun;

constexpr const char* kTooDeep = "nested deeper than 64";

// `levels` arrays, one inside the other, around `inside`.
std::string nested_arrays(int levels, const std::string& inside = "") {
  return std::string(static_cast<size_t>(levels), '[') + inside +
         std::string(static_cast<size_t>(levels), ']');
}

// The same depth as objects and arrays in turn: {"a": [{"a": [ … ]}]}.
std::string nested_objects(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += i % 2 == 0 ? "{\"a\":" : "[";
    close.insert(0, i % 2 == 0 ? "}" : "]");
  }
  return open + "1" + close;
}

std::string what_parse_says(const std::string& text) {
  try {
    parse_json(text);
  } catch (const DataSetJson::parse_error& e) {
    return e.what();
  }
  return "";
}

TEST(JsonDepth, SixtyFourLevelsAreReadAndOneMoreIsRefused) {
  EXPECT_EQ(parse_json(nested_arrays(64, "7")).flatten().begin().value(), 7);
  EXPECT_NO_THROW(parse_json(nested_objects(64)));
  EXPECT_NO_THROW(parse_json_value(nested_objects(64)));
  for (const std::string& text :
       {nested_arrays(65), nested_objects(65), nested_arrays(70000), nested_objects(70000),
        // Deep inside an otherwise plain request.
        "{\"args\": [1, " + nested_arrays(100) + "]}"}) {
    EXPECT_NE(what_parse_says(text).find(kTooDeep), std::string::npos)
        << what_parse_says(text) << " for " << text.substr(0, 40);
    EXPECT_THROW(parse_json_value(text), nlohmann::json::parse_error) << text.substr(0, 40);
  }
}

// The deep text where each door reads a value: in an argument, as a call of a batch, in the
// closing's data sets.
struct DoorCase {
  const char* door;
  std::string args;  // for run_zel
  std::string input;
};

TEST(JsonDepth, EveryCommandAnswersExitTwoAndAClearError) {
  const std::string deep = nested_arrays(70000);
  const DoorCase cases[] = {
      {"call", "call Trunc2 -", "[" + deep + "]"},
      {"call with args", "call Trunc2 -", "{\"args\": [" + deep + "]}"},
      {"batch", "batch -", "[" + deep + "]"},
      {"batch call", "batch -", "[{\"op\": \"Trunc2\", \"args\": [" + deep + "]}]"},
      {"close", "close -", "{\"datasets\": " + deep + "}"},
      {"close output", "close -", "{\"output\": " + deep + "}"},
  };
  for (const DoorCase& c : cases) {
    const ZelRun r = run_zel(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.door << ": " << r.out.substr(0, 200);
    ASSERT_TRUE(r.answer.is_object() && r.answer.contains("error")) << c.door << ": " << r.out;
    EXPECT_NE(r.answer["error"].get<std::string>().find(kTooDeep), std::string::npos)
        << c.door << ": " << r.out;
  }
}

std::string take(char* answer) {
  std::unique_ptr<char, void (*)(char*)> owned(answer, &zel_free);
  return answer ? std::string(answer) : std::string();
}

TEST(JsonDepth, TheCDoorAnswersStatusTwo) {
  const std::string deep = nested_arrays(70000);
  const std::string answers[] = {
      take(zel_call("Trunc2", ("[" + deep + "]").c_str())),
      take(zel_call("Trunc2", ("{\"args\": [1], \"datasets\": " + deep + "}").c_str())),
      take(zel_close(("{\"datasets\": " + deep + "}").c_str())),
      take(zel_close(("{\"output\": " + deep + "}").c_str())),
  };
  for (const std::string& text : answers) {
    const auto answer = nlohmann::json::parse(text);
    EXPECT_EQ(answer["status"], 2) << text;
    EXPECT_NE(answer["error"].get<std::string>().find(kTooDeep), std::string::npos) << text;
  }
}

TEST(JsonDepth, LocalFilesAreRefusedByName) {
  const std::string deep_rows =
      R"({"fields": [{"name": "V", "type": "variant"}], "rows": [[)" + nested_arrays(70000) +
      "]]}";
  try {
    json_text_to_table(deep_rows, "ultTef.cds");
    ADD_FAILURE() << "a data-set file nested 70000 deep was read";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("ultTef.cds"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(kTooDeep), std::string::npos) << e.what();
  }

  test_support::TemporaryHome home("deep-settings");
  std::ofstream(home.path() / "settings.json") << "{\"serve\": " << nested_arrays(70000) << "}";
  try {
    SettingsFile::in_home().read();
    ADD_FAILURE() << "a settings file nested 70000 deep was read";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(kTooDeep), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zel
