#pragma once

#include "taxes/item_tax_types.h"

namespace zel {

// The ICMS figures that only the electronic documents (SAT, NFC-e) carry: the poverty-fund part
// (FCP), the relieved ICMS and the effective ICMS with its reduction. Each is written into
// `taxes`; `taxes.item_value`, `reduced_icms_base` and the reduction must already be set.
void apply_fcp(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log);
void apply_relieved_icms(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log);
void apply_effective_icms(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log);

// The ICMS situation code as the number it is stored as text ("020" is 20). A code that is not a
// number raises ConversionError.
int icms_situation(const ItemTaxRow& row);

}  // namespace zel
