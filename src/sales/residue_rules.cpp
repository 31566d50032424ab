/*
 * Cent-level arithmetic on one ResidueItem, with no database access. The residue correction asks
 * takes_discount_cent for each row, and move_discount_cent checks it again, so an item that
 * refuses leaves the residue unchanged. Every result except the ICMS amount is cut with Trunc2.
 */
#include "sales/residue_rules.h"

#include "core/rounding.h"

namespace zel::sales {

bool takes_discount_cent(const ResidueItem& item, double residue) {
  if (residue > 0) return item.discount > 0;
  if (residue < 0) {
    const double gross =
        Trunc2(item.quantity * (item.unit_price + item.complement) + item.surcharge);
    // Take quantity 1, price 0.02, no complement and no surcharge: a discount of 0.00 passes (0.02
    // > 0.01), but a discount of 0.01 fails (0.02 > 0.02 is false).
    return gross > Trunc2(item.discount + kCent);
  }
  return false;
}

double move_discount_cent(ResidueItem& item, double residue) {
  if (!takes_discount_cent(item, residue)) return residue;
  // With residue 0.03 and discount 1.20, the cent is -0.01, the discount becomes 1.19 and the
  // residue 0.02.
  const double cent = residue > 0 ? -kCent : kCent;
  item.discount = Trunc2(item.discount + cent);
  item.discount_share = Trunc2(item.discount_share + cent);
  return Trunc2(residue + cent);
}

double residue_percentage(double amount, double apportionment_base) {
  if (apportionment_base == 0) return 0;
  return Trunc2(amount / apportionment_base * 100);
}

void absorb_surcharge(ResidueItem& item, double difference) {
  item.discount = Trunc2(item.discount);
  item.discount_share = Trunc2(item.discount_share);
  item.surcharge = Trunc2(item.surcharge - difference);
  item.surcharge_share = Trunc2(item.surcharge_share - difference);
}

double corrected_icms_amount(const ResidueItem& item, double icms_rate, bool tax_included) {
  if (tax_included) {
    const double net = item.quantity * item.unit_price - (item.discount - item.surcharge_share);
    return icms_rate * net / (icms_rate + 100);
  }
  const double net =
      (item.unit_price + item.complement) * item.quantity - item.discount + item.surcharge;
  return net * icms_rate / 100;
}

}  // namespace zel::sales
