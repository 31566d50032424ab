#pragma once

#include <string>

#include "taxes/item_tax_types.h"

namespace zel {

// One item's tax values, recomputed from its sale row, in the order the sale log traces them:
// item value, PIS/COFINS base, reduced base and its ICMS, full ICMS, the electronic documents'
// FCP, relieved and effective ICMS, ISS and presumed credit, the ICMS exclusion and PIS/COFINS.
//
// `document_kind_argument` is the document kind the caller passes for the whole sale (it decides
// the Pernambuco base); the sale row's own `IDTPEMISVEND` decides how every amount is rounded.
// `rules_for_both_taxes` is asked only when the branch allows the ICMS exclusion.
ItemTaxes calculate_item_taxes(const ItemTaxRow& row, const StoreFeeProducts& store,
                               const TaxSettings& settings,
                               const std::string& document_kind_argument,
                               const IcmsExclusionRules& rules_for_both_taxes, const TaxLog& log);

}  // namespace zel
