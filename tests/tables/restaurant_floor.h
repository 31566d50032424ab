#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/variant.h"
#include "dataset/client_data_set.h"
#include "db/connection.h"

namespace zel::tables_test {

// The branch and store every fixture of these tests sits in.
inline const std::string kBranch = "T01";
inline const std::string kStore = "L1";

// A restaurant sale: one visit of a table (or a tab) until it is paid.
struct Visit {
  std::string sale = {};            // NRVENDAREST
  std::string table = {};           // NRMESA, empty for a tab without a table
  int people = 1;              // NRPESMESAVEN
  std::string qr_code_number = {};  // NRVENDARESTAUX
  bool table_closed = false;   // DTHRFECHMESA set
};

struct Tab {
  std::string sale = {};
  std::string tab = {};            // NRCOMANDA
  std::string label = {};          // DSCOMANDA
  std::string primary_label = {};  // DSCOMANDAPRI: the tab this one is grouped under
  double surcharge = 0;       // VRACRCOMANDA
  std::string status = "A";   // IDSTCOMANDA: "X" sold, "P" passed on, anything else open
};

struct Item {
  std::string sale = {};
  std::string tab = {};
  std::string item = {};     // NRPRODCOMVEN
  std::string product = {};  // CDPRODUTO
  // NRLUGARMESA: none is stored as NULL; an empty text is stored as such, as some front ends do.
  std::optional<std::string> seat = {};
  int companions = 0;   // ITCOMANDAEST rows
  int remarks = 0;      // OBSITCOMANDAVEN and OBSITCOMANDAEST rows each
  // Where an item moved in from another tab came from.
  std::string origin_label = {};
  std::string origin_tab = {};
  std::string origin_item = {};
};

// A row of the closing's item data sets (cdsItensVenda, cdsItensCanc).
struct PaidItem {
  std::string sale = {};
  std::string tab = {};
  std::string item = {};
  std::string product = {};
  std::string seat = {};
  std::string nature = {};    // CDNATPRODUTO
  double surcharge = 0;  // VRACRCOMVEN
};

// Builds the restaurant floor of a test in its database and reads it back.
class RestaurantFloor {
 public:
  explicit RestaurantFloor(db::Connection& db) : db_(db) {}

  RestaurantFloor& table(const std::string& NRMESA, const std::string& status = "O");
  // Joins the tables (which must exist) under one junction.
  RestaurantFloor& junction(const std::string& NRJUNMESA, const std::vector<std::string>& tables);
  RestaurantFloor& visit(const Visit& visit);
  RestaurantFloor& tab(const Tab& tab);
  RestaurantFloor& item(const Item& item);
  RestaurantFloor& check_in(const std::string& sale, const std::string& tab);
  // The sale recorded for a visit, with the people count the closing wrote.
  RestaurantFloor& recorded_sale(const std::string& CDCAIXA, const std::string& NRSEQVENDA,
                                 const std::string& sale, const std::string& people);

  using Where = std::vector<std::pair<std::string, Variant>>;
  // Rows of a table of the branch that match every column given.
  long count(const std::string& table, const Where& where = {}) const;
  // One column of the first matching row of the branch; an unassigned variant when none.
  Variant value(const std::string& table, const std::string& column, const Where& where) const;
  std::string table_status(const std::string& NRMESA) const;
  // The item numbers left on a tab, in order.
  std::vector<std::string> items_on(const std::string& sale, const std::string& tab) const;

 private:
  void insert(const std::string& table, const Where& values);
  db::Connection& db_;
};

// The closing's item data set holding these rows.
std::shared_ptr<ClientDataSet> closing_items(const std::vector<PaidItem>& items);

}  // namespace zel::tables_test
