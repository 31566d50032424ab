#pragma once

#include <functional>
#include <string>

#include "sales/apportionment.h"

namespace zel::sales {

// The product's tax data from adqAliqImpFis; a product without a row has zero rates and empty
// texts.
struct ProductTax {
  double icms_rate = 0;       // VRPEALIMPFIS
  double base_reduction = 0;  // VRPERCREDUCAO
  std::string treatment;      // IDTRATIMPO
  std::string pis_rate;       // VRALIQPIS, as text
  std::string cofins_rate;    // VRALIQCOFINS, as text
};

// Request values that decide the tax formulas.
struct TaxRules {
  std::string tax_regime;     // parameter 12
  int sale_kind = 0;          // parameter 23
  std::string emission_mode;  // parameter 36
  // The electronic invoice of Chile's Signature integration expects the part of the base that
  // stays taxed, not the part taken off.
  bool reduction_as_taxed_part = false;
  // The tax is already inside the price for simple-regime companies and for the sale kinds that
  // carry their service charge in the header.
  bool tax_included() const;
};

// The computed amounts of one ITVENDAIMPOS row.
struct TaxRowValues {
  double icms_amount = 0;           // VRIMPOPRODIT
  double reduction_amount = 0;      // VRBASECALCREDUZ
  double reduction_tax = 0;         // VRIMPOPRODREDUZ
  double icms_base = 0;             // VRBASECALCICMS
  double reduced_base = 0;          // VRBCREDUZICMS
  double reduction_percentage = 0;  // VRPRBCREDUICMS
  double pis_rate = 0;              // VRPERPIS
  double cofins_rate = 0;           // VRPERCOFINS
  double pis_amount = 0;            // VRIMPPIS
  double cofins_amount = 0;         // VRIMPCOFINS
};

// A rate text with a decimal point or a decimal comma; empty is 0. A text that is not a number
// raises ConversionError.
double rate_from_text(const std::string& text);

// The amounts of the item's tax row. `log` receives the lines the formulas trace.
TaxRowValues tax_row_values(const ItemAmounts& item, const ItemShares& shares,
                            const ProductTax& tax, const TaxRules& rules,
                            const std::function<void(const std::string&)>& log);

}  // namespace zel::sales
