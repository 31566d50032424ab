#include "closing/closing_params.h"

#include "core/error.h"
#include "core/text.h"

namespace zel {
namespace {

enum class Kind { Text, Date, Integer, Number, Boolean };

// Conversion of one index: its kind, and its fallback when the conversion may fail.
struct Rule {
  Kind kind;
  bool has_fallback;
  Variant fallback;
};

Rule rule_for(int index) {
  const Variant empty("");
  if (index == 1 || index == 20) return {Kind::Date, false, {}};
  if (index == 16) return {Kind::Integer, false, {}};
  if (index <= 20) return {Kind::Text, false, {}};
  if (index <= 28) return {Kind::Text, true, empty};
  if (index == 29) return {Kind::Date, true, {}};  // fallback: now, set by the caller
  if (index == 33) return {Kind::Integer, true, Variant(int64_t{0})};
  if (index == 38) return {Kind::Text, true, Variant("N")};
  if (index == 39) return {Kind::Text, true, Variant("E")};
  if (index == 41) return {Kind::Number, true, Variant(0.0)};
  if (index == 43) return {Kind::Boolean, true, Variant(true)};
  if (index == 46) return {Kind::Text, true, Variant("N")};
  if (index == 49) return {Kind::Text, true, Variant("T")};
  return {Kind::Text, true, empty};
}

Variant convert_one(const Variant& v, Kind kind) {
  switch (kind) {
    case Kind::Text: return Variant(v.as_string());
    case Kind::Date: return Variant(v.as_date_time());
    case Kind::Integer: return Variant(v.as_integer());
    case Kind::Number: return Variant(v.as_float());
    case Kind::Boolean: return Variant(v.as_boolean());
  }
  return v;
}

}  // namespace

ClosingParams ClosingParams::convert(const Variant& array, DateTime now) {
  const VariantArray& a = array.as_array();
  ClosingParams p;
  p.values_.resize(kCount);
  bool address_failed = false;  // indices 21 to 28 fall back together
  for (int i = 0; i < kCount; ++i) {
    const Rule rule = rule_for(i);
    try {
      if (i >= static_cast<int>(a.items.size())) {
        throw ConversionError("closing parameter " + std::to_string(i) + " is missing");
      }
      p.values_[static_cast<size_t>(i)] = convert_one(a.items[static_cast<size_t>(i)], rule.kind);
    } catch (const ConversionError&) {
      if (!rule.has_fallback) throw;
      // Guarded conversion: the index takes its fallback.
      p.values_[static_cast<size_t>(i)] = i == 29 ? Variant(now) : rule.fallback;
      if (i >= 21 && i <= 28) address_failed = true;
    }
  }
  if (address_failed) {
    for (int i = 21; i <= 28; ++i) p.values_[static_cast<size_t>(i)] = Variant("");
  }
  // A date of 0 is no date: the sale takes the moment of the closing.
  if (p.values_[29].as_date_time().value() == 0) p.values_[29] = Variant(now);
  // The online NFC-e send flag defaults to "N" also when blank.
  if (EmptyString(p.values_[46].as_string())) p.values_[46] = Variant("N");
  return p;
}

std::vector<Variant> ClosingParams::for_sale_recording() const {
  std::vector<int> order = {0, 1, 29, 2, 3, 4, 9, 6, 7, 12, 11, 13, 14, 15};
  for (int i = 21; i <= 28; ++i) order.push_back(i);
  for (int i : {16, 17, 18, 19, 20, 31, 32, 10}) order.push_back(i);
  for (int i = 34; i <= 42; ++i) order.push_back(i);
  for (int i = 44; i <= 50; ++i) order.push_back(i);
  std::vector<Variant> out;
  out.reserve(order.size());
  for (int i : order) out.push_back(values_[static_cast<size_t>(i)]);
  return out;
}

}  // namespace zel
