#pragma once

// Who may call what. Every operation declares, beside its registration, the least role that may
// call it and where its branch is; the doors that serve callers with credentials (the network
// host) check both before anything runs. Areas never check: they do what they are asked.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace zel::api {

// Ordered: each role has every right of the roles before it.
enum class Role {
  Register,  // what a register's front end calls: closings, sales, tables and tabs, lookups
  Manager,   // a register's rights, plus reports and read-only views
  Admin,     // everything: reference-data transfer, the deleted-row cache, credentials
};

const char* role_name(Role role);
std::optional<Role> role_from_name(const std::string& name);

// One place an operation's branch (CDFILIAL) is read from.
struct BranchPlace {
  enum class Kind {
    Argument,         // the text argument `parameter`
    Element,          // element `element` of the array argument `parameter`
    Column,           // column CDFILIAL of every row of the data-set argument `parameter`
    ClosingDataSets,  // column CDFILIAL of every row of the closing's data sets the call carries
  };
  Kind kind = Kind::Argument;
  std::string parameter;
  size_t element = 0;

  // How `zel operations` names it: "CDFILIAL", "params[5]", "items.CDFILIAL",
  // "datasets.CDFILIAL".
  std::string describe() const;
};

inline BranchPlace branch_argument(std::string parameter) {
  return {BranchPlace::Kind::Argument, std::move(parameter), 0};
}
inline BranchPlace branch_element(std::string parameter, size_t element) {
  return {BranchPlace::Kind::Element, std::move(parameter), element};
}
inline BranchPlace branch_column(std::string parameter) {
  return {BranchPlace::Kind::Column, std::move(parameter), 0};
}
inline BranchPlace branch_in_closing_datasets() {
  return {BranchPlace::Kind::ClosingDataSets, "", 0};
}

// What an operation declares. An operation with no branch place is open to its role as a whole.
struct Access {
  Role role = Role::Admin;  // an operation registered without a declaration is for admins only
  std::vector<BranchPlace> branch;
  bool declared = false;
};

inline Access access_for(Role role, std::vector<BranchPlace> branch = {}) {
  return Access{role, std::move(branch), true};
}

// Who makes a call: a credential's name, role and branches.
struct Caller {
  std::string name;
  Role role = Role::Register;
  std::vector<std::string> branches;  // empty: every branch
};

// A call beyond the caller's rights: the network host answers 403 and runs nothing.
class AccessError : public Error {
 public:
  using Error::Error;
};

}  // namespace zel::api
