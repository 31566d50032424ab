#include "api/batch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "api/json_dataset.h"
#include "api/keyed_closing.h"
#include "closing/closing_keys.h"
#include "closing/closing_params.h"
#include "core/formats.h"
#include "core/text.h"
#include "dataset/json_form.h"

namespace zel::api {

namespace {

using json = Json;

constexpr int kClosingParams = ClosingParams::kCount;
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
    } catch (const AccessError& e) {
      throw AccessError(place + " (" + op->get<std::string>() + "): " + e.what());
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

const char* expected(ClosingParamType type) {
  switch (type) {
    case ClosingParamType::Text:
      return "text";
    case ClosingParamType::PrinterCounter:
      return "a printer counter: a text of digits, or \"ERRO\" or empty when the printer "
             "could not be read";
    case ClosingParamType::DateTime:
      return "date-time text \"YYYY-MM-DDTHH:MM:SS\"";
    case ClosingParamType::Integer:
      return "an integer";
    case ClosingParamType::Number:
      return "a number";
    case ClosingParamType::Boolean:
      return "true or false";
  }
  return "a value";
}

// The JSON of a refused value, cut short: the answer names the value, it does not echo a body.
std::string shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

bool printer_counter(const std::string& text) {
  // "ERRO", empty or blank: the terminal could not read the printer (numbered from the history).
  const std::string trimmed = Trim(text);
  if (trimmed.empty() || trimmed == "ERRO") return true;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One parameter as the closing receives it, refused unless it is of the index's declared type.
// The closing would turn a Boolean or a number into a register's text ("True", "1E300") and
// record the sale under it, or take an array where a text falls back, so a wrong type is refused
// here, before anything is numbered or written.
Variant closing_param(const json& value, int index, const std::string& place) {
  const ClosingParamRule& rule = closing_param_rule(index);
  switch (rule.type) {
    case ClosingParamType::Text:
      if (value.is_string()) return Variant(value.get<std::string>());
      break;
    case ClosingParamType::PrinterCounter:
      if (value.is_string() && printer_counter(value.get<std::string>())) {
        return Variant(value.get<std::string>());
      }
      break;
    case ClosingParamType::DateTime: {
      DateTime dt;
      if (value.is_string() && TryStrToDateTime(value.get<std::string>(), dt)) return Variant(dt);
      // Where the closing takes the moment of the closing for a date of 0, a number is the
      // platform's date (days since 1899-12-30).
      if (rule.fallback == ClosingParamFallback::Now && value.is_number()) {
        return Variant(value.get<double>());
      }
      break;
    }
    case ClosingParamType::Integer: {
      // Whole numbers only, and only those an int holds: the closing takes these as ints.
      int64_t whole = 0;
      bool is_whole = json_int64(value, whole);
      if (!is_whole && value.is_number_float()) {
        const double d = value.get<double>();
        is_whole = std::trunc(d) == d && std::fabs(d) < 9e15;
        if (is_whole) whole = static_cast<int64_t>(d);
      }
      if (is_whole && whole >= INT32_MIN && whole <= INT32_MAX) return Variant(whole);
      break;
    }
    case ClosingParamType::Number:
      if (value.is_number()) return Variant(value.get<double>());
      break;
    case ClosingParamType::Boolean:
      if (value.is_boolean()) return Variant(value.get<bool>());
      break;
  }
  fail(place, std::string("expected ") + expected(rule.type) + ", got " + shown(value));
}

}  // namespace

Variant closing_params_from_json(const json& params, const std::string& place) {
  if (!params.is_array()) fail(place, "expected an array of 51 values");
  if (params.size() != kClosingParams) {
    fail(place, "expected 51 values, got " + std::to_string(params.size()));
  }
  std::vector<Variant> values;
  values.reserve(kClosingParams);
  for (int i = 0; i < kClosingParams; ++i) {
    values.push_back(closing_param(params[static_cast<size_t>(i)], i,
                                   place + "[" + std::to_string(i) + "]"));
  }
  return Variant::array_of(std::move(values));
}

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
  if (params == document.end()) fail("params", "expected an array of 51 values");
  out.params = closing_params_from_json(*params, "params");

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
