/*
 * Converts Variant values and gives access to arrays. Each as_* switch turns the stored
 * alternative into the asked type, reads Unassigned and Null as that type's empty value, and
 * refuses arrays with a ConversionError. Arrays sit behind a shared_ptr, so copies share one
 * VariantArray until the non-const as_array copies it on the first write. operator== compares
 * loosely, in the platform's manner: arrays compare element by element, Null equals only Null,
 * Unassigned equals empty text and zero, and text against a number compares as numbers when the
 * text parses.
 */
#include "core/variant.h"

#include <cmath>

#include "core/error.h"
#include "core/formats.h"

namespace zel {

Variant Variant::array(int low, int high) {
  VariantArray a;
  a.low = low;
  // A high below low gives an empty array that keeps its low bound: array(1, 0) has no items, and
  // array(0, 2) has three.
  a.items.resize(high >= low ? static_cast<size_t>(high - low + 1) : 0);
  return Variant(std::move(a));
}

Variant Variant::array_of(std::vector<Variant> items, int low) {
  VariantArray a;
  a.low = low;
  // The first of the given items sits at index low.
  a.items = std::move(items);
  return Variant(std::move(a));
}

const char* Variant::type_name(Type t) {
  switch (t) {
    case Type::Unassigned: return "unassigned";
    case Type::Null: return "null";
    case Type::Text: return "text";
    case Type::Integer: return "integer";
    case Type::Float: return "float";
    case Type::Boolean: return "boolean";
    case Type::DateTime: return "date-time";
    case Type::Array: return "array";
  }
  return "unknown";
}

std::string Variant::describe() const {
  // An array is described only as "array", without its elements.
  if (is_array()) return "array";
  if (is_empty()) return type_name(type());
  return "'" + as_string() + "' (" + type_name(type()) + ")";
}

std::string Variant::as_string() const {
  switch (type()) {
    case Type::Unassigned:
    case Type::Null: return "";
    case Type::Text: return std::get<std::string>(value_);
    case Type::Integer: return std::to_string(std::get<int64_t>(value_));
    case Type::Float: return FloatToStr(std::get<double>(value_));
    // Booleans read as "True" and "False", matching the spellings that as_boolean accepts back.
    case Type::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Type::DateTime: return DateTimeToStr(std::get<DateTime>(value_));
    case Type::Array: break;
  }
  throw ConversionError("Could not convert variant of type (array) into type (text)");
}

double Variant::as_float() const {
  switch (type()) {
    case Type::Unassigned:
    case Type::Null: return 0;
    case Type::Text: return StrToFloat(std::get<std::string>(value_));
    case Type::Integer: return static_cast<double>(std::get<int64_t>(value_));
    case Type::Float: return std::get<double>(value_);
    // True is -1, the same value as_integer gives.
    case Type::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case Type::DateTime: return std::get<DateTime>(value_).value();
    case Type::Array: break;
  }
  throw ConversionError("Could not convert variant of type (array) into type (float)");
}

namespace {

// A double rounded to an integer as the platform rounds; a value beyond the 64-bit range (or not
// a number) has no integer and is a conversion error, never a wrapped or undefined result.
int64_t rounded_to_integer(double value, const char* type_name) {
  // nearbyint uses the current rounding mode, which by default rounds ties to even: 2.5 gives 2
  // and 3.5 gives 4.
  const double whole = std::nearbyint(value);
  // The negated test also rejects NaN, because every comparison with NaN is false. The upper bound
  // is exclusive because 2^63 is a double but not an int64, while -2^63 is both.
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
    throw ConversionError(std::string("Overflow while converting variant of type (") + type_name +
                          ") into type (integer)");
  }
  return static_cast<int64_t>(whole);
}

}  // namespace

int64_t Variant::as_integer() const {
  switch (type()) {
    case Type::Unassigned:
    case Type::Null: return 0;
    case Type::Integer: return std::get<int64_t>(value_);
    case Type::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case Type::Text: {
      const std::string& s = std::get<std::string>(value_);
      int64_t whole = 0;
      // A whole-number text converts directly, keeping digits beyond 2^53 that a pass through a
      // double would lose.
      if (TryStrToInt(s, whole)) return whole;
      // A text holding a fraction converts through the float, rounded as the platform rounds.
      return rounded_to_integer(StrToFloat(s), "string");
    }
    case Type::Float: return rounded_to_integer(std::get<double>(value_), "double");
    case Type::DateTime: return rounded_to_integer(std::get<DateTime>(value_).value(), "date");
    case Type::Array: break;
  }
  throw ConversionError("Could not convert variant of type (array) into type (integer)");
}

bool Variant::as_boolean() const {
  switch (type()) {
    case Type::Unassigned:
    case Type::Null: return false;
    case Type::Boolean: return std::get<bool>(value_);
    case Type::Integer: return std::get<int64_t>(value_) != 0;
    case Type::Float: return std::get<double>(value_) != 0;
    case Type::Text: {
      const std::string& s = std::get<std::string>(value_);
      // "true" or " FALSE " match in any case once trimmed. A numeric text counts as true when it
      // is not zero, so "0" is false and "2.5" is true; any other text is an error.
      std::string up = UpperCase(Trim(s));
      if (up == "TRUE") return true;
      if (up == "FALSE") return false;
      double d = 0;
      if (TryStrToFloat(s, d)) return d != 0;
      throw ConversionError("'" + s + "' is not a valid boolean value");
    }
    case Type::DateTime: return std::get<DateTime>(value_).value() != 0;
    case Type::Array: break;
  }
  throw ConversionError("Could not convert variant of type (array) into type (boolean)");
}

DateTime Variant::as_date_time() const {
  switch (type()) {
    case Type::Unassigned:
    // Unassigned and Null become a DateTime of 0.
    case Type::Null: return DateTime(0);
    case Type::DateTime: return std::get<DateTime>(value_);
    case Type::Integer: return DateTime(static_cast<double>(std::get<int64_t>(value_)));
    case Type::Float: return DateTime(std::get<double>(value_));
    case Type::Text: return StrToDateTime(std::get<std::string>(value_));
    case Type::Boolean:
    case Type::Array: break;
  }
  // Booleans and arrays both reach this error, which names their type.
  throw ConversionError("Could not convert variant of type (" + std::string(type_name(type())) +
                        ") into type (date-time)");
}

const VariantArray& Variant::as_array() const {
  if (!is_array()) {
    throw ConversionError("Variant is not an array: " + describe());
  }
  return *std::get<std::shared_ptr<VariantArray>>(value_);
}

VariantArray& Variant::as_array() {
  if (!is_array()) {
    throw ConversionError("Variant is not an array: " + describe());
  }
  auto& ptr = std::get<std::shared_ptr<VariantArray>>(value_);
  // When another Variant shares the array, it is copied first, so writes through the returned
  // reference never show in the other Variant.
  if (ptr.use_count() > 1) ptr = std::make_shared<VariantArray>(*ptr);
  return *ptr;
}

namespace {
void check_bounds(const VariantArray& a, int index) {
  // The index maps to items[index - low], so the accepted range starts at low.
  if (index < a.low || index > a.high()) {
    throw ConversionError("Variant array index " + std::to_string(index) + " out of bounds " +
                          std::to_string(a.low) + ".." + std::to_string(a.high()));
  }
}
}  // namespace

const Variant& Variant::operator[](int index) const {
  const VariantArray& a = as_array();
  check_bounds(a, index);
  return a.items[static_cast<size_t>(index - a.low)];
}

// Goes through the non-const as_array, so even a read through a non-const Variant detaches a
// shared array.
Variant& Variant::operator[](int index) {
  VariantArray& a = as_array();
  check_bounds(a, index);
  return a.items[static_cast<size_t>(index - a.low)];
}

bool operator==(const Variant& a, const Variant& b) {
  using T = Variant::Type;
  const T ta = a.type(), tb = b.type();
  if (ta == T::Array || tb == T::Array) {
    // An array equals only another array.
    if (ta != tb) return false;
    const VariantArray& x = a.as_array();
    const VariantArray& y = b.as_array();
    // The low bounds must match, and items compare with this same operator, so nested arrays
    // compare recursively.
    return x.low == y.low && x.items == y.items;
  }
  if (ta == T::Null || tb == T::Null) return ta == tb;
  if (ta == T::Unassigned || tb == T::Unassigned) {
    // Unassigned compares like an empty value: equal to "" and to 0.
    if (ta == tb) return true;
    const Variant& other = ta == T::Unassigned ? b : a;
    // Unassigned == "" is true and Unassigned == " " is false. Against a number or a boolean it
    // compares with 0, so it equals 0.0 and false.
    return other.type() == T::Text ? other.as_string().empty() : other.as_float() == 0;
  }
  if (ta == T::Text && tb == T::Text) return a.as_string() == b.as_string();
  if (ta == T::Text || tb == T::Text) {
    // A text against a number compares as numbers when the text is one, else as texts.
    const Variant& text = ta == T::Text ? a : b;
    const Variant& other = ta == T::Text ? b : a;
    double d = 0;
    // Booleans skip the numeric path and compare as texts: Variant("True") == true is true, while
    // Variant("-1") == true compares "-1" with "True" and is false. Variant("1") == 1 compares 1.0
    // with 1.0.
    if (other.type() != T::Boolean && TryStrToFloat(text.as_string(), d)) {
      return d == other.as_float();
    }
    return text.as_string() == other.as_string();
  }
  // Integers, floats, booleans and date-times compare as doubles, so true equals -1.
  return a.as_float() == b.as_float();
}

}  // namespace zel
