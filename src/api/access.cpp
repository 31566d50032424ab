#include "api/access.h"

#include <algorithm>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "dataset/client_data_set.h"

namespace zel::api {

namespace {

constexpr const char* kBranchColumn = "CDFILIAL";

// The branches a call acts for, as read from one data set: the CDFILIAL of every row that has
// one. The cursor is left where it was: the operation reads the set after the check.
void collect_from(ClientDataSet& data_set, std::vector<Variant>& found) {
  if (!data_set.Active()) return;
  Field* column = data_set.FindField(kBranchColumn);
  if (!column) return;
  const int position = data_set.RecNo();
  for (data_set.First(); !data_set.Eof(); data_set.Next()) found.push_back(column->Value());
  if (position > 0) data_set.SetRecNo(position);
}

void collect_from_packet(const Variant& packet, std::vector<Variant>& found) {
  if (packet.is_empty()) return;
  ClientDataSet data_set;
  data_set.SetData(packet);
  collect_from(data_set, found);
}

void collect_from_closing(const ClosingDataSets& data_sets, std::vector<Variant>& found) {
  for (const auto& slot : data_sets.slots) {
    if (slot) collect_from(*slot, found);
  }
}

// An array element that names a branch; one that is missing names the empty branch.
Variant element_of(const Variant& array, size_t element) {
  if (!array.is_array()) return Variant(std::string());
  const VariantArray& items = array.as_array();
  const int index = static_cast<int>(element);
  if (index < items.low || index > items.high()) return Variant(std::string());
  const Variant& value = array[index];
  return value.is_empty() ? Variant(std::string()) : value;
}

std::string quoted_list(const std::vector<std::string>& branches) {
  std::string out;
  for (const std::string& branch : branches) out += (out.empty() ? "" : ", ") + branch;
  return out;
}

// AccessError naming the first branch outside the caller's. A null value names no branch (a row
// without one); every other value, the empty text too, must be one of the caller's.
void check_found(const std::string& operation, const std::vector<Variant>& found,
                 const Caller& caller) {
  for (const Variant& value : found) {
    if (value.is_empty()) continue;
    const std::string branch = value.as_string();
    if (std::find(caller.branches.begin(), caller.branches.end(), branch) !=
        caller.branches.end()) {
      continue;
    }
    throw AccessError(operation + " for branch \"" + branch + "\" refused: the credential \"" +
                      caller.name + "\" acts only for branch " + quoted_list(caller.branches));
  }
}

const OperationSpec& closing_operation() {
  const OperationSpec* closing = Registry::instance().find("setConcluiFechamento");
  if (!closing) throw Error("the closing is not registered");
  return *closing;
}

}  // namespace

const char* role_name(Role role) {
  switch (role) {
    case Role::Register:
      return "register";
    case Role::Manager:
      return "manager";
    case Role::Admin:
      return "admin";
  }
  return "admin";
}

std::optional<Role> role_from_name(const std::string& name) {
  for (const Role role : {Role::Register, Role::Manager, Role::Admin}) {
    if (name == role_name(role)) return role;
  }
  return std::nullopt;
}

std::string BranchPlace::describe() const {
  switch (kind) {
    case Kind::Argument:
      return parameter;
    case Kind::Element:
      return parameter + "[" + std::to_string(element) + "]";
    case Kind::Column:
      return parameter + "." + kBranchColumn;
    case Kind::ClosingDataSets:
      return std::string("datasets.") + kBranchColumn;
  }
  return parameter;
}

void check_role(const OperationSpec& operation, const Caller& caller) {
  if (caller.role >= operation.access.role) return;
  throw AccessError(operation.name + " needs the role " + role_name(operation.access.role) +
                    ": the credential \"" + caller.name + "\" has the role " +
                    role_name(caller.role));
}

void check_branches(const OperationSpec& operation, const CallContext& context,
                    const Caller& caller) {
  if (caller.branches.empty()) return;
  std::vector<Variant> found;
  // A call in one of the operation's further argument lists holds its branch elsewhere than the
  // declaration says; a credential limited to branches must use the declared form, so the branch
  // is never taken from an argument that does not hold it.
  const bool declared_form = context.args.size() == operation.params.size();
  for (const BranchPlace& place : operation.access.branch) {
    if (place.kind == BranchPlace::Kind::ClosingDataSets) {
      if (context.datasets_given) collect_from_closing(context.datasets, found);
      continue;
    }
    if (!declared_form) {
      throw AccessError(operation.name + " for a credential limited to branches takes its " +
                        std::to_string(operation.params.size()) +
                        " arguments one by one, so that its branch can be checked");
    }
    const auto param = std::find_if(operation.params.begin(), operation.params.end(),
                                    [&](const ParamSpec& p) { return p.name == place.parameter; });
    if (param == operation.params.end()) {
      throw Error(operation.name + " declares its branch in \"" + place.parameter +
                  "\", which it does not take");
    }
    const Variant& value = context.args.at(static_cast<size_t>(param - operation.params.begin()));
    switch (place.kind) {
      case BranchPlace::Kind::Argument:
        // A branch argument left out still names a branch: the empty one.
        found.push_back(value.is_empty() ? Variant(std::string()) : value);
        break;
      case BranchPlace::Kind::Element:
        found.push_back(element_of(value, place.element));
        break;
      case BranchPlace::Kind::Column:
        collect_from_packet(value, found);
        break;
      case BranchPlace::Kind::ClosingDataSets:
        break;
    }
  }
  check_found(operation.name, found, caller);
}

void check_closing_access(const ClosingDocument& document, const Caller& caller) {
  const OperationSpec& closing = closing_operation();
  check_role(closing, caller);
  if (caller.branches.empty()) return;
  std::vector<Variant> found;
  for (const BranchPlace& place : closing.access.branch) {
    if (place.kind == BranchPlace::Kind::ClosingDataSets) {
      collect_from_closing(document.datasets, found);
    } else if (place.kind == BranchPlace::Kind::Element && place.parameter == "params") {
      found.push_back(element_of(document.params, place.element));
    }
  }
  check_found(closing.name, found, caller);
}

}  // namespace zel::api
