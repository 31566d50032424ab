/*
 * Looks up an operation by name in a registry that Registrar objects fill during static
 * initialisation, converts a JSON request into typed variant arguments, and runs the operation to
 * produce the result/args/messages envelope. prepare makes every check that needs nothing to run:
 * the caller's role, the argument count, the closing data sets, the type of each argument, integer
 * bounds, and finally branches. run applies the preparer hook, invokes the operation while
 * collecting host messages, and converts the arguments back. call and call_text chain the two
 * steps, so a front door can prepare a whole list of calls and refuse it before any of them runs.
 */
#include "api/dispatcher.h"

#include <algorithm>
#include <cmath>

#include "api/batch.h"
#include "api/json_dataset.h"
#include "core/formats.h"
#include "core/messages.h"
#include "dataset/json_form.h"
#include "dataset/json_reader.h"
#include "module/daily_logs.h"

namespace zel::api {

// A function-local static is built on first use, so Registrar objects in other translation units
// can add to it during static initialisation whatever their order.
Registry& Registry::instance() {
  static Registry registry;
  return registry;
}

// Each spec gets its own heap block, so the pointers kept in by_name_ stay valid as specs_ grows.
// A name or alias that is already taken is overwritten, so the later registration wins.
void Registry::add(OperationSpec op) {
  specs_.push_back(std::make_unique<OperationSpec>(std::move(op)));
  const OperationSpec* s = specs_.back().get();
  by_name_[s->name] = s;
  for (const std::string& alias : s->aliases) by_name_[alias] = s;
}

const OperationSpec* Registry::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  for (const auto& [name, op] : by_name_) out.push_back(name);
  return out;
}

namespace {

Preparer& preparer() {
  static Preparer p;
  return p;
}

const char* arg_type_name(ArgType t) {
  switch (t) {
    case ArgType::Text:
      return "text";
    case ArgType::Float:
      return "number";
    case ArgType::Integer:
      return "integer";
    case ArgType::Boolean:
      return "boolean";
    case ArgType::DateTime:
      return "date-time text \"YYYY-MM-DDTHH:MM:SS\"";
    case ArgType::Variant:
      return "value";
    case ArgType::DataSet:
      return "data set";
    case ArgType::ClosingParams:
      return "the closing's 51 parameters";
  }
  return "value";
}

[[noreturn]] void wrong_type(const Json& value, ArgType type, const std::string& place) {
  throw RequestError(place + ": expected " + arg_type_name(type) + ", got " + value.dump());
}

// Free-form values go through the data-set JSON reader, and its format errors are rethrown as
// RequestError so front ends treat them as a bad request.
Variant free_json_to_variant(const Json& value, const std::string& place) {
  try {
    return json_to_value(value, place);
  } catch (const DataSetFormatError& e) {
    throw RequestError(e.what());
  }
}

// An argument as the answer shows it: data sets (also inside an array of values) in the form they
// were given in.
Json argument_to_json(const Variant& value, const ParamSpec& param) {
  if (param.type == ArgType::DataSet) return packet_to_json(value);
  // A data-set argument is answered as its packet's JSON. For a parameter with elements, each
  // array item is converted by its matching element spec, and items beyond the spec's count fall
  // back to plain conversion.
  if (param.elements.empty() || !value.is_array()) return variant_to_json(value);
  const VariantArray& items = value.as_array();
  Json out = Json::array();
  for (size_t i = 0; i < items.items.size(); ++i) {
    out.push_back(i < param.elements.size() ? argument_to_json(items.items[i], param.elements[i])
                                            : variant_to_json(items.items[i]));
  }
  return out;
}

}  // namespace

void set_preparer(Preparer p) {
  preparer() = std::move(p);
}

Variant json_to_variant(const Json& value, const ParamSpec& param, const std::string& place) {
  // A null value skips the element check and is converted by the parameter's own type. Otherwise
  // the array length must equal the element count exactly, so a 3-element spec refuses [1, 2].
  if (param.elements.empty() || value.is_null()) return json_to_variant(value, param.type, place);
  if (!value.is_array() || value.size() != param.elements.size()) {
    throw RequestError(place + ": expected an array of " + std::to_string(param.elements.size()) +
                       " values, got " + value.dump());
  }
  std::vector<Variant> items;
  for (size_t i = 0; i < param.elements.size(); ++i) {
    const ParamSpec& element = param.elements[i];
    items.push_back(json_to_variant(value[i], element,
                                    place + "[" + std::to_string(i) + "] (" + element.name + ")"));
  }
  return Variant::array_of(std::move(items));
}

Variant json_to_variant(const Json& value, ArgType type, const std::string& place) {
  // Null becomes a null variant for every type except DataSet, which handles null itself below,
  // and ClosingParams, whose reader receives the null.
  if (value.is_null() && type != ArgType::DataSet && type != ArgType::ClosingParams) {
    return Variant::null();
  }
  switch (type) {
    case ArgType::Text:
      if (!value.is_string()) wrong_type(value, type, place);
      return Variant(value.get<std::string>());
    case ArgType::Float:
      if (!value.is_number()) wrong_type(value, type, place);
      return Variant(value.get<double>());
    case ArgType::Integer: {
      int64_t whole = 0;
      // An integer may arrive as a JSON integer or as a whole-valued number below 9e15 in
      // magnitude: 42.0 becomes 42, while 42.5 and 1e16 are refused.
      if (json_int64(value, whole)) return Variant(whole);
      if (value.is_number()) {
        const double d = value.get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 9e15) return Variant(static_cast<int64_t>(d));
      }
      // wrong_type never returns, so control cannot fall through into the Boolean case.
      wrong_type(value, type, place);
    }
    case ArgType::Boolean:
      if (!value.is_boolean()) wrong_type(value, type, place);
      return Variant(value.get<bool>());
    case ArgType::DateTime: {
      DateTime dt;
      if (!value.is_string() || !TryStrToDateTime(value.get<std::string>(), dt)) {
        wrong_type(value, type, place);
      }
      return Variant(dt);
    }
    case ArgType::Variant:
      return free_json_to_variant(value, place);
    case ArgType::DataSet:
      if (value.is_null()) return Variant::null();
      return json_to_dataset(value, place)->Data();
    case ArgType::ClosingParams:
      return closing_params_from_json(value, place);
  }
  throw RequestError(place + ": unknown argument type");
}

Json variant_to_json(const Variant& value) { return value_to_json(value); }

PreparedCall prepare(const std::string& operation, const Json& request,
                     const CallOptions& options) {
  const OperationSpec* op = Registry::instance().find(operation);
  if (!op) throw RequestError("unknown operation: " + operation);
  // Before the arguments are even read: a caller without the role learns nothing more.
  if (options.caller) check_role(*op, *options.caller);

  // A bare array is the argument list itself. An object supplies the list under "args", and an
  // object without that key reads as zero arguments.
  const Json* args_json = &request;
  if (request.is_object()) {
    auto it = request.find("args");
    if (it == request.end()) {
      static const Json kNoArgs = Json::array();
      args_json = &kNoArgs;
    } else {
      args_json = &*it;
    }
  }
  if (!args_json->is_array()) {
    throw RequestError("the request must be a JSON array of arguments or an object with \"args\"");
  }
  // The argument list the call's length fits: the operation's own, else one of its further lists.
  const auto required_of = [](const std::vector<ParamSpec>& list) {
    return static_cast<size_t>(
        std::count_if(list.begin(), list.end(), [](const ParamSpec& p) { return !p.optional; }));
  };
  const auto fits = [&](const std::vector<ParamSpec>& list) {
    return args_json->size() >= required_of(list) && args_json->size() <= list.size();
  };
  // params stays on the operation's own list while that list fits; otherwise the first further
  // list that fits is taken, and later lists are not considered. For example, with an own list of
  // 2 to 3 arguments and another of 5, a call with 5 arguments takes the second list.
  const std::vector<ParamSpec>* params = &op->params;
  for (const std::vector<ParamSpec>& other : op->other_params) {
    if (!fits(*params) && fits(other)) params = &other;
  }
  if (!fits(*params)) {
    const auto count_of = [&](const std::vector<ParamSpec>& list) {
      const size_t required = required_of(list);
      return required == list.size()
                 ? std::to_string(required)
                 : std::to_string(required) + " to " + std::to_string(list.size());
    };
    // The message gives the count of every argument list, e.g. "Op takes 2 to 3 or 5 arguments,
    // got 4".
    std::string counts = count_of(op->params);
    for (const std::vector<ParamSpec>& other : op->other_params) counts += " or " + count_of(other);
    throw RequestError(op->name + " takes " + counts + " arguments, got " +
                       std::to_string(args_json->size()));
  }
  PreparedCall prepared;
  prepared.operation = op;
  CallContext& ctx = prepared.context;
  ctx.request = &request;
  ctx.options = options;
  // The data sets first: a closing request without them is refused as such, whatever its
  // arguments hold.
  ctx.datasets_given = json_to_closing_datasets(request, ctx.datasets);
  if (op->requires_closing_datasets && !ctx.datasets_given) {
    throw RequestError(op->name +
                       " reads the closing's data sets: give them as \"datasets\" by name or as "
                       "\"slots\"");
  }
  ctx.params = params;
  for (size_t i = 0; i < params->size(); ++i) {
    const ParamSpec& p = (*params)[i];
    // Missing trailing arguments are filled with unassigned variants, so args always has one entry
    // per parameter and operations can index it by position.
    if (i >= args_json->size()) {
      ctx.args.emplace_back();  // an optional argument left out
      continue;
    }
    const std::string place = "args[" + std::to_string(i) + "] (" + p.name + ")";
    ctx.args.push_back(json_to_variant((*args_json)[i], p, place));
    if (p.type == ArgType::Integer && !ctx.args.back().is_empty()) {
      const int64_t value = ctx.args.back().as_integer();
      if (value < p.min || value > p.max) {
        throw RequestError(place + ": expected an integer from " + std::to_string(p.min) +
                           " to " + std::to_string(p.max) + ", got " + std::to_string(value));
      }
    }
  }
  if (options.caller) check_branches(*op, ctx, *options.caller);
  return prepared;
}

Json run(PreparedCall& call) {
  const OperationSpec* op = call.operation;
  CallContext& ctx = call.context;
  // The preparer runs here rather than in prepare, so a batch that prepared every call applies
  // each call's database and data sets just before that call runs.
  if (preparer()) preparer()(*op, ctx);

  // The sink and the log buffering cover only the invoke. If invoke throws, finish is skipped and
  // the exception propagates.
  CollectingMessageSink sink;
  LogBuffering trace;
  const Variant result = op->invoke(ctx);
  trace.finish();

  Json out;
  out["result"] = variant_to_json(result);
  out["args"] = Json::array();
  // Arguments are answered by the list they were read with, so a call that matched a further
  // argument list is rendered by that list's specs.
  const std::vector<ParamSpec>& params = ctx.params ? *ctx.params : op->params;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    out["args"].push_back(i < params.size() ? argument_to_json(ctx.args[i], params[i])
                                            : variant_to_json(ctx.args[i]));
  }
  out["messages"] = messages_to_json(sink.messages());
  return out;
}

Json messages_to_json(const std::vector<HostMessage>& messages) {
  Json out = Json::array();
  for (const HostMessage& m : messages) {
    Json jm;
    jm["text"] = m.text;
    if (m.modal_dialog) {
      jm["kind"] = "dialog";
    } else {
      jm["kind"] = m.kind;
    }
    out.push_back(jm);
  }
  return out;
}

Json call(const std::string& operation, const Json& request, const CallOptions& options) {
  PreparedCall prepared = prepare(operation, request, options);
  return run(prepared);
}

Json call_text(const std::string& operation, const std::string& request_json,
               const CallOptions& options) {
  Json request;
  try {
    // An empty request text reads as an empty argument list.
    request = parse_json(request_json.empty() ? "[]" : request_json);
  } catch (const Json::parse_error& e) {
    throw RequestError(std::string("malformed JSON request: ") + e.what());
  }
  return call(operation, request, options);
}

}  // namespace zel::api
