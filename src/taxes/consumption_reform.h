#pragma once

#include "taxes/item_tax_types.h"

namespace zel {

// The ICMS that leaves the IS base: none for the situations where the sale itself carries no ICMS
// of its own (tax charged before, exempt, not taxed, deferred and their Simples Nacional kin),
// otherwise the ICMS due.
double icms_for_is_base(const ItemTaxRow& row, const ItemTaxes& taxes);

// The consumption-tax reform values of an item that has a reform rule: the IS on the item value
// less the taxes already in it, then IBS (state and municipal) and CBS on that base plus the IS.
// Each step's figure goes to the sale log.
ReformTaxes reform_taxes(const ItemTaxRow& row, const ItemTaxes& taxes, const ReformRule& rule,
                         const TaxLog& log);

}  // namespace zel
