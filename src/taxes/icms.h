#pragma once

#include "taxes/item_tax_types.h"

namespace zel {

// The reduced ICMS base: the item value less the reduction, or 0 without a reduction. A Signature
// price includes the tax, so its reduced base is taken out of the gross value.
double reduced_icms_base(double item_value, double gross_value, double reduction_percent,
                         double icms_rate, const TaxSettings& settings);

// The ICMS on the reduced base, by the sale's document kind: truncated for the fiscal printer,
// ABNT-rounded for SAT and NFC-e (half-odd for Signature), 0 for an unknown kind.
double reduced_base_icms(DocumentKind kind, const TaxSettings& settings, double icms_rate,
                         double reduced_base, const TaxLog& log);

// What the reduction takes off the base (VRBCREDUZICMS).
double base_reduction_amount(double item_value, double reduced_base, double reduction_percent,
                             const TaxLog& log);

// The full ICMS of the item value, by the sale's document kind. With an electronic-invoice
// integration other than Signature (Chile) the price includes the tax and the ICMS is the part of
// it above the net price, not rounded: the integration rounds it on its own document.
double icms_value(DocumentKind kind, const TaxSettings& settings, double icms_rate,
                  double item_value, const TaxLog& log);

}  // namespace zel
