#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/access.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/variant.h"
#include "module/module_state.h"

namespace zel {
struct ClosingKey;  // src/closing/closing_keys.h
}

namespace zel::api {

// JSON as the doors read and write it. Objects keep their keys in the order written: a data set
// given as row objects takes its columns in order of first appearance, and answers print
// "result", "args", "messages" in that order. Plain nlohmann::json values convert implicitly.
using Json = nlohmann::ordered_json;

// The one door every front end goes through (command line, C ABI, a network host later): an
// operation is called by name with a JSON request and answers the JSON envelope
//   {"result": …, "args": [arguments after the call], "messages": [{"text": …, "kind": …}]}.

// A request that cannot be made: unknown operation, wrong argument count or type, malformed JSON.
// Front ends answer {"error": …} and exit status 2; nothing has run.
class RequestError : public Error {
 public:
  using Error::Error;
};

// ClosingParams: the closing's 51 parameters, each checked against its declared type.
enum class ArgType { Text, Float, Integer, Boolean, DateTime, Variant, DataSet, ClosingParams };

struct ParamSpec {
  std::string name;
  ArgType type = ArgType::Variant;
  bool by_ref = false;  // var parameter: its value after the call is part of the answer
  // A variant array of exactly these values, each converted by its own type (the sale import's
  // one array carries data sets among its values). Empty: any value of `type`.
  std::vector<ParamSpec> elements = {};
  // A trailing parameter a caller may leave out (only parameters after every required one); the
  // operation then receives it unassigned, which reads as an empty text.
  bool optional = false;
  // An integer parameter's bounds. A number outside them is refused before the call, never cut
  // down to one the operation takes: widths and counts decide what the call allocates.
  int64_t min = INT64_MIN;
  int64_t max = INT64_MAX;
};

// An integer parameter that the operation takes as an int, within [min, max].
inline ParamSpec int_param(std::string name, int64_t min = INT32_MIN, int64_t max = INT32_MAX) {
  return {.name = std::move(name), .type = ArgType::Integer, .min = min, .max = max};
}

// Options of the front door that are not arguments of the operation.
struct CallOptions {
  std::string database_url;  // --db; empty: the module's own connection string
  // Who calls, when the door serves callers with credentials: a call beyond the caller's role or
  // branches is refused with AccessError before anything runs. nullptr: the door's own user.
  const Caller* caller = nullptr;
};

// What an operation receives: its arguments as variants, in the operation's own order. A data-set
// argument arrives as its data packet (ClientDataSet::SetData reads it back); a by-reference one
// is answered from the packet the operation leaves in its place.
struct CallContext {
  std::vector<Variant> args;
  // The parameters the arguments were read by: the operation's own, or another of its argument
  // lists (OperationSpec::other_params).
  const std::vector<ParamSpec>* params = nullptr;
  const Json* request = nullptr;  // the whole request, for presets such as data sets
  CallOptions options;
  // The closing's data sets the request carried ("datasets" by module name or "slots"), already
  // validated; the preparer stores them in the module before the call. Slots not given are null.
  ClosingDataSets datasets;
  bool datasets_given = false;
  // The register's closing key, for the operation that takes one (the closing); null without.
  const ClosingKey* closing_key = nullptr;
};

struct OperationSpec {
  std::string name;                  // the unit-qualified or only name
  std::vector<std::string> aliases;  // further export names
  std::vector<ParamSpec> params;
  std::function<Variant(CallContext&)> invoke;
  // The operation reads the closing's data sets: a request without them is refused before
  // anything runs, never served from the sets an earlier call left in the module.
  bool requires_closing_datasets = false;
  // The operation is the closing: a register may send it with a closing key.
  bool takes_closing_key = false;
  // Further argument lists the operation takes, told apart from `params` and from each other by
  // their length.
  std::vector<std::vector<ParamSpec>> other_params = {};
  // Who may call it: the least role and where its branch is (declared with its registration).
  Access access{};
};

class Registry {
 public:
  static Registry& instance();
  void add(OperationSpec operation);
  const OperationSpec* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::vector<std::unique_ptr<OperationSpec>> specs_;
  std::map<std::string, const OperationSpec*> by_name_;
};

// Registers an operation from the translation unit that implements its door.
struct Registrar {
  // Declares who may call the operation: its least role and where its branch is.
  Registrar(OperationSpec operation, Access access) {
    operation.access = std::move(access);
    Registry::instance().add(std::move(operation));
  }
  // Without a declaration only admins may call it.
  explicit Registrar(OperationSpec operation) { Registry::instance().add(std::move(operation)); }
};

// AccessError unless `caller` has the operation's role.
void check_role(const OperationSpec& operation, const Caller& caller);
// AccessError unless every branch the call acts for (read from its declared places) is one of the
// caller's branches. A caller limited to no branch passes.
void check_branches(const OperationSpec& operation, const CallContext& context,
                    const Caller& caller);

// Hook run before each call, after the arguments converted: the module layer uses it to apply
// CallOptions (the database) and presets (data sets) without the dispatcher knowing the module.
using Preparer = std::function<void(const OperationSpec&, CallContext&)>;
void set_preparer(Preparer preparer);

// Converts between JSON and variants by parameter type. Errors name the place ("args[1]: …").
Variant json_to_variant(const Json& value, ArgType type, const std::string& place);
// The same by a parameter, whose elements (when it lists them) convert each by its own type.
Variant json_to_variant(const Json& value, const ParamSpec& param, const std::string& place);
// What reached the host message sink during a call: [{"text": …, "kind": …}].
Json messages_to_json(const std::vector<HostMessage>& messages);
Json variant_to_json(const Variant& value);

// A call whose request has been checked and converted, ready to run. Front doors that take several
// calls (zel batch) prepare all of them first, so a bad request stops the list before anything ran.
struct PreparedCall {
  const OperationSpec* operation = nullptr;
  CallContext context;
};
// Throws RequestError for a request that cannot be made. `request` must outlive the call.
PreparedCall prepare(const std::string& operation, const Json& request,
                     const CallOptions& options = {});
// Runs a prepared call and answers the envelope; any exception the operation raises propagates.
Json run(PreparedCall& call);

// Runs one call. Throws RequestError for a request that cannot be made; any exception the
// operation itself raises propagates.
Json call(const std::string& operation, const Json& request, const CallOptions& options = {});
// The same from JSON text.
Json call_text(const std::string& operation, const std::string& request_json,
               const CallOptions& options = {});

}  // namespace zel::api
