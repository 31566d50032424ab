#pragma once

#include <string>
#include <vector>

namespace zel::db {

// A statement written with :NAME parameters, rewritten for an engine's numbered placeholders.
// Every occurrence of a name becomes the same numbered placeholder, so a name used several times
// takes its one value at each place. ':' inside string literals, quoted identifiers, comments,
// dollar-quoted bodies and the PostgreSQL '::' cast is left alone.
struct RewrittenStatement {
  std::string text;                // with ?N (SQLite) or $N (PostgreSQL) placeholders
  std::vector<std::string> names;  // distinct names in order of first appearance; $1 is names[0]
};

enum class PlaceholderStyle { QuestionNumber, DollarNumber };

RewrittenStatement rewrite_named_parameters(const std::string& sql, PlaceholderStyle style);

// The distinct parameter names of a statement in order of first appearance (names are compared
// case-insensitively and answered upper-case, as the system names its parameters).
std::vector<std::string> parameter_names(const std::string& sql);

}  // namespace zel::db
