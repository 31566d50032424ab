#pragma once

#include <string>
#include <string_view>

#include "core/variant.h"

namespace zel {

// The column types a client data set holds. Text carries a size in characters (0: unlimited).
enum class FieldType { Text, Float, Integer, Boolean, DateTime, Variant };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  int size = 0;
};

// "text", "float", "integer", "boolean", "datetime", "variant": the names used by data packets,
// the JSON form and error messages.
const char* field_type_name(FieldType type);
// Accepts the names above in any case, plus "string" for text and "date-time"/"date" for
// date-time. False for anything else.
bool parse_field_type(std::string_view name, FieldType& type);

// The value as the column stores it: text cut to the field's size, numbers parsed from text with
// the platform's conversions, date-times parsed from "dd/mm/yyyy hh:nn:ss" or ISO text. Null and
// unassigned store as null. Throws ConversionError when the value does not convert.
Variant coerce_to_field(const FieldDef& field, const Variant& value);

// ASCII and Latin-1 letters folded to upper case, so case-insensitive indexes, locates and filters
// treat "ação" and "AÇÃO" alike.
std::string fold_case(std::string_view text);

}  // namespace zel
