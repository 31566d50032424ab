#pragma once

#include <string>
#include <vector>

namespace zel::transfer_statements {

// The statements of the row transfer and the deleted-row cache whose table is only known at run
// time. Every table and column given here must have come from the database's catalogue
// (schema_tables.h); each function checks again that it is a plain identifier and throws Error
// otherwise, so a slip in a caller cannot turn a name into SQL.

// "SELECT * FROM T": the staging rows, or the local data a deletion is looked up in.
std::string select_all(const std::string& table);
// "SELECT * FROM T WHERE 1=2": the principal table's columns, with no rows.
std::string select_no_rows(const std::string& table);
// "DELETE FROM T".
std::string delete_all(const std::string& table);
// "INSERT INTO T (C1, …) VALUES (:C1, …)": one row, every column bound by its own name.
std::string insert_row(const std::string& table, const std::vector<std::string>& columns);
// "DELETE FROM T WHERE K1 = :K1 AND …": exactly the row of that key, each key value bound on its
// own.
std::string delete_by_key(const std::string& table, const std::vector<std::string>& key_columns);

}  // namespace zel::transfer_statements
