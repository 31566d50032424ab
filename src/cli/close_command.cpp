// zel close: one closing from a closing document.
#include <iostream>

#include <nlohmann/json.hpp>

#include "api/batch.h"
#include "api/keyed_closing.h"
#include "cli/command.h"
#include "dataset/json_reader.h"

namespace zel::cli {
namespace {

// A document with "closing_key" is a keyed closing: sent again with the same key it answers the
// first answer and records nothing; a key already used with another document is refused
// (status 2), as is one whose first attempt is still finishing.
constexpr const char* kUsage = "zel close [--db URL] CLOSING.json|CLOSING_JSON|-";

int close_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  api::CallOptions options;
  options.database_url = take_db_option(args);
  if (args.size() != 1) return bad_request(out, std::string("usage: ") + kUsage);
  api::Json document;
  std::string text;
  try {
    text = read_json_input(args[0], "closing document");
  } catch (const std::exception& e) {
    return bad_request(out, e.what());
  }
  try {
    document = parse_json(text);
  } catch (const nlohmann::json::parse_error& e) {
    return bad_request(out, std::string("malformed JSON closing document: ") + e.what());
  }
  try {
    api::ClosingDocument closing = api::parse_closing_document(document);
    if (!api::closing_runner()) return bad_request(out, "the closing is not available yet");
    out << api::answer_text(api::closing_runner()(closing, options).envelope) << "\n";
    return kExitOk;
  } catch (const api::RequestError& e) {
    return bad_request(out, e.what());
  } catch (const std::exception& e) {
    out << nlohmann::json{{"error", e.what()}}.dump() << "\n";
    return kExitFailed;
  }
}

const CommandRegistrar close_registrar("close", kUsage, &close_command);

}  // namespace
}  // namespace zel::cli
