#pragma once

// What must hold in a sales database whatever happened to the processes writing it: each check
// answers the faults it found, one readable line each (empty: none).

#include <string>
#include <vector>

namespace zel::db {
class Connection;
}

namespace zel::test_support {

// The rows one closing of the example order leaves behind.
struct SaleShape {
  long items = 0;
  long tax_rows = 0;
  long movements = 0;
};

// SQLite's own check of the file (PRAGMA integrity_check); nothing on PostgreSQL.
std::vector<std::string> storage_faults(db::Connection& connection);
// The shape of one recorded sale.
SaleShape shape_of_sale(db::Connection& connection, const std::string& sale_number);
// Every sale has the whole shape (its items, their tax rows, its cash movements), its stored
// total equals its items' total to the cent, and no item, tax row or movement names a sale that
// is not there.
std::vector<std::string> sale_faults(db::Connection& connection, const SaleShape& shape);
// The numbering table is never behind the numbers in use: otherwise the next sale or movement
// would take a number again.
std::vector<std::string> numbering_faults(db::Connection& connection);
// Every sale a closing answered is in the database.
std::vector<std::string> missing_sales(db::Connection& connection,
                                       const std::vector<std::string>& answered);
long sale_count(db::Connection& connection);

}  // namespace zel::test_support
