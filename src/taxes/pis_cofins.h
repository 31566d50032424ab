#pragma once

#include <optional>
#include <string>

#include "taxes/item_tax_types.h"

namespace zel {

// A PIS or COFINS rate as the rates table stores it: a text that may use either decimal mark
// ("1.65" and "1,65" are the same rate). Empty text: the product has no such tax. A text that is
// not a number raises ConversionError.
std::optional<double> pis_cofins_rate(const std::string& text);

// The PIS and COFINS the ICMS carries inside the base (VRIMPICMBPIS, VRIMPICMBCOFINS), computed
// from the base before the ICMS leaves it.
void apply_icms_in_base(const ItemTaxRow& row, ItemTaxes& taxes);

// Takes the ICMS due out of the PIS/COFINS base when the branch allows it and base rules exist for
// both taxes. A rule for only one of them keeps the ICMS in the common base.
void apply_icms_exclusion(const ItemTaxRow& row, ItemTaxes& taxes,
                          const IcmsExclusionRules& rules_for_both_taxes);

// PIS and COFINS of the final base: truncated for the fiscal printer, ABNT-rounded for SAT and
// NFC-e, 0 for an unknown document kind or an empty rate.
void apply_pis_cofins(const ItemTaxRow& row, DocumentKind kind, ItemTaxes& taxes);

}  // namespace zel
