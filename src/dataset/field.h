#pragma once

#include <cstdint>
#include <string>

#include "core/date_time.h"
#include "core/variant.h"
#include "dataset/field_def.h"

namespace zel {

class ClientDataSet;

// A column of a client data set seen through its cursor: reads give the current row's value (or
// the pending values while the row is being edited or inserted), writes go to the pending values
// and need Edit, Append or Insert first. Reads convert as the platform does: AsString of a float
// is its FloatToStr text, AsFloat of a text parses it with either decimal mark, AsDateTime of a
// text accepts "dd/mm/yyyy hh:nn:ss", "dd/mm/yyyy" and ISO. A null reads as "" and 0.
//
// A Field belongs to its data set and stays valid until the data set's fields are replaced
// (CreateDataSet, LoadFromFile, SetData, FillFromRows).
class Field {
 public:
  Field(ClientDataSet& owner, int index) : owner_(&owner), index_(index) {}
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const std::string& FieldName() const;
  FieldType DataType() const;
  int Size() const;
  int Index() const { return index_; }

  Variant Value() const;
  bool IsNull() const { return Value().is_empty(); }
  std::string AsString() const { return Value().as_string(); }
  double AsFloat() const { return Value().as_float(); }
  int64_t AsInteger() const { return Value().as_integer(); }
  DateTime AsDateTime() const { return Value().as_date_time(); }
  bool AsBoolean() const { return Value().as_boolean(); }

  // Stores the value converted to the field's type (see coerce_to_field). Throws Error when the
  // data set is not being edited and ConversionError when the value does not convert.
  void set(const Variant& value);
  void Clear() { set(Variant::null()); }

 private:
  ClientDataSet* owner_;
  int index_;
};

}  // namespace zel
