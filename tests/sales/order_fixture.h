#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/variant.h"
#include "dataset/client_data_set.h"
#include "sales/sale_request.h"

namespace zel::sales::testing {

// A closed order as a front end hands it to the sale recorder: item rows that also carry the
// tab's columns, and payment rows. Builders read like the business; every column a test does not
// name gets a plain default.
class Order {
 public:
  // A counter order of branch T01, one payment without a customer.
  static Order counter() { return Order("POS", "", ""); }
  // A table order ("RES") on tab `tab`, described as table terminals describe it.
  static Order table(const std::string& tab = "0001") { return Order("RES", tab, "RES_" + tab); }

  Order& item(const std::string& product, double quantity, double price,
              const std::string& rate_group = "01");
  // Sets a column of the last item.
  Order& with(const std::string& column, const Variant& value);
  // Sets a column of every item (the tab's columns).
  Order& tab(const std::string& column, const Variant& value);
  // Leaves a column out of the items data set.
  Order& without(const std::string& column);
  // Makes the order's only payment one of this customer and consumer; `kind` is IDTIPOMOVIVE.
  Order& paid_by(const std::string& customer, const std::string& consumer,
                 const std::string& cost_centre = "", const std::string& kind = "D");
  // Adds a payment of receipt kind IDTIPORECE and amount; the first call replaces the default
  // payment. Every column a payment carries gets a plain default.
  Order& payment(const std::string& receipt_kind, double amount);
  // Sets a column of the last payment.
  Order& with_payment(const std::string& column, const Variant& value);
  // Leaves a column out of the payments data set.
  Order& without_payment(const std::string& column);
  // Hands over no payment at all.
  Order& unpaid();

  std::shared_ptr<ClientDataSet> items() const;
  std::shared_ptr<ClientDataSet> payments() const;
  SaleRequest& request() { return request_; }
  const SaleRequest& request() const { return request_; }

 private:
  Order(const std::string& front_end, const std::string& tab, const std::string& description);

  std::map<std::string, Variant> tab_values_;
  std::vector<std::map<std::string, Variant>> items_;
  std::vector<std::string> left_out_;
  // The default payment pays the order: items less the tab's discount plus its service charge and
  // surcharge, unless an amount is set.
  double order_amount() const;
  std::map<std::string, Variant> default_payment() const;
  std::vector<std::map<std::string, Variant>> payments_;
  std::vector<std::string> payment_left_out_;
  bool default_payment_ = true;
  SaleRequest request_;
  int next_sequence_ = 1;
};

}  // namespace zel::sales::testing
