/*
 * Holds a copied data set as a column list, a name-to-position map matched without regard to case,
 * and the row values. Row is a pointer and an index into it; every read goes from Row through
 * InputRows::value, which finds the column by name and returns a reference into the rows or a
 * shared null value. key_less and key_equal order the values used as index keys.
 */
#include "sales/input_rows.h"

#include "core/error.h"
#include "core/text.h"

namespace zel::sales {

InputRows::InputRows(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    // emplace keeps the first position when two columns share a name in any case.
    index_.emplace(columns_[i], static_cast<int>(i));
  }
}

int InputRows::column_index(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

bool InputRows::has_column(std::string_view name) const {
  return column_index(name) >= 0;
}

const Variant& InputRows::value(size_t row, std::string_view name) const {
  const int column = column_index(name);
  // The column is checked before the row, so an unknown name throws even for a row out of range.
  if (column < 0) throw FieldNotFoundError(std::string(name));
  static const Variant kNull = Variant::null();
  // An out-of-range row (including kNone) or a short row reads as the shared null, not as an
  // error.
  if (row >= rows_.size()) return kNull;
  const std::vector<Variant>& values = rows_[row];
  return static_cast<size_t>(column) < values.size() ? values[static_cast<size_t>(column)] : kNull;
}

const Variant& Row::operator[](std::string_view name) const {
  // A Row with no set has no columns, so every name throws.
  if (rows_ == nullptr) throw FieldNotFoundError(std::string(name));
  return rows_->value(index_, name);
}

Variant Row::guarded(std::string_view name, const Variant& fallback) const {
  // Only the column's presence is checked: an existing column on a kNone row returns null, not the
  // fallback.
  if (!has(name)) return fallback;
  return (*this)[name];
}

std::string Row::guarded_text(std::string_view name, const std::string& fallback) const {
  if (!has(name)) return fallback;
  return text(name);
}

bool key_less(const Variant& a, const Variant& b) {
  // Empty sorts before everything else; two empties are equal.
  if (a.is_empty() || b.is_empty()) return a.is_empty() && !b.is_empty();
  // A number against a text falls through to the text comparison.
  if (a.is_numeric() && b.is_numeric()) return a.as_float() < b.as_float();
  return TextLess{}(a.as_string(), b.as_string());
}

bool key_equal(const Variant& a, const Variant& b) {
  return !key_less(a, b) && !key_less(b, a);
}

}  // namespace zel::sales
