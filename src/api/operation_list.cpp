/*
 * Builds the JSON list of registered operations that front ends read as signatures.
 * operations_json walks the registry's export names and lists each operation once, under its own
 * name. Each entry carries its aliases, its parameters, any alternative parameter lists, its role
 * and the places its branch is read. params_json recurses into element lists, so a variant array's
 * inner values are described too.
 */
#include "api/operation_list.h"

#include <set>

namespace zel::api {

namespace {

// Type names as a front end writes the argument in JSON.
const char* type_name(ArgType type) {
  // Each ArgType is mapped; the final return covers a value outside the enumeration.
  switch (type) {
    case ArgType::Text:
      return "text";
    case ArgType::Float:
      return "number";
    case ArgType::Integer:
      return "integer";
    case ArgType::Boolean:
      return "boolean";
    case ArgType::DateTime:
      return "date-time";
    case ArgType::Variant:
      return "value";
    case ArgType::DataSet:
      return "data set";
    case ArgType::ClosingParams:
      return "closing parameters";
  }
  return "value";
}

Json params_json(const std::vector<ParamSpec>& params) {
  Json out = Json::array();
  for (const ParamSpec& p : params) {
    Json param{{"name", p.name}, {"type", type_name(p.type)}, {"by_ref", p.by_ref}};
    // Nested elements are described recursively; for example, IncluiVendaArq's "values" lists its
    // ten inner parameters.
    if (!p.elements.empty()) param["elements"] = params_json(p.elements);
    out.push_back(param);
  }
  return out;
}

}  // namespace

Json operations_json() {
  const Registry& registry = Registry::instance();
  // Names lists every export name; an operation is listed once, under its own name.
  std::set<const OperationSpec*> listed;
  Json out = Json::array();
  for (const std::string& name : registry.names()) {
    const OperationSpec* op = registry.find(name);
    // Skips names the registry cannot resolve, alias names (op->name differs) and any operation
    // already in `listed`.
    if (op == nullptr || op->name != name || !listed.insert(op).second) continue;
    Json entry{{"name", op->name}, {"aliases", op->aliases}, {"params", params_json(op->params)}};
    if (!op->other_params.empty()) {
      entry["other_params"] = Json::array();
      for (const std::vector<ParamSpec>& other : op->other_params) {
        entry["other_params"].push_back(params_json(other));
      }
    }
    Json branch = Json::array();
    for (const BranchPlace& place : op->access.branch) branch.push_back(place.describe());
    entry["role"] = role_name(op->access.role);
    entry["branch"] = branch;
    out.push_back(entry);
  }
  return out;
}

}  // namespace zel::api
