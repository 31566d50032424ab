/*
 * Maps field types to and from their names, brings values into the form a column stores, and folds
 * case for comparisons. coerce_to_field is where a value takes its column's type; text is cut by
 * character count through cut_to_size, which counts UTF-8 lead bytes. fold_case works on UTF-8
 * bytes in place, touching only ASCII letters and two-byte Latin-1 letters.
 */
#include "dataset/field_def.h"

#include <cmath>

#include "core/error.h"
#include "core/text.h"

namespace zel {

const char* field_type_name(FieldType type) {
  switch (type) {
    case FieldType::Text:
      return "text";
    case FieldType::Float:
      return "float";
    case FieldType::Integer:
      return "integer";
    case FieldType::Boolean:
      return "boolean";
    case FieldType::DateTime:
      return "datetime";
    case FieldType::Variant:
      return "variant";
  }
  // Reached only for a value outside the enumerators.
  return "variant";
}

bool parse_field_type(std::string_view name, FieldType& type) {
  // Surrounding blanks and case are ignored, so " Text " parses; on false the output is left as it
  // was.
  const std::string n = LowerCase(Trim(name));
  if (n == "text" || n == "string") {
    type = FieldType::Text;
  } else if (n == "float") {
    type = FieldType::Float;
  } else if (n == "integer") {
    type = FieldType::Integer;
  } else if (n == "boolean") {
    type = FieldType::Boolean;
  } else if (n == "datetime" || n == "date-time" || n == "date") {
    type = FieldType::DateTime;
  } else if (n == "variant") {
    type = FieldType::Variant;
  } else {
    return false;
  }
  return true;
}

namespace {

// Cuts a UTF-8 text to at most `size` characters without splitting a character.
std::string cut_to_size(std::string text, int size) {
  // A size of 0 or less means no limit.
  if (size <= 0) return text;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character; any other byte starts one. With size 2 and
    // "ação", a and ç count, the next lead byte is met with chars at 2, and the text is cut before
    // it to "aç".
    if ((byte & 0xC0) != 0x80) {
      if (chars == static_cast<size_t>(size)) {
        text.resize(i);
        return text;
      }
      ++chars;
    }
  }
  return text;
}

}  // namespace

Variant coerce_to_field(const FieldDef& field, const Variant& value) {
  // Null and empty values bypass the type, so a null never fails conversion.
  if (value.is_empty()) return Variant::null();
  switch (field.type) {
    case FieldType::Text:
      return Variant(cut_to_size(value.as_string(), field.size));
    case FieldType::Float:
      return Variant(value.as_float());
    case FieldType::Integer:
      return Variant(value.as_integer());
    case FieldType::Boolean:
      return Variant(value.as_boolean());
    case FieldType::DateTime:
      return Variant(value.as_date_time());
    case FieldType::Variant:
      return value;
  }
  return value;
}

std::string fold_case(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    auto& c = reinterpret_cast<unsigned char&>(out[i]);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00E0..U+00FE (à..þ, except ÷) fold onto U+00C0..U+00DE.
      auto& next = reinterpret_cast<unsigned char&>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
        next = static_cast<unsigned char>(next - 0x20);
      // The second byte of the pair is skipped whether folded or not, so it is never read as a
      // lead byte.
      ++i;
    }
  }
  return out;
}

}  // namespace zel
