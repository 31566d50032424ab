#pragma once

#include <string>

#include "core/variant.h"
#include "db/query.h"

namespace zel::sales {

// The 53 hyphens that separate the blocks of the sale log.
extern const char* const kLogSeparator;

// Writes a line to today's sale log.
void log_line(const std::string& message);

// Binds the parameters of one statement and traces each one as "NAME: value", the value in the
// platform's text form (floats with the decimal comma, NULL as nothing). The trace of a sale is
// how support reconstructs what was written, so every bound value is logged.
class ParameterLog {
 public:
  explicit ParameterLog(db::Query& query) : query_(query) {}
  // Sets and logs under the parameter's own name.
  void set(const std::string& name, const Variant& value);
  // Sets and logs under another label, for the lines the log has always written that way.
  void set_as(const std::string& name, const Variant& value, const std::string& label);
  // Sets without a line, where the caller writes its own.
  void set_quiet(const std::string& name, const Variant& value);

 private:
  db::Query& query_;
};

}  // namespace zel::sales
