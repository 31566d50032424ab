/*
 * Recomputes one sale item's taxes by running each tax step, in a fixed order, over one ItemTaxes
 * value, where later steps read fields set by earlier ones. The sale row's own emission kind
 * chooses truncation, ABNT rounding or no ICMS, PIS and COFINS. The caller's document kind reaches
 * only the PIS/COFINS base.
 */
#include "taxes/item_tax_calculation.h"

#include "taxes/icms.h"
#include "taxes/icms_extras.h"
#include "taxes/iss.h"
#include "taxes/item_value.h"
#include "taxes/pis_cofins.h"
#include "taxes/presumed_credit.h"

namespace zel {

// Empty text counts as the fiscal printer, the same as "E"; any other text, a lowercase "n"
// included, falls to Unknown.
DocumentKind document_kind_of(const std::string& IDTPEMISVEND) {
  if (IDTPEMISVEND.empty() || IDTPEMISVEND == "E") return DocumentKind::FiscalPrinter;
  if (IDTPEMISVEND == "S" || IDTPEMISVEND == "N") return DocumentKind::Electronic;
  return DocumentKind::Unknown;
}

ItemTaxes calculate_item_taxes(const ItemTaxRow& row, const StoreFeeProducts& store,
                               const TaxSettings& settings,
                               const std::string& document_kind_argument,
                               const IcmsExclusionRules& rules_for_both_taxes, const TaxLog& log) {
  ItemTaxes t;
  log("Ajuste Valores da ITVENDAIMPOS: " + row.CDFILIAL + row.CDCAIXA + row.NRSEQVENDA);
  const double red = row.VRPERCREDUCAO;
  const double rate = row.VRPEALPRODIT;
  const DocumentKind kind = document_kind_of(row.IDTPEMISVEND);

  t.item_value = item_value(row);
  t.gross_value = t.item_value;
  // gross_value keeps the printed price and only item_value is replaced for Signature, so the
  // reduced-base step still receives both.
  if (settings.signature()) t.item_value = signature_net_value(t.gross_value, rate);

  t.pis_cofins_base = pis_cofins_base(row, store, document_kind_argument, t.item_value);
  apply_icms_in_base(row, t);

  t.reduced_icms_base = reduced_icms_base(t.item_value, t.gross_value, red, rate, settings);
  t.reduced_base_icms = reduced_base_icms(kind, settings, rate, t.reduced_icms_base, log);
  t.base_reduction_amount = base_reduction_amount(t.item_value, t.reduced_icms_base, red, log);
  t.icms = icms_value(kind, settings, rate, t.item_value, log);

  if (kind == DocumentKind::Electronic) {
    apply_fcp(row, t, log);
    apply_relieved_icms(row, t, log);
    apply_effective_icms(row, t, log);
    apply_iss(row, t, log);
    apply_presumed_credit(row, t, log);
  }

  // Placed after the ICMS steps because icms_due reads their results, and after apply_icms_in_base
  // so those figures keep the ICMS in their base.
  apply_icms_exclusion(row, t, rules_for_both_taxes);
  apply_pis_cofins(row, kind, t);
  return t;
}

}  // namespace zel
