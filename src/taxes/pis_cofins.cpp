/*
 * Computes an item's PIS and COFINS, and the parts of them the ICMS carries, from the rate texts
 * and the base held in ItemTaxes.
 */
#include "taxes/pis_cofins.h"

#include "core/formats.h"
#include "core/rounding.h"

namespace zel {

std::optional<double> pis_cofins_rate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return StrToFloat(text);  // either decimal mark reads as the decimal mark
}

void apply_icms_in_base(const ItemTaxRow& row, ItemTaxes& taxes) {
  if (const auto pis = pis_cofins_rate(row.VRALIQPIS)) {
    // Example: a rate of 1.65 on a base of 100.00 gives 1.65; an empty rate leaves the field at 0.
    taxes.icms_in_base_pis = RoundABNT(*pis / 100 * taxes.pis_cofins_base, 2);
  }
  if (const auto cofins = pis_cofins_rate(row.VRALIQCOFINS)) {
    taxes.icms_in_base_cofins = RoundABNT(*cofins / 100 * taxes.pis_cofins_base, 2);
  }
}

void apply_icms_exclusion(const ItemTaxRow& row, ItemTaxes& taxes,
                          const IcmsExclusionRules& rules_for_both_taxes) {
  // Returning here skips the rules callback, so its database round trips happen only for items
  // that allow the exclusion.
  if (row.IDCOMPPISCOFINS != "S") return;
  if (rules_for_both_taxes()) {
    taxes.pis_cofins_base = ExactDecimal(taxes.pis_cofins_base - taxes.icms_due(row.VRPERCREDUCAO));
  }
}

namespace {

double tax_of(DocumentKind kind, double rate, double base) {
  switch (kind) {
    case DocumentKind::FiscalPrinter:
      // Example: 7.68% of 10.00 is 0.768, truncated to 0.76 here but rounded to 0.77 on the
      // electronic branch.
      return Trunc2(rate / 100 * base);
    case DocumentKind::Electronic:
      return RoundABNT(rate / 100 * base, 2);
    case DocumentKind::Unknown:
      break;
  }
  return 0;
}

}  // namespace

void apply_pis_cofins(const ItemTaxRow& row, DocumentKind kind, ItemTaxes& taxes) {
  if (const auto pis = pis_cofins_rate(row.VRALIQPIS)) {
    taxes.pis = tax_of(kind, *pis, taxes.pis_cofins_base);
  }
  if (const auto cofins = pis_cofins_rate(row.VRALIQCOFINS)) {
    taxes.cofins = tax_of(kind, *cofins, taxes.pis_cofins_base);
  }
}

}  // namespace zel
