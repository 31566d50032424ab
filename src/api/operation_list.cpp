#include "api/operation_list.h"

#include <set>

namespace zel::api {

namespace {

// Type names as a front end writes the argument in JSON.
const char* type_name(ArgType type) {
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

}  // namespace

Json operations_json() {
  const Registry& registry = Registry::instance();
  // Names lists every export name; an operation is listed once, under its own name.
  std::set<const OperationSpec*> listed;
  Json out = Json::array();
  for (const std::string& name : registry.names()) {
    const OperationSpec* op = registry.find(name);
    if (op == nullptr || op->name != name || !listed.insert(op).second) continue;
    Json params = Json::array();
    for (const ParamSpec& p : op->params) {
      params.push_back(Json{{"name", p.name}, {"type", type_name(p.type)}, {"by_ref", p.by_ref}});
    }
    out.push_back(Json{{"name", op->name}, {"aliases", op->aliases}, {"params", params}});
  }
  return out;
}

}  // namespace zel::api
