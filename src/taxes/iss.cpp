/*
 * Fills in the ISS rate and amount of a service item on an emission of type "N", ABNT-rounded on
 * the item value.
 */
#include "taxes/iss.h"

#include "core/rounding.h"

namespace zel {

void apply_iss(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log) {
  if (row.IDTPIMPOSFIS != "S" || row.IDTPEMISVEND != "N") return;
  if (row.VRALIQISS > 0) {
    taxes.iss_rate = row.VRALIQISS;
    taxes.iss = RoundABNT(row.VRALIQISS / 100 * taxes.item_value, 2);
  }
  log("Ajuste Valores da ITVENDAIMPOS (ISSQN) - NFCe (RoundABNT)");
}

}  // namespace zel
