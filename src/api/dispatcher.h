#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

enum class ArgType { Text, Float, Integer, Boolean, DateTime, Variant, DataSet };

struct ParamSpec {
  std::string name;
  ArgType type = ArgType::Variant;
  bool by_ref = false;  // var parameter: its value after the call is part of the answer
};

// Options of the front door that are not arguments of the operation.
struct CallOptions {
  std::string database_url;  // --db; empty: the module's own connection string
};

// What an operation receives: its arguments as variants, in the operation's own order. A data-set
// argument arrives as its data packet (ClientDataSet::SetData reads it back); a by-reference one
// is answered from the packet the operation leaves in its place.
struct CallContext {
  std::vector<Variant> args;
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
  explicit Registrar(OperationSpec operation) { Registry::instance().add(std::move(operation)); }
};

// Hook run before each call, after the arguments converted: the module layer uses it to apply
// CallOptions (the database) and presets (data sets) without the dispatcher knowing the module.
using Preparer = std::function<void(const OperationSpec&, CallContext&)>;
void set_preparer(Preparer preparer);

// Converts between JSON and variants by parameter type. Errors name the place ("args[1]: …").
Variant json_to_variant(const Json& value, ArgType type, const std::string& place);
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
