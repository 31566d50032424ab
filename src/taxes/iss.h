#pragma once

#include "taxes/item_tax_types.h"

namespace zel {

// ISS of a service item (`IDTPIMPOSFIS` "S"). Only the NFC-e carries it: the fiscal printer and
// SAT documents have no ISS field, so there the item keeps no ISS.
void apply_iss(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log);

}  // namespace zel
