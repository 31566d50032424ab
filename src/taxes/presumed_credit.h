#pragma once

#include "taxes/item_tax_types.h"

namespace zel {

// The presumed ICMS credit of an electronic document: the ICMS due (the reduced-base ICMS when the
// base is reduced) less the presumed-credit rate applied to the item value. `taxes.icms` and
// `reduced_base_icms` must already be set.
void apply_presumed_credit(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log);

}  // namespace zel
