// zel close: one closing from a closing document.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "api/batch.h"
#include "cli/command.h"

namespace zel::cli {
namespace {

constexpr const char* kUsage = "zel close [--db URL] CLOSING.json|CLOSING_JSON|-";

// A closing document comes from a file, from standard input ("-") or as the text itself.
std::string read_document_argument(const std::string& arg) {
  if (arg == "-" || arg.empty() || arg.front() == '{' || arg.front() == '[') {
    return read_argument_or_stdin(arg);
  }
  std::ifstream in(arg, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read closing document " + arg);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int close_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  api::CallOptions options;
  options.database_url = take_db_option(args);
  if (args.size() != 1) return bad_request(out, std::string("usage: ") + kUsage);
  api::Json document;
  std::string text;
  try {
    text = read_document_argument(args[0]);
  } catch (const std::exception& e) {
    return bad_request(out, e.what());
  }
  try {
    document = api::Json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return bad_request(out, std::string("malformed JSON closing document: ") + e.what());
  }
  try {
    api::ClosingDocument closing = api::parse_closing_document(document);
    if (!api::closing_runner()) return bad_request(out, "the closing is not available yet");
    out << api::closing_runner()(closing, options).dump() << "\n";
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
