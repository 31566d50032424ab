#pragma once

#include <map>
#include <string>
#include <vector>

namespace zel::sales {

// The money figures of one sold item as the front end sends them.
struct ItemAmounts {
  double quantity = 0;     // QTPRODCOMVEN
  double price = 0;        // VRPRECCOMVEN
  double complement = 0;   // VRUNITVENDCL, added to the unit price
  double discount = 0;     // VRDESCCOMVEN
  double surcharge = 0;    // VRACRCOMVEN
  std::string rate_group;  // CDORDALIQIMPR
  std::string product;     // CDPRODUTO
};

// The store's special products; an empty code means the store has none of that kind.
struct SpecialProducts {
  std::string service_charge;  // CDPRODTAXASERV
  std::string service_excess;  // CDPRODTXEXCEDE
  std::string delivery_fee;    // CDPRODTAXAENTR
  bool is_special(const std::string& product) const;
};

// Trunc2(quantity × (price + complement)) − discount + surcharge: what an item is worth after its
// own discount and surcharge, before any share of the tab's discount or surcharge.
double item_value(const ItemAmounts& item);

// Special products and one-cent items never take a share: a one-cent item would otherwise be
// driven to zero or below by the smallest share.
bool is_spreadable(const ItemAmounts& item, const SpecialProducts& special);

// The subtotal of every tax-rate group of the sale, summed once over all rows (special and
// one-cent items included), in the order of the rows. The fiscal printer totals per rate group,
// so each group's shares are computed against its own subtotal.
class GroupSubtotals {
 public:
  explicit GroupSubtotals(const std::vector<ItemAmounts>& rows);
  // A blank code stands for the whole sale.
  double of(const std::string& rate_group) const;

 private:
  std::map<std::string, double> by_group_;
  double whole_sale_ = 0;
};

// Tab-level figures and the sums of the pre-pass over the items.
struct SaleFigures {
  double sale_discount = 0;       // Trunc2(VRDESCOMANDA)
  double service_charge = 0;      // Trunc2(VRTXSERVICO)
  double sale_surcharge = 0;      // service charge + tab surcharge − surcharges already on items
  double apportionment_base = 0;  // over spreadable items, not cut
  double service_base = 0;        // the same over items that pay service charge
  double complement_total = 0;
};

// One row of the pre-pass: the item's figures and the flags that decide its part.
struct PrePassRow {
  ItemAmounts amounts;
  std::string service_flag;        // IDCOBTXSERV ("S" when the column is missing)
  bool tab_surcharge_set = false;  // the row's VRACRCOMANDA is neither empty nor "0"
};

// The service flag an item is treated with: when the sale has no service charge every item counts
// as paying it, so the surcharge is spread over all of them.
std::string effective_service_flag(const std::string& flag, double service_charge);

// Adds the items to the figures (pre-pass) and, for fiscal-printer sales, nets the discount
// against the surcharge, since the printer takes only one of the two per coupon.
void add_items_to_figures(SaleFigures& figures, const std::vector<PrePassRow>& rows,
                          const SpecialProducts& special, bool delivery,
                          bool complement_once_below_one_unit, bool fiscal_printer);

// What one item takes of the tab's discount and surcharge.
struct ItemShares {
  double discount = 0;
  double surcharge = 0;
};

// Spreads the sale discount and surcharge over the items, item by item, in loop order. The
// percentages and shares persist from one item to the next: when a base is 0 the previous item's
// percentages stay, and when the base rounds to 0 the previous item's shares stay.
class Apportioner {
 public:
  Apportioner(const SaleFigures& figures, std::string emission_mode, int sale_kind);

  // The shares of the next item. `service_flag` is the effective one; `group_subtotal` the
  // subtotal of the item's rate group. Raises zel::Error when a divisor is 0 (a group or service
  // base that adds up to nothing), which would otherwise write infinite shares.
  ItemShares next(const ItemAmounts& item, bool spreadable, const std::string& service_flag,
                  double group_subtotal);

  // Running sums of the shares written so far; the caller adds them after the item is stored.
  void add_given(const ItemShares& shares);
  double discount_given() const { return discount_given_; }
  double surcharge_given() const { return surcharge_given_; }
  double discount_percentage() const { return discount_percentage_; }
  double surcharge_percentage() const { return surcharge_percentage_; }

 private:
  SaleFigures figures_;
  std::string mode_;
  int sale_kind_;
  double discount_percentage_ = 0;
  double surcharge_percentage_ = 0;
  ItemShares shares_;
  double discount_given_ = 0;
  double surcharge_given_ = 0;
};

// The item with the largest value so far; the residue correction later recomputes its tax.
struct LargestItem {
  std::string sequence;  // NRSEQUITVEND
  double value = 0;
  ItemShares shares;
  double discount = 0;
  double surcharge = 0;
  double price = 0;
  double complement = 0;
  double quantity = 0;
  double icms_rate = 0;  // VRPEALIMPFIS
  // Takes the item when its value is above the largest so far (the first one wins on ties).
  bool offer(const std::string& sequence, double value, const ItemShares& shares,
             const ItemAmounts& item, double icms_rate);
};

// The sale kinds that carry their service charge in the header and no surcharge on the items.
bool surcharge_left_off_items(int sale_kind);

// The money columns of an ITEMVENDA row.
struct ItemMoneyColumns {
  double unit_price = 0;       // VRUNITVEND
  double discount = 0;         // VRDESITVEND: own discount + share
  double surcharge = 0;        // VRACRITVEND: own surcharge + share
  double surcharge_share = 0;  // VRRATTXSERV
  double discount_share = 0;   // VRRATDESCVEN
};

// The service charge and the delivery fee are billed as products whose whole price is the
// item's surcharge, so the printer shows them as a surcharge and not as goods sold.
ItemMoneyColumns item_money_columns(const ItemAmounts& item, const ItemShares& shares,
                                    int sale_kind, const SpecialProducts& special);

}  // namespace zel::sales
