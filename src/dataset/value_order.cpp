/*
 * Orders two stored values by the column's declared type, and within that type by how each value
 * is actually stored.
 */
#include "dataset/value_order.h"

namespace zel {
namespace {

template <typename T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_texts(const Variant& a, const Variant& b, bool case_insensitive) {
  if (case_insensitive) return three_way(fold_case(a.as_string()), fold_case(b.as_string()));
  // Stored text values are texts already; as_string copies, so compare in place when we can.
  if (a.type() == Variant::Type::Text && b.type() == Variant::Type::Text) {
    const int c = a.as_string().compare(b.as_string());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return three_way(a.as_string(), b.as_string());
}

}  // namespace

int compare_field_values(FieldType type, const Variant& a, const Variant& b,
                         bool case_insensitive) {
  const bool a_empty = a.is_empty(), b_empty = b.is_empty();
  // Booleans order false before true, so an empty value sorts first. For example, a empty and b
  // set gives three_way(false, true) = -1. Two empties compare equal.
  if (a_empty || b_empty) return three_way(!a_empty, !b_empty);
  switch (type) {
    case FieldType::Text:
      return compare_texts(a, b, case_insensitive);
    case FieldType::Float:
    case FieldType::Integer:
      // Two stored integers compare exactly; any other mix goes through floats.
      if (a.type() == Variant::Type::Integer && b.type() == Variant::Type::Integer) {
        return three_way(a.as_integer(), b.as_integer());
      }
      return three_way(a.as_float(), b.as_float());
    case FieldType::DateTime:
      return three_way(a.as_date_time(), b.as_date_time());
    case FieldType::Boolean:
      return three_way(a.as_boolean(), b.as_boolean());
    case FieldType::Variant:
      if (a.is_numeric() && b.is_numeric()) return three_way(a.as_float(), b.as_float());
      // Any array sorts after any non-array, and two arrays compare equal: three_way(true, true) =
      // 0.
      if (a.is_array() || b.is_array()) return three_way(a.is_array(), b.is_array());
      return compare_texts(a, b, case_insensitive);
  }
  return 0;
}

}  // namespace zel
