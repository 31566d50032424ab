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
  log_line(label + ": " + value.as_string());
}

void ParameterLog::set_quiet(const std::string& name, const Variant& value) {
  query_.set_param(name, value);
}

}  // namespace zel::sales
