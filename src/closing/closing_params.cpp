/*
 * Turns the host's positional closing-parameter array into typed values, one rule per index in
 * kRules. Each rule gives a type for convert_one and a fallback for fallback_value. convert
 * applies the rules index by index, lets conversion failures take the fallback unless the rule has
 * none, then blanks the address group and fixes the sale date and the NFC-e flag.
 * for_sale_recording reads the converted values back out in the order the sale-recording step
 * takes them.
 */
#include "closing/closing_params.h"

#include "core/error.h"
#include "core/text.h"

namespace zel {
namespace {

using Type = ClosingParamType;
using Fallback = ClosingParamFallback;

// One row per index. Indices 0 to 20 have no fallback; 21 to 28 fall back together (see convert).
constexpr ClosingParamRule kRules[ClosingParams::kCount] = {
    /*  0 CDCAIXA        */ {Type::Text, Fallback::None},
    /*  1 opening date   */ {Type::DateTime, Fallback::None},
    /*  2 CDEMPRESA      */ {Type::Text, Fallback::None},
    /*  3 coupon number  */ {Type::PrinterCounter, Fallback::None},
    /*  4 coupon counter */ {Type::PrinterCounter, Fallback::None},
    /*  5 CDFILIAL       */ {Type::Text, Fallback::None},
    /*  6 NRCOMANDA      */ {Type::Text, Fallback::None},
    /*  7                */ {Type::Text, Fallback::None},
    /*  8 CDLOJA         */ {Type::Text, Fallback::None},
    /*  9 NRMESA         */ {Type::Text, Fallback::None},
    /* 10 NRVENDAREST    */ {Type::Text, Fallback::None},
    /* 11 origin         */ {Type::Text, Fallback::None},
    /* 12                */ {Type::Text, Fallback::None},
    /* 13                */ {Type::Text, Fallback::None},
    /* 14                */ {Type::Text, Fallback::None},
    /* 15                */ {Type::Text, Fallback::None},
    /* 16 sale kind      */ {Type::Integer, Fallback::None},
    /* 17                */ {Type::Text, Fallback::None},
    /* 18                */ {Type::Text, Fallback::None},
    /* 19                */ {Type::Text, Fallback::None},
    /* 20 DTENTRVENDA    */ {Type::DateTime, Fallback::None},
    /* 21                */ {Type::Text, Fallback::Empty},
    /* 22                */ {Type::Text, Fallback::Empty},
    /* 23                */ {Type::Text, Fallback::Empty},
    /* 24                */ {Type::Text, Fallback::Empty},
    /* 25                */ {Type::Text, Fallback::Empty},
    /* 26                */ {Type::Text, Fallback::Empty},
    /* 27                */ {Type::Text, Fallback::Empty},
    /* 28                */ {Type::Text, Fallback::Empty},
    /* 29 sale date      */ {Type::DateTime, Fallback::Now},
    /* 30 redemption     */ {Type::Text, Fallback::Empty},
    /* 31                */ {Type::Text, Fallback::Empty},
    /* 32                */ {Type::Text, Fallback::Empty},
    /* 33 kind of order  */ {Type::Integer, Fallback::Zero},
    /* 34                */ {Type::Text, Fallback::Empty},
    /* 35                */ {Type::Text, Fallback::Empty},
    /* 36                */ {Type::Text, Fallback::Empty},
    /* 37                */ {Type::Text, Fallback::Empty},
    /* 38                */ {Type::Text, Fallback::No},
    /* 39 fiscal mode    */ {Type::Text, Fallback::FiscalPrinter},
    /* 40                */ {Type::Text, Fallback::Empty},
    /* 41                */ {Type::Number, Fallback::Zero},
    /* 42                */ {Type::Text, Fallback::Empty},
    /* 43 clear seat     */ {Type::Boolean, Fallback::True},
    /* 44 loyalty        */ {Type::Text, Fallback::Empty},
    /* 45 loyalty        */ {Type::Text, Fallback::Empty},
    /* 46 NFC-e send     */ {Type::Text, Fallback::No},
    /* 47                */ {Type::Text, Fallback::Empty},
    /* 48                */ {Type::Text, Fallback::Empty},
    /* 49                */ {Type::Text, Fallback::Total},
    /* 50                */ {Type::Text, Fallback::Empty},
};

// None and Empty both give "", though convert rethrows for None before it gets here. Zero follows
// the type: index 41 (Number) gets 0.0 and index 33 (Integer) gets integer 0.
Variant fallback_value(const ClosingParamRule& rule, DateTime now) {
  switch (rule.fallback) {
    case Fallback::None:
    case Fallback::Empty: return Variant("");
    case Fallback::No: return Variant("N");
    case Fallback::FiscalPrinter: return Variant("E");
    case Fallback::Total: return Variant("T");
    case Fallback::Zero: return rule.type == Type::Number ? Variant(0.0) : Variant(int64_t{0});
    case Fallback::True: return Variant(true);
    case Fallback::Now: return Variant(now);
  }
  return Variant("");
}

// Text and PrinterCounter both become strings. A ConversionError from these calls is caught in
// convert.
Variant convert_one(const Variant& v, Type type) {
  switch (type) {
    case Type::Text:
    case Type::PrinterCounter: return Variant(v.as_string());
    case Type::DateTime: return Variant(v.as_date_time());
    case Type::Integer: return Variant(v.as_integer());
    case Type::Number: return Variant(v.as_float());
    case Type::Boolean: return Variant(v.as_boolean());
  }
  return v;
}

}  // namespace

// No bounds check: index must be 0 to kCount − 1.
const ClosingParamRule& closing_param_rule(int index) { return kRules[index]; }

ClosingParams ClosingParams::convert(const Variant& array, DateTime now) {
  const VariantArray& a = array.as_array();
  ClosingParams p;
  p.values_.resize(kCount);
  bool address_failed = false;  // indices 21 to 28 fall back together
  for (int i = 0; i < kCount; ++i) {
    const ClosingParamRule& rule = closing_param_rule(i);
    try {
      // A short array counts as failed conversions. An array of 21 items passes, and indices 21
      // onward take their fallbacks. Any shorter array throws, because index 20 and below have no
      // fallback.
      if (i >= static_cast<int>(a.items.size())) {
        throw ConversionError("closing parameter " + std::to_string(i) + " is missing");
      }
      p.values_[static_cast<size_t>(i)] = convert_one(a.items[static_cast<size_t>(i)], rule.type);
    } catch (const ConversionError&) {
      // Rethrown unchanged, so the caller hears which index had no fallback.
      if (rule.fallback == Fallback::None) throw;
      // Guarded conversion: the index takes its fallback.
      p.values_[static_cast<size_t>(i)] = fallback_value(rule, now);
      if (i >= 21 && i <= 28) address_failed = true;
    }
  }
  // One failure among 21 to 28 blanks all eight. If index 22 fails, index 21's converted text is
  // replaced by "" as well.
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
  // The positions, not the indices, are what the recording step reads: 46 values, with 29 third
  // after 1. Indices 5, 8, 30, 33 and 43 are left out.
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
