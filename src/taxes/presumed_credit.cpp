/*
 * Fills the presumed-credit field of one electronic item.
 */
#include "taxes/presumed_credit.h"

#include "core/rounding.h"

namespace zel {

void apply_presumed_credit(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log) {
  // Example: ICMS due of 18.00 and a 5% rate on 100.00 give 13.00; a zero rate leaves 0, yet the
  // log line is still written.
  if (row.VRALIQCREDPRES > 0) {
    taxes.presumed_credit = ExactDecimal(taxes.icms_due(row.VRPERCREDUCAO) -
                                         RoundABNT(row.VRALIQCREDPRES / 100 * taxes.item_value, 2));
  }
  log("Ajuste Valores da ITVENDAIMPOS (Crédito Presumido) - NFCe (RoundABNT)");
}

}  // namespace zel
