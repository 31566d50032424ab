#pragma once

#include <string>

#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"
#include "core/variant.h"

namespace zel::sales {

// The next number of a fixed-width sequence of the sale (item, counter, cash movement, coupon);
// readers compare such numbers as texts, so the width never changes.
inline std::string next_sequence(const std::string& sequence, int width) {
  return Ajusta(std::to_string(StrToInt(Trim(sequence)) + 1), width);
}

// A date-time of an input row; a blank value is no date.
inline Variant blank_date_or_null(const Variant& value) {
  if (value.is_empty() || EmptyString(value.as_string())) return Variant::null();
  return Variant(value.as_date_time());
}

}  // namespace zel::sales
