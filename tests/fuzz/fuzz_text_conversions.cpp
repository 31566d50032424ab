// Number and date-time texts as they arrive from front ends, files and the database: every
// conversion either answers or refuses with a ConversionError, and what one conversion writes
// the matching one reads back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/error.h"
#include "core/formats.h"
#include "db/value_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  double number = 0;
  if (zel::TryStrToFloat(text, number) && std::isfinite(number)) {
    double back = 0;
    if (!zel::TryStrToFloat(zel::FloatToStr(number), back)) std::abort();
    (void)zel::db::float_text(number);
  }
  try {
    (void)zel::StrToFloat(text);
  } catch (const zel::ConversionError&) {
  }
  int64_t integer = 0;
  if (zel::TryStrToInt(text, integer)) {
    int64_t back = 0;
    if (!zel::TryStrToInt(std::to_string(integer), back) || back != integer) std::abort();
  }

  zel::DateTime moment{};
  if (zel::TryStrToDateTime(text, moment)) {
    (void)zel::DateTimeToStr(moment);
    (void)zel::IsoDateTime(moment);
  }
  try {
    (void)zel::StrToDateTime(text);
  } catch (const zel::ConversionError&) {
  }
  if (auto parsed = zel::db::parse_date_time_text(text)) {
    const std::string written = zel::db::date_time_text(*parsed);
    if (!zel::db::parse_date_time_text(written)) std::abort();
  }

  // The text as a format pattern, applied to a value taken from its first bytes.
  double value = 0;
  if (size >= sizeof value) std::memcpy(&value, data, sizeof value);
  (void)zel::FormatFloat(text, value);
  try {
    (void)zel::FormatDateTime(text, zel::DateTime{value});
  } catch (const zel::ConversionError&) {  // a value that is no date
  }
  return 0;
}
