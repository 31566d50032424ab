#pragma once

#include <string>

#include "taxes/item_tax_types.h"

namespace zel {

// The unit price and quantity as the fiscal documents print them: the unit with 3 decimals and the
// quantity with 4, the last kept digit rounded. The item value must match the document to the
// cent, so it is computed from these printed figures, not from the stored doubles.
double printed_unit(double unit);
double printed_quantity(double quantity);

// The item value: the printed quantity times the printed unit (price plus added components), cut
// to cents, plus the item surcharge less the item discount.
double item_value(const ItemTaxRow& row);

// A Signature price includes the ICMS: the value without it, rounded half-odd to the cent.
double signature_net_value(double gross_value, double icms_rate);

// The PIS/COFINS base. In Pernambuco an NFC-e leaves the item surcharge out of the base, except
// for the store's service-charge and entry-fee products, whose base is the fee itself (their
// surcharge plus added components). Elsewhere the base is the item value.
double pis_cofins_base(const ItemTaxRow& row, const StoreFeeProducts& store,
                       const std::string& document_kind_argument, double item_value);

}  // namespace zel
