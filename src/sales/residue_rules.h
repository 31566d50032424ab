#pragma once

#include <string>

namespace zel::sales {

// The money columns of one ITEMVENDA row that the residue correction reads and rewrites.
struct ResidueItem {
  std::string sequence;        // NRSEQUITVEND
  double quantity = 0;         // QTPRODVEND
  double unit_price = 0;       // VRUNITVEND
  double complement = 0;       // VRUNITVENDCL
  double discount = 0;         // VRDESITVEND: own discount + share of the sale discount
  double surcharge = 0;        // VRACRITVEND: own surcharge + share of the sale surcharge
  double discount_share = 0;   // VRRATDESCVEN
  double surcharge_share = 0;  // VRRATTXSERV
};

// One cent, the unit every residue moves in.
inline constexpr double kCent = 0.01;

// The discount residue is the discount the items carry less the sale discount: positive when the
// items carry too much. An item may give back a cent only while it still has discount; it may take
// one more only when the item stays above zero afterwards (a one-cent item never goes to zero).
bool takes_discount_cent(const ResidueItem& item, double residue);

// Moves one cent of discount onto or off the item, by the residue's sign, when the item takes it;
// answers the residue left (cut to the cent). An item that does not take the cent is unchanged and
// the residue comes back as it was.
double move_discount_cent(ResidueItem& item, double residue);

// Stage 1 checks each tax rate against the percentages of the whole sale; with nothing to spread
// over (a zero base) every rate is expected to carry nothing, instead of a division by zero.
double residue_percentage(double amount, double apportionment_base);

// The surcharge difference taken off one item in one go (the surcharge residue is not spread cent
// by cent: the item that carries most absorbs it all).
void absorb_surcharge(ResidueItem& item, double difference);

// The ICMS amount of an item whose discount or surcharge was corrected, from the item's own rate
// and its corrected row. Tax-included sales take the tax out of the price net of the item's
// discount and surcharge share; the others put it on the item's net value.
double corrected_icms_amount(const ResidueItem& item, double icms_rate, bool tax_included);

}  // namespace zel::sales
