#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "core/variant.h"

namespace zel {
class ClientDataSet;
}

namespace zel::sales {

// A read-only copy of one closing input data set, taken when the recorder starts. The recorder
// walks it in the orders the sale needs (by tab, by order item) and filters it by value, without
// moving the caller's cursors. Column names are matched without regard to case, as data-set
// fields are.
class InputRows {
 public:
  InputRows() = default;
  InputRows(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows);
  // A copy of every row of the data set; a missing data set gives no columns and no rows.
  static InputRows of(const ClientDataSet* data_set);

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  bool has_column(std::string_view name) const;
  // The value of a column of a row; a column the set does not have raises FieldNotFoundError,
  // as an unguarded read of a data-set field does.
  const Variant& value(size_t row, std::string_view name) const;

 private:
  int column_index(std::string_view name) const;

  std::vector<std::string> columns_;
  std::unordered_map<std::string, int, TextHash, TextEqual> index_;  // name in any case → position
  std::vector<std::vector<Variant>> rows_;
};

// One row of an InputRows, or no row at all (the current row of an empty data set: every column
// the set has reads as empty).
class Row {
 public:
  Row() = default;
  Row(const InputRows* rows, size_t index) : rows_(rows), index_(index) {}
  static constexpr size_t kNone = static_cast<size_t>(-1);

  bool valid() const { return rows_ != nullptr && index_ != kNone; }
  size_t index() const { return index_; }
  bool has(std::string_view name) const { return rows_ != nullptr && rows_->has_column(name); }

  // Unguarded reads: a missing column raises FieldNotFoundError.
  const Variant& operator[](std::string_view name) const;
  std::string text(std::string_view name) const { return (*this)[name].as_string(); }
  double number(std::string_view name) const { return (*this)[name].as_float(); }
  // Guarded read of an optional column: the fallback when the set does not carry it.
  Variant guarded(std::string_view name, const Variant& fallback = Variant::null()) const;
  std::string guarded_text(std::string_view name, const std::string& fallback = "") const;

 private:
  const InputRows* rows_ = nullptr;
  size_t index_ = kNone;
};

// Sort key comparison of data-set indexes: numbers by value, texts without regard to case.
bool key_less(const Variant& a, const Variant& b);
bool key_equal(const Variant& a, const Variant& b);

}  // namespace zel::sales
