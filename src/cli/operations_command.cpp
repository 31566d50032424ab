// zel operations: every operation the doors accept, with its parameters and their types.
#include <iostream>

#include "api/operation_list.h"
#include "cli/command.h"

namespace zel::cli {
namespace {

int operations_command(const std::vector<std::string>& args, std::ostream& out) {
  if (!args.empty()) return bad_request(out, "usage: zel operations");
  out << api::operations_json().dump() << "\n";
  return kExitOk;
}

const CommandRegistrar operations_registrar("operations", "zel operations", &operations_command);

}  // namespace
}  // namespace zel::cli
