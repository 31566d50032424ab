#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/date_time.h"

namespace zel {

class Variant;

// A variant array with explicit bounds (the partner reply is 0..9, data packets start at 0).
struct VariantArray {
  int low = 0;
  std::vector<Variant> items;
  // Defined after Variant: clang instantiates vector members eagerly and needs the element
  // type complete.
  int high() const;
};

// The platform's variant value. Unassigned (never set) and Null (a database or data-set null) are
// distinct states; both read as empty text and as 0 where the system reads them that way.
class Variant {
 public:
  enum class Type { Unassigned, Null, Text, Integer, Float, Boolean, DateTime, Array };

  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };

  Variant() = default;
  Variant(std::string text) : value_(std::move(text)) {}
  Variant(const char* text) : value_(std::string(text)) {}
  Variant(std::string_view text) : value_(std::string(text)) {}
  Variant(int v) : value_(static_cast<int64_t>(v)) {}
  Variant(int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(DateTime v) : value_(v) {}
  Variant(VariantArray a) : value_(std::make_shared<VariantArray>(std::move(a))) {}

  static Variant null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
  }
  // An array low..high of unassigned elements.
  static Variant array(int low, int high);
  static Variant array_of(std::vector<Variant> items, int low = 0);

  Type type() const { return static_cast<Type>(value_.index()); }
  bool is_unassigned() const { return type() == Type::Unassigned; }
  bool is_null() const { return type() == Type::Null; }
  // Null or unassigned: no value at all.
  bool is_empty() const { return is_unassigned() || is_null(); }
  bool is_array() const { return type() == Type::Array; }
  bool is_numeric() const { return type() == Type::Integer || type() == Type::Float; }

  // Conversions as the platform does them. Null and unassigned read as "" and 0; a text that is
  // not a number raises ConversionError naming the text.
  std::string as_string() const;
  double as_float() const;
  int64_t as_integer() const;
  bool as_boolean() const;
  DateTime as_date_time() const;

  // Array access; throws ConversionError when the value is not an array or the index is out of
  // its bounds. The mutable access copies a shared array first, so variants keep value semantics.
  const VariantArray& as_array() const;
  VariantArray& as_array();
  const Variant& operator[](int index) const;
  Variant& operator[](int index);

  // A short description for error messages: the value and its type.
  std::string describe() const;
  static const char* type_name(Type t);

  // Equality as the system uses it: texts exactly (case-sensitive); numbers by value whatever
  // their representation; null equals only null.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  std::variant<std::monostate, NullTag, std::string, int64_t, double, bool, DateTime,
               std::shared_ptr<VariantArray>>
      value_;
};

inline int VariantArray::high() const { return low + static_cast<int>(items.size()) - 1; }

}  // namespace zel
