// zel batch: several calls in one process, as a host makes them across one session.
#include <iostream>

#include <nlohmann/json.hpp>

#include "api/batch.h"
#include "cli/command.h"
#include "dataset/json_reader.h"

namespace zel::cli {
namespace {

constexpr const char* kUsage = "zel batch [--db URL] [CALLS_JSON|FILE|-]";

// The calls come from the one argument left once --db is taken out; with no argument the batch is
// the empty list "[]". An unreadable input or malformed JSON answers exit 2 before any call runs,
// and a RequestError from run_batch does the same.
int batch_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  api::CallOptions options;
  options.database_url = take_db_option(args);
  if (args.size() > 1) return bad_request(out, std::string("usage: ") + kUsage);
  api::Json calls;
  try {
    const std::string text = args.empty() ? "[]" : read_json_input(args[0], "calls");
    calls = parse_json(text);
  } catch (const api::RequestError& e) {
    return bad_request(out, e.what());
  } catch (const nlohmann::json::parse_error& e) {
    return bad_request(out, std::string("malformed JSON calls: ") + e.what());
  }
  try {
    const api::BatchResult result = api::run_batch(calls, options);
    out << result.answers.dump() << "\n";
    // All the answers are printed as one JSON line, and the status is 1 when the result marks any
    // call as failed, or 0 otherwise.
    return result.failed ? kExitFailed : kExitOk;
  } catch (const api::RequestError& e) {
    return bad_request(out, e.what());
  }
}

const CommandRegistrar batch_registrar("batch", kUsage, &batch_command);

}  // namespace
}  // namespace zel::cli
