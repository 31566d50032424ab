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
  Order& paid_by(const std::string& customer, const std::string& consumer,
                 const std::string& cost_centre = "", const std::string& kind = "D");

  std::shared_ptr<ClientDataSet> items() const;
  std::shared_ptr<ClientDataSet> payments() const;
  SaleRequest& request() { return request_; }
  const SaleRequest& request() const { return request_; }

 private:
  Order(const std::string& front_end, const std::string& tab, const std::string& description);

  std::map<std::string, Variant> tab_values_;
  std::vector<std::map<std::string, Variant>> items_;
  std::vector<std::string> left_out_;
  std::vector<std::vector<Variant>> payments_;
  SaleRequest request_;
  int next_sequence_ = 1;
};

}  // namespace zel::sales::testing
