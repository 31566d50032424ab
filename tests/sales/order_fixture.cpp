/*
 * Builds the item and payment data sets a test hands to the sale recorder, along with the
 * SaleRequest that goes with them. The constructor fills the tab-wide values, the request fields
 * and one default payment. Builder calls then add items, override columns, replace payments or
 * drop columns, and each returns the Order for chaining. items() and payments() turn the stored
 * maps into ClientDataSets only when called, so every earlier builder call is reflected and a
 * payment without an amount is priced from the current items and tab values.
 */
#include "sales/order_fixture.h"

#include <algorithm>
#include <set>

#include "core/error.h"
#include "core/rounding.h"

namespace zel::sales::testing {

Order::Order(const std::string& front_end, const std::string& tab, const std::string& description) {
  // Tab-wide columns go into every item row through items() unless the item sets its own;
  // NRCOMANDA takes the tab argument, so counter orders carry an empty tab.
  tab_values_ = {
      {"CDFILIAL", "T01"},        {"CDLOJA", "01"},      {"CDOPERADOR", "OPER"},
      {"CDVENDEDOR", "1"},        {"CDSERVFILI", ""},    {"NMCONSVEND", ""},
      {"NRINSCRCONS", ""},        {"DSENDEVENDA", ""},   {"NRORDEMVND", ""},
      {"NRSERIEVND", ""},         {"NRSUBSERIEVND", ""}, {"VRREPIQUEVENDA", 0.0},
      {"NRCOMANDA", tab},         {"NRPESMESAVEN", 1},   {"VRDESCOMANDA", ""},
      {"VRTXSERVICO", ""},        {"VRACRCOMANDA", ""},  {"DTHRABERMESA", DateTime()},
      {"DTHRINIPED", DateTime()}, {"NRLUGARMESA", "1"},
  };
  request_.CDCAIXA = "001";
  request_.DTABERTUR = DateTime::encode(2026, 5, 1, 8, 0, 0);
  request_.DTHRREALCONCONS = DateTime::encode(2026, 5, 1, 8, 0, 0);
  request_.CDEMPRESA = "01";
  request_.reported_coupon = "001234";
  request_.reported_coupon_counter = "000321";
  request_.NRCOMANDA = tab;
  request_.DSCOMANDA = description;
  request_.front_end = front_end;
  request_.NRSERIEIMPVND = "SERIE01";
  request_.sale_kind = 1;
  request_.DTENTRVENDA = DateTime::encode(2026, 5, 1);
  // Only the POS front end gets an empty NRVENDAREST; any other front end gets a fixed number.
  request_.NRVENDAREST = front_end == "POS" ? "" : "0000000001";
  request_.emission_mode = "E";
  request_.approximate_tax_total = 3.21;
  // The order starts with one default payment, and since default_payment_ starts true, the first
  // payment() call replaces it instead of adding to it.
  payments_.push_back(default_payment());
}

// Every payment row starts from this map and payments() takes its column order from it; VRMOVIVEND
// is null so payments() fills in order_amount().
std::map<std::string, Variant> Order::default_payment() const {
  return {{"IDTIPORECE", "1"},
          {"IDTIPOMOVIVE", "D"},
          {"DSMOVIVEND", "Dinheiro"},
          {"VRMOVIVEND", Variant::null()},
          {"CDTIPORECE", "001"},
          {"DTHRINCMOV", "01/05/2026 19:30:00"},
          {"CDCLIENTE", ""},
          {"CDCONSUMIDOR", ""},
          {"CDCCUSCLIE", ""},
          {"CDAGECHEQVEN", ""},
          {"CDBANCHEQVEN", ""},
          {"CDCNTCHEQVEN", ""},
          {"NRCHEQUEVEND", ""},
          {"NRCARTBANCO", ""},
          {"CDNSUHOSTTEF", ""},
          {"CDNSUTEF", ""},
          {"NRCONTROLTEF", ""},
          {"NMBANDTEF", ""},
          {"VRMOVIVEOUT", 0.0},
          {"VRCOTINDOUT", 0.0},
          {"DTDEPCHEQVEN", ""},
          {"QTPARCRECEB", 1},
          {"DSCARTDIGITAL", ""},
          {"DTMOVIMCAIXA", DateTime::encode(2026, 5, 1)}};
}

double Order::order_amount() const {
  // A tab figure that is not a number is bad input under test: the payment leaves it out.
  auto money = [](const Variant& value) {
    try {
      // A missing value or one whose text is empty counts as zero, the same as a value that fails
      // conversion.
      return value.is_empty() || value.as_string().empty() ? 0.0 : value.as_float();
    } catch (const ConversionError&) {
      return 0.0;
    }
  };
  double total = 0;
  for (const auto& row : items_) {
    // Trunc2 covers only quantity times price plus VRUNITVENDCL, so VRDESCCOMVEN and VRACRCOMVEN
    // are applied after it; each item row needs all five columns because map at() throws on a
    // missing key.
    total += Trunc2(row.at("QTPRODCOMVEN").as_float() *
                    (row.at("VRPRECCOMVEN").as_float() + row.at("VRUNITVENDCL").as_float())) -
             row.at("VRDESCCOMVEN").as_float() + row.at("VRACRCOMVEN").as_float();
  }
  // The tab's VRDESCOMANDA is subtracted and VRTXSERVICO and VRACRCOMANDA are added once over the
  // whole order, not per item, before Trunc2 is applied again.
  return Trunc2(total - money(tab_values_.at("VRDESCOMANDA")) +
                money(tab_values_.at("VRTXSERVICO")) + money(tab_values_.at("VRACRCOMANDA")));
}

Order& Order::item(const std::string& product, double quantity, double price,
                   const std::string& rate_group) {
  // The per-order counter starts at 1; the same sequence text goes into both NRSEQ and
  // NRPRODCOMVEN.
  const std::string sequence = Ajusta(std::to_string(next_sequence_++), 3);
  items_.push_back({{"CDPRODUTO", product},
                    {"QTPRODCOMVEN", quantity},
                    {"VRPRECCOMVEN", price},
                    {"VRUNITVENDCL", 0.0},
                    {"VRDESCCOMVEN", 0.0},
                    {"VRACRCOMVEN", 0.0},
                    {"CDORDALIQIMPR", rate_group},
                    {"VRALIQIMPR", 18.0},
                    {"CDVENDEDORITEM", "1"},
                    {"NRSEQ", sequence},
                    {"CDPRODIMPFIS", product},
                    {"CDFAMILISALD", ""},
                    {"CDPRODPROMOCAO", ""},
                    {"CDLOJAIT", "01"},
                    {"NRPRODCOMVEN", sequence}});
  return *this;
}

Order& Order::with(const std::string& column, const Variant& value) {
  // Acts on the most recently added item, so it must follow at least one item() call.
  items_.back()[column] = value;
  return *this;
}

Order& Order::tab(const std::string& column, const Variant& value) {
  // Reaches every item row without its own column of that name, including items added before this
  // call.
  tab_values_[column] = value;
  return *this;
}

Order& Order::without(const std::string& column) {
  // Only recorded here; items() drops the name from both tab and item columns.
  left_out_.push_back(column);
  return *this;
}

Order& Order::paid_by(const std::string& customer, const std::string& consumer,
                      const std::string& cost_centre, const std::string& kind) {
  std::map<std::string, Variant> row = default_payment();
  row["CDCLIENTE"] = customer;
  row["CDCONSUMIDOR"] = consumer;
  row["CDCCUSCLIE"] = cost_centre;
  row["IDTIPOMOVIVE"] = kind;
  // Replaces all payments with this one row and keeps default_payment_ true, so a later payment()
  // call replaces it as well.
  payments_ = {row};
  default_payment_ = true;
  return *this;
}

Order& Order::payment(const std::string& receipt_kind, double amount) {
  // The constructor's or paid_by's row is cleared only on the first call; later calls append one
  // row each.
  if (default_payment_) payments_.clear();
  default_payment_ = false;
  std::map<std::string, Variant> row = default_payment();
  row["IDTIPORECE"] = receipt_kind;
  row["VRMOVIVEND"] = amount;
  payments_.push_back(row);
  return *this;
}

Order& Order::with_payment(const std::string& column, const Variant& value) {
  // Needs a payment row to exist, so after unpaid() a payment() call must come first.
  payments_.back()[column] = value;
  return *this;
}

Order& Order::without_payment(const std::string& column) {
  payment_left_out_.push_back(column);
  return *this;
}

Order& Order::unpaid() {
  // payments() will still have its columns but no rows; with default_payment_ false, a later
  // payment() appends to the empty list.
  payments_.clear();
  default_payment_ = false;
  return *this;
}

std::shared_ptr<ClientDataSet> Order::items() const {
  std::vector<std::string> columns;
  std::set<std::string> seen;
  auto add = [&](const std::string& column) {
    // seen keeps each name once at its first position: tab columns come first in map order, then
    // columns found only on items.
    if (std::find(left_out_.begin(), left_out_.end(), column) != left_out_.end()) return;
    if (seen.insert(column).second) columns.push_back(column);
  };
  for (const auto& [column, value] : tab_values_) add(column);
  for (const auto& row : items_) {
    for (const auto& [column, value] : row) add(column);
  }
  std::vector<std::vector<Variant>> rows;
  for (const auto& row : items_) {
    std::vector<Variant> values;
    for (const std::string& column : columns) {
      auto own = row.find(column);
      if (own != row.end()) {
        values.push_back(own->second);
        continue;
      }
      auto shared = tab_values_.find(column);
      // An item's own value wins over the tab's; a column that appears only on some other item
      // becomes null.
      values.push_back(shared != tab_values_.end() ? shared->second : Variant::null());
    }
    rows.push_back(std::move(values));
  }
  return ClientDataSet::from_rows(columns, rows);
}

std::shared_ptr<ClientDataSet> Order::payments() const {
  std::vector<std::string> columns;
  // Columns follow default_payment()'s key order, then any extra column a row carries, each once
  // and never a left-out name.
  for (const auto& [column, value] : default_payment()) {
    if (std::find(payment_left_out_.begin(), payment_left_out_.end(), column) ==
        payment_left_out_.end()) {
      columns.push_back(column);
    }
  }
  for (const auto& row : payments_) {
    for (const auto& [column, value] : row) {
      if (std::find(columns.begin(), columns.end(), column) == columns.end() &&
          std::find(payment_left_out_.begin(), payment_left_out_.end(), column) ==
              payment_left_out_.end()) {
        columns.push_back(column);
      }
    }
  }
  std::vector<std::vector<Variant>> rows;
  for (const auto& row : payments_) {
    std::vector<Variant> values;
    for (const std::string& column : columns) {
      auto found = row.find(column);
      Variant value = found != row.end() ? found->second : Variant::null();
      // Each payment with an empty amount gets the whole order_amount(), not a share of it.
      if (column == "VRMOVIVEND" && value.is_empty()) value = Variant(order_amount());
      values.push_back(value);
    }
    rows.push_back(std::move(values));
  }
  return ClientDataSet::from_rows(columns, rows);
}

}  // namespace zel::sales::testing
