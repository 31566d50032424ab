#pragma once

#include <string>
#include <string_view>
#include <utility>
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

// Parses catalogue files the way the embedded ones are parsed and answers the names they hold;
// throws zel::Error for a malformed file or a name given twice (checks of new files, tests).
std::vector<std::string> parse_statement_files(
    const std::vector<std::pair<std::string_view, std::string_view>>& files);

}  // namespace zel::statements
