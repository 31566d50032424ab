#pragma once

#include <string>
#include <vector>

#include "core/variant.h"

namespace zel {

// What each of the closing's parameters is declared as.
enum class ClosingParamType {
  Text,
  // A printer counter the terminal reports: a text of digits, or "ERRO", empty or blank when it
  // could not read the printer. Sale recording numbers from the highest one stored, so a counter
  // that is no number would stop the register's automatic numbering.
  PrinterCounter,
  DateTime,
  Integer,  // taken as an int
  Number,
  Boolean,
};

// The value an index takes when its conversion fails. None: the failure aborts the closing.
enum class ClosingParamFallback { None, Empty, No, FiscalPrinter, Total, Zero, True, Now };

struct ClosingParamRule {
  ClosingParamType type;
  ClosingParamFallback fallback;
};

// The declared type and fallback of each of the closing's 51 parameters, by index: the closing
// converts by it, and the doors check each value a front end sends against it before anything
// runs.
const ClosingParamRule& closing_param_rule(int index);

// The closing's 51 parameters, converted once at the start of a closing. Indices whose conversion
// fails take their fallback; the others abort the closing with the conversion's message.
class ClosingParams {
 public:
  static constexpr int kCount = 51;

  // Converts the host's parameter array (any lower bound; elements counted from it). Throws
  // ConversionError for an index without a fallback that does not convert or is missing.
  static ClosingParams convert(const Variant& array, DateTime now);

  const Variant& at(int index) const { return values_[static_cast<size_t>(index)]; }
  std::string text(int index) const { return at(index).as_string(); }

  std::string cash_register() const { return text(0); }      // CDCAIXA
  std::string branch() const { return text(5); }             // CDFILIAL
  std::string tab_number() const { return text(6); }         // NRCOMANDA
  std::string store() const { return text(8); }              // CDLOJA
  std::string table_number() const { return text(9); }       // NRMESA
  std::string order_number() const { return text(10); }      // NRVENDAREST
  std::string origin() const { return text(11); }            // "RES", "CMD", "DLV", "POS"
  DateTime entry_date() const { return at(20).as_date_time(); }  // DTENTRVENDA
  int64_t kind_of_order() const { return at(33).as_integer(); }
  std::string fiscal_mode() const { return text(39); }       // "N", "S" or "E"
  bool clear_seat() const { return at(43).as_boolean(); }

  // The 46 values sale recording takes, in its own order (its 47th is the result variable).
  std::vector<Variant> for_sale_recording() const;

 private:
  std::vector<Variant> values_;
};

}  // namespace zel
