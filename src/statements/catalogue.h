#pragma once

#include <string>
#include <vector>

#include "db/connection.h"

namespace zel::statements {

// The statement catalogue: every statement component of the system by its component name, read
// from the .sql files of this folder (embedded at build time). A file holds entries
//   -- name: adqParaVend
//   SELECT ...;
// and, where the engines differ, variants
//   -- name: adqCalcItemVenda
//   -- dialect: sqlite
//   SELECT ...;
//   -- dialect: postgresql
//   SELECT ...;
// A statement without dialect lines serves both engines. The catalogue is parsed once, at first
// use; a duplicate name or a malformed file fails then, not when the statement first runs.

// The text of a component for an engine; throws zel::Error for an unknown name.
const std::string& statement_text(const std::string& component_name, db::Engine engine);
bool has_statement(const std::string& component_name);
std::vector<std::string> statement_names();

}  // namespace zel::statements
