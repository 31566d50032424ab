/*
 * Binds each statement parameter on the wrapped query. Unless set_quiet is used, it also writes
 * one "label: value" line through log_line to LogGeraVenda. set is set_as with the parameter name
 * as its own label.
 */
#include "sales/parameter_log.h"

#include "module/daily_logs.h"

namespace zel::sales {

const char* const kLogSeparator = "-----------------------------------------------------";

void log_line(const std::string& message) {
  LogGeraVenda(message);
}

void ParameterLog::set(const std::string& name, const Variant& value) {
  set_as(name, value, name);
}

void ParameterLog::set_as(const std::string& name, const Variant& value, const std::string& label) {
  query_.set_param(name, value);
  const std::string text = value.as_string();
  std::string line;
  line.reserve(label.size() + 2 + text.size());
  line += label;
  line += ": ";
  line += text;
  log_line(line);
}

void ParameterLog::set_quiet(const std::string& name, const Variant& value) {
  query_.set_param(name, value);
}

}  // namespace zel::sales
