/*
 * Checks what must hold in a sales database after crashes or concurrent writers, each function
 * running its own queries on the connection it is given and returning one message per fault.
 * shape_of_sale takes the row counts of one known whole sale; sale_faults then holds every sale in
 * VENDA to that shape, to its items' total and to no orphan rows. numbering_faults holds
 * ZELPROXCODIGO against the highest numbers in use, missing_sales holds answered sale numbers
 * against VENDA, and storage_faults runs SQLite's file check.
 */
#include "reliability/sale_invariants.h"

#include <cmath>
#include <map>
#include <set>

#include "core/rounding.h"
#include "db/connection.h"

namespace zel::test_support {
namespace {

// Money is compared in whole cents rounded to nearest, so float noise vanishes: 12.3 and
// 12.2999999 both give 1230.
int64_t cents(double value) { return std::llround(value * 100); }

// Reads the first column of the first row; at() throws if the query returns no row at all.
long count_of(db::Connection& connection, const std::string& sql) {
  const db::RowSet rows = connection.query(sql, {});
  return static_cast<long>(rows.rows.at(0).at(0).as_integer());
}

}  // namespace

std::vector<std::string> storage_faults(db::Connection& connection) {
  // Other engines have no file check here and report no faults.
  if (connection.engine() != db::Engine::SQLite) return {};
  std::vector<std::string> faults;
  // A sound file answers one row reading "ok"; otherwise each row is one problem, and each becomes
  // one fault.
  for (const auto& row : connection.query("PRAGMA integrity_check", {}).rows) {
    if (row.at(0).as_string() != "ok") faults.push_back("integrity_check: " + row[0].as_string());
  }
  return faults;
}

SaleShape shape_of_sale(db::Connection& connection, const std::string& sale_number) {
  // Counts by sale number alone, in SaleShape's order: items, tax rows, cash movements.
  const std::string where = " WHERE NRSEQVENDA = '" + sale_number + "'";
  return SaleShape{count_of(connection, "SELECT COUNT(*) FROM ITEMVENDA" + where),
                   count_of(connection, "SELECT COUNT(*) FROM ITVENDAIMPOS" + where),
                   count_of(connection, "SELECT COUNT(*) FROM MOVCAIXA" + where)};
}

std::vector<std::string> sale_faults(db::Connection& connection, const SaleShape& shape) {
  std::vector<std::string> faults;
  // One row per sale: number, stored total, and the counts of its items, tax rows and movements,
  // each matched on branch, register and sale number.
  const db::RowSet sales = connection.query(
      "SELECT V.NRSEQVENDA, V.VRTOTVENDA,"
      " (SELECT COUNT(*) FROM ITEMVENDA I WHERE I.CDFILIAL = V.CDFILIAL"
      "   AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA),"
      " (SELECT COUNT(*) FROM ITVENDAIMPOS T WHERE T.CDFILIAL = V.CDFILIAL"
      "   AND T.CDCAIXA = V.CDCAIXA AND T.NRSEQVENDA = V.NRSEQVENDA),"
      " (SELECT COUNT(*) FROM MOVCAIXA M WHERE M.CDFILIAL = V.CDFILIAL"
      "   AND M.CDCAIXA = V.CDCAIXA AND M.NRSEQVENDA = V.NRSEQVENDA)"
      " FROM VENDA V",
      {});
  std::map<std::string, double> stored_total;
  for (const auto& row : sales.rows) {
    const std::string sale = row[0].as_string();
    stored_total[sale] = row[1].as_float();
    const SaleShape found{static_cast<long>(row[2].as_integer()),
                          static_cast<long>(row[3].as_integer()),
                          static_cast<long>(row[4].as_integer())};
    // Every sale must match the reference shape in all three counts; one missing tax row or
    // movement is a fault.
    if (found.items != shape.items || found.tax_rows != shape.tax_rows ||
        found.movements != shape.movements) {
      faults.push_back("sale " + sale + " has " + std::to_string(found.items) + " items, " +
                       std::to_string(found.tax_rows) + " tax rows, " +
                       std::to_string(found.movements) + " movements; a whole sale has " +
                       std::to_string(shape.items) + ", " + std::to_string(shape.tax_rows) +
                       ", " + std::to_string(shape.movements));
    }
  }
  std::map<std::string, double> items_total;
  for (const auto& row :
       connection.query("SELECT NRSEQVENDA, QTPRODVEND, VRUNITVEND, VRACRITVEND, VRDESITVEND"
                        " FROM ITEMVENDA",
                        {})
           .rows) {
    // Quantity times unit price goes through Trunc2, then the surcharge is added and the discount
    // taken off, a null surcharge or discount counting as zero.
    const double value = Trunc2(row[1].as_float() * row[2].as_float()) +
                         (row[3].is_null() ? 0 : row[3].as_float()) -
                         (row[4].is_null() ? 0 : row[4].as_float());
    // The first item of a sale starts its entry at zero before adding.
    items_total[row[0].as_string()] += value;
  }
  for (const auto& [sale, total] : stored_total) {
    // A sale with no items reads an items total of zero here, so any non-zero stored total is
    // reported.
    if (cents(total) != cents(items_total[sale])) {
      faults.push_back("sale " + sale + " stores the total " + std::to_string(total) +
                       " but its items add up to " + std::to_string(items_total[sale]));
    }
  }
  // Rows with a null NRSEQVENDA are left out; every other row must find its sale by branch,
  // register and number.
  for (const char* table : {"ITEMVENDA", "ITVENDAIMPOS", "MOVCAIXA"}) {
    const long orphans = count_of(
        connection, std::string("SELECT COUNT(*) FROM ") + table +
                        " R WHERE R.NRSEQVENDA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM VENDA V"
                        " WHERE V.CDFILIAL = R.CDFILIAL AND V.CDCAIXA = R.CDCAIXA"
                        " AND V.NRSEQVENDA = R.NRSEQVENDA)");
    if (orphans != 0) {
      faults.push_back(std::to_string(orphans) + " rows of " + table + " belong to no sale");
    }
  }
  return faults;
}

std::vector<std::string> numbering_faults(db::Connection& connection) {
  std::vector<std::string> faults;
  struct Series {
    const char* series;
    const char* in_use;
  };
  // The cast compares numbers numerically instead of as text, where "9" would sort above "10".
  const Series all[] = {
      {"VENDA", "SELECT MAX(CAST(NRSEQVENDA AS BIGINT)) FROM VENDA"},
      {"MOVCAIXA", "SELECT MAX(CAST(NRSEQUMOVI AS BIGINT)) FROM MOVCAIXA"},
  };
  for (const Series& s : all) {
    const db::RowSet used = connection.query(s.in_use, {});
    // MAX over an empty table is null, and that series has nothing in use to check.
    if (used.rows.empty() || used.rows[0][0].is_null()) continue;
    const int64_t highest = used.rows[0][0].as_integer();
    const db::RowSet last = connection.query(
        std::string("SELECT MAX(NRULTIMO) FROM ZELPROXCODIGO WHERE CDSERIE = '") + s.series + "'",
        {});
    // A series with no row in ZELPROXCODIGO counts as reserved up to zero, so any number in use is
    // then a fault.
    const int64_t reserved =
        last.rows.empty() || last.rows[0][0].is_null() ? 0 : last.rows[0][0].as_integer();
    // Equal is fine: the numbering may stand at exactly the highest number in use, or beyond it
    // after a number was taken but never committed.
    if (reserved < highest) {
      faults.push_back(std::string(s.series) + " number " + std::to_string(highest) +
                       " is in use but the numbering stops at " + std::to_string(reserved));
    }
  }
  return faults;
}

std::vector<std::string> missing_sales(db::Connection& connection,
                                       const std::vector<std::string>& answered) {
  std::set<std::string> present;
  // Sale numbers present in VENDA, by number alone across all registers.
  for (const auto& row : connection.query("SELECT NRSEQVENDA FROM VENDA", {}).rows) {
    present.insert(row[0].as_string());
  }
  std::vector<std::string> faults;
  // An answered number listed twice and absent is reported twice.
  for (const std::string& sale : answered) {
    if (!present.count(sale)) faults.push_back("sale " + sale + " was answered but is not there");
  }
  return faults;
}

long sale_count(db::Connection& connection) {
  return count_of(connection, "SELECT COUNT(*) FROM VENDA");
}

}  // namespace zel::test_support
