/*
 * Spreads a sale's discount and surcharge over its items. add_items_to_figures fills a SaleFigures
 * with the base of spreadable items, the service base and the complement total, and nets discount
 * against surcharge for a fiscal printer. GroupSubtotals sums item values by rate group. An
 * Apportioner then takes the items one at a time, computing each item's shares from the figures
 * and its group's subtotal, and keeps the last shares and the surcharge given across calls.
 * item_money_columns turns an item and its shares into its money columns.
 */
#include "sales/apportionment.h"

#include "core/error.h"
#include "core/rounding.h"
#include "core/text.h"

namespace zel::sales {

bool SpecialProducts::is_special(const std::string& product) const {
  // An empty product never matches, even when a special code is empty.
  if (product.empty()) return false;
  return product == service_charge || product == service_excess || product == delivery_fee;
}

// Only the gross is truncated, and before the discount and surcharge are applied: 3 × 1.333 =
// 3.999 gives 3.99, then minus 0.50 discount gives 3.49.
double item_value(const ItemAmounts& item) {
  return Trunc2(item.quantity * (item.price + item.complement)) - item.discount + item.surcharge;
}

bool is_spreadable(const ItemAmounts& item, const SpecialProducts& special) {
  if (special.is_special(item.product)) return false;
  // An item whose truncated price less discount comes to exactly one cent gets no share.
  return Trunc2(item.quantity * item.price - item.discount) != 0.01;
}

GroupSubtotals::GroupSubtotals(const std::vector<ItemAmounts>& rows) {
  for (const ItemAmounts& row : rows) {
    const double value = item_value(row);
    by_group_[row.rate_group] += value;
    whole_sale_ += value;
  }
}

double GroupSubtotals::of(const std::string& rate_group) const {
  // An empty group stands for the whole sale. An unknown group answers 0, which next() refuses as
  // a divisor.
  if (EmptyString(rate_group)) return whole_sale_;
  auto it = by_group_.find(rate_group);
  return it == by_group_.end() ? 0 : it->second;
}

// With no service charge, every item counts as a service item and so enters the service base.
std::string effective_service_flag(const std::string& flag, double service_charge) {
  return service_charge > 0 ? flag : "S";
}

void add_items_to_figures(SaleFigures& figures, const std::vector<PrePassRow>& rows,
                          const SpecialProducts& special, bool delivery,
                          bool complement_once_below_one_unit, bool fiscal_printer) {
  for (const PrePassRow& row : rows) {
    const ItemAmounts& item = row.amounts;
    // The tab surcharge already sits on the items of a table or tab; only the rest is spread.
    if (row.tab_surcharge_set && !delivery) figures.sale_surcharge -= Trunc2(item.surcharge);
    if (!is_spreadable(item, special)) continue;
    // Unlike item_value, the gross is not truncated here.
    const double gross =
        item.quantity * (item.price + item.complement) - item.discount + item.surcharge;
    figures.apportionment_base += gross;
    if (effective_service_flag(row.service_flag, figures.service_charge) == "S") {
      figures.service_base += gross;
    }
    // Kept to the cent as it grows: it is written as money (the account's complement rows).
    const double complement = complement_once_below_one_unit && item.quantity < 1
                                  ? Trunc2(item.complement)
                                  : Trunc2(item.complement * item.quantity);
    // When complement_once_below_one_unit is set, a half unit with a 2.00 complement adds 2.00
    // rather than 1.00.
    figures.complement_total = Trunc2(figures.complement_total + complement);
  }
  // The smaller amount is netted out of the larger. For example, a discount of 5.00 and a
  // surcharge of 2.00 become a discount of 3.00 and no surcharge.
  if (fiscal_printer) {
    if (figures.sale_discount >= figures.sale_surcharge) {
      figures.sale_discount -= figures.sale_surcharge;
      figures.sale_surcharge = 0;
    } else {
      figures.sale_surcharge -= figures.sale_discount;
      figures.sale_discount = 0;
    }
  }
}

bool surcharge_left_off_items(int sale_kind) {
  return sale_kind == 16 || sale_kind == 30;
}

ItemMoneyColumns item_money_columns(const ItemAmounts& item, const ItemShares& shares,
                                    int sale_kind, const SpecialProducts& special) {
  ItemMoneyColumns columns;
  columns.unit_price = item.price;
  columns.discount = Trunc2(item.discount) + shares.discount;
  const bool left_off = surcharge_left_off_items(sale_kind);
  // For these sale kinds both surcharge columns are written as zero. The discount columns are
  // still filled.
  columns.surcharge = left_off ? 0 : Trunc2(item.surcharge) + shares.surcharge;
  columns.surcharge_share = left_off ? 0 : shares.surcharge;
  columns.discount_share = Trunc2(shares.discount);
  // A service product's price is moved into the surcharge. This also overrides a surcharge left
  // off for the sale kind.
  if (!item.product.empty() &&
      (item.product == special.service_charge || item.product == special.service_excess)) {
    columns.surcharge = Trunc2(item.price);
    columns.unit_price = 0;
  }
  if (!item.product.empty() && item.product == special.delivery_fee) {
    columns.surcharge = Trunc2(item.quantity * item.price);
    columns.unit_price = 0;
  }
  return columns;
}

Apportioner::Apportioner(const SaleFigures& figures, std::string emission_mode, int sale_kind)
    : figures_(figures), mode_(std::move(emission_mode)), sale_kind_(sale_kind) {}

namespace {

// A base that adds up to nothing would write infinite or undefined shares; the sale ends with a
// message instead, and the caller rolls back.
void require_divisor(double divisor, const char* what) {
  if (divisor == 0) {
    throw Error(std::string("Divisão por zero no rateio do desconto e acréscimo: ") + what +
                " igual a zero");
  }
}

}  // namespace

ItemShares Apportioner::next(const ItemAmounts& item, bool spreadable,
                             const std::string& service_flag, double group_subtotal) {
  const double sale_discount = figures_.sale_discount;
  const double sale_surcharge = figures_.sale_surcharge;
  // With nothing to spread, the previous shares are answered unchanged.
  if (!(sale_discount > 0 || sale_surcharge > 0)) return shares_;
  if (!spreadable) {
    shares_ = {};
    return shares_;
  }
  const double base = figures_.apportionment_base;
  const bool fiscal_printer = mode_ == "E";
  // With no base, the percentages kept from earlier calls are used.
  if (base > 0) {
    if (fiscal_printer) {
      discount_percentage_ = Trunc2(sale_discount / base * 100);
      surcharge_percentage_ = Trunc2(sale_surcharge / base * 100);
    } else {
      discount_percentage_ = sale_discount / base * 100;
      // The surcharge percentage is only recomputed for a service item, and it is taken over the
      // service base.
      if (service_flag == "S") {
        require_divisor(figures_.service_base, "base da taxa de serviço");
        surcharge_percentage_ = sale_surcharge / figures_.service_base * 100;
      }
    }
  }
  // Worked example: a discount of 10.00 over a base of 200.00 gives 5%. A group subtotal of 80.00
  // gives a group discount of 4.00, and an item worth 20.00 takes 20 × 4 / 80 = 1.00.
  const double group_discount = Trunc2(discount_percentage_ * group_subtotal / 100);
  const double group_surcharge = Trunc2(surcharge_percentage_ * group_subtotal / 100);
  if (RoundDec(base, 2) > 0) {
    const double value = item_value(item);
    // A share that would swallow the whole item is taken from the sale discount instead.
    auto keep_item_alive = [&] {
      if (Trunc2(value) - Trunc2(shares_.discount) == 0) {
        shares_.discount = Trunc2(value * sale_discount / base);
      }
    };
    require_divisor(group_subtotal, "subtotal da alíquota");
    if (!fiscal_printer) {
      shares_.discount = RoundDec(value * group_discount / group_subtotal, 2);
      // Once the surcharge given through add_given reaches the group's surcharge, later items take
      // no surcharge share.
      if (service_flag != "S" || surcharge_given_ >= group_surcharge) {
        shares_.surcharge = 0;
      } else {
        shares_.surcharge = RoundDec(group_surcharge * value / group_subtotal, 2);
      }
    } else if (sale_kind_ == 31 || sale_kind_ == 33) {
      shares_.discount = RoundDec(value * group_discount / group_subtotal, 2);
      shares_.surcharge = RoundDec(value * group_surcharge / group_subtotal, 2);
      keep_item_alive();
    } else {
      // Other fiscal-printer sales truncate their shares and keep the item as it is.
      shares_.discount = Trunc2(value * group_discount / group_subtotal);
      shares_.surcharge = Trunc2(value * group_surcharge / group_subtotal);
    }
    // keep_item_alive runs before this check for kinds 31 and 33, and runs again here when the
    // mode is S or N.
    if (mode_ == "S" || mode_ == "N") keep_item_alive();
  }
  return shares_;
}

// These running totals feed the surcharge limit in next(), so call this after each item is
// written.
void Apportioner::add_given(const ItemShares& shares) {
  discount_given_ += shares.discount;
  surcharge_given_ += shares.surcharge;
}

bool LargestItem::offer(const std::string& item_sequence, double item_value_now,
                        const ItemShares& item_shares, const ItemAmounts& item,
                        double item_icms_rate) {
  // The comparison is strict, so on equal values the item offered first is kept.
  if (!(item_value_now > value)) return false;
  sequence = item_sequence;
  value = item_value_now;
  shares = item_shares;
  discount = item.discount;
  surcharge = item.surcharge;
  price = item.price;
  complement = item.complement;
  quantity = item.quantity;
  icms_rate = item_icms_rate;
  return true;
}

}  // namespace zel::sales
