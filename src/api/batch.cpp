#include "api/batch.h"

#include <cmath>
#include <vector>

#include "api/json_dataset.h"
#include "api/keyed_closing.h"
#include "closing/closing_keys.h"
#include "core/formats.h"
#include "dataset/json_form.h"

namespace zel::api {

namespace {

using json = Json;

constexpr int kClosingParams = 51;
constexpr int kRequiredSlots = 7;  // slots 0 to 6 are read without a guard
constexpr int kMinOutput = 4;

}  // namespace

BatchResult run_batch(const json& calls, const CallOptions& options) {
  if (!calls.is_array()) {
    throw RequestError("the calls must be a JSON array of {\"op\", \"args\", \"datasets\"}");
  }
  std::vector<PreparedCall> prepared;
  for (size_t i = 0; i < calls.size(); ++i) {
    const json& c = calls[i];
    const std::string place = "calls[" + std::to_string(i) + "]";
    if (!c.is_object())
      throw RequestError(place + ": expected {\"op\", \"args\"}, got " + c.dump());
    auto op = c.find("op");
    if (op == c.end() || !op->is_string()) throw RequestError(place + ": expected \"op\" text");
    for (const auto& [key, value] : c.items()) {
      if (key != "op" && key != "args" && key != "datasets" && key != "slots") {
        throw RequestError(place + ": unknown key \"" + key + "\"");
      }
    }
    try {
      prepared.push_back(prepare(op->get<std::string>(), c, options));
    } catch (const RequestError& e) {
      throw RequestError(place + " (" + op->get<std::string>() + "): " + e.what());
    }
  }
  BatchResult result;
  for (PreparedCall& call : prepared) {
    try {
      result.answers.push_back(run(call));
    } catch (const std::exception& e) {
      // The call raised: the host would see the exception and stop its sequence here.
      result.answers.push_back(json{{"error", e.what()}});
      result.failed = true;
      break;
    }
  }
  return result;
}

namespace {

[[noreturn]] void fail(const std::string& place, const std::string& what) {
  throw RequestError(place + ": " + what);
}

// The parameter value as the closing receives it. Indices 0 to 20 have no fallback in the
// closing: a value that cannot convert would abort it, so it is refused here instead.
Variant closing_param(const json& value, int index) {
  const std::string place = "params[" + std::to_string(index) + "]";
  const bool date_time = index == 1 || index == 20 || index == 29;
  const bool strict = index <= 20;
  if (value.is_object()) fail(place, "expected a value, got an object");
  if (date_time) {
    DateTime dt;
    if (value.is_string() && TryStrToDateTime(value.get<std::string>(), dt)) return Variant(dt);
    if (value.is_number() && !strict) return Variant(value.get<double>());
    if (strict) fail(place, "expected date-time text \"YYYY-MM-DDTHH:MM:SS\", got " + value.dump());
    return json_to_variant(value, ArgType::Variant, place);
  }
  if (strict && value.is_array()) fail(place, "expected a value, got an array");
  if (index == 16) {
    int64_t whole = 0;
    if (json_int64(value, whole)) return Variant(whole);
    // Whole numbers only, and only those an integer holds exactly.
    if (value.is_number() && std::trunc(value.get<double>()) == value.get<double>() &&
        std::fabs(value.get<double>()) < 9e15) {
      return Variant(static_cast<int64_t>(value.get<double>()));
    }
    if (value.is_string() && TryStrToInt(value.get<std::string>(), whole)) return Variant(whole);
    fail(place, "expected an integer, got " + value.dump());
  }
  return json_to_variant(value, ArgType::Variant, place);
}

}  // namespace

ClosingDocument parse_closing_document(const json& document) {
  if (!document.is_object()) {
    throw RequestError("a closing document is an object {\"datasets\", \"params\", \"output\"}");
  }
  for (const auto& [key, value] : document.items()) {
    if (key != "datasets" && key != "params" && key != "output" && key != "closing_key") {
      fail(key, "unknown key of a closing document");
    }
  }
  ClosingDocument out;
  if (auto key = document.find("closing_key"); key != document.end()) {
    if (!key->is_string()) fail("closing_key", "expected a text");
    out.closing_key = key->get<std::string>();
    check_closing_key(out.closing_key, "closing_key");
    json request = document;
    request.erase("closing_key");
    out.digest = request_digest(answer_text(request));
  }
  auto datasets = document.find("datasets");
  if (datasets == document.end()) fail("datasets", "missing");
  json only_datasets = {{"datasets", *datasets}};
  json_to_closing_datasets(only_datasets, out.datasets);
  for (int slot = 0; slot < kRequiredSlots; ++slot) {
    if (!out.datasets.get(slot)) {
      fail(std::string("datasets.") + ClosingDataSets::kNames[static_cast<size_t>(slot)],
           "missing (the data sets of slots 0 to 6 are required)");
    }
  }

  auto params = document.find("params");
  if (params == document.end() || !params->is_array()) {
    fail("params", "expected an array of 51 values");
  }
  if (params->size() != kClosingParams) {
    fail("params", "expected 51 values, got " + std::to_string(params->size()));
  }
  std::vector<Variant> values;
  for (int i = 0; i < kClosingParams; ++i) values.push_back(closing_param((*params)[i], i));
  out.params = Variant::array_of(std::move(values));

  auto output = document.find("output");
  if (output == document.end() || !output->is_array() || output->size() < kMinOutput) {
    fail("output", "expected an array of at least 4 values");
  }
  out.output = json_to_variant(*output, ArgType::Variant, "output");
  return out;
}

namespace {
ClosingRunner& runner_slot() {
  static ClosingRunner runner;
  return runner;
}
}  // namespace

void set_closing_runner(ClosingRunner runner) {
  runner_slot() = std::move(runner);
}
const ClosingRunner& closing_runner() {
  return runner_slot();
}

}  // namespace zel::api
