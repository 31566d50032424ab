/*
 * Builds the texts of the transfer's statements for tables and columns known only at run time.
 * Every table and column name passes through identifier, which returns it unchanged or throws
 * Error, so each function yields a whole statement or none. Values never enter the text: they are
 * bound as named parameters.
 */
#include "transfer/table_statements.h"

#include "core/error.h"

namespace zel::transfer_statements {
namespace {

// A name must start with an ASCII letter or underscore, followed by letters, underscores or
// digits. "CDFILIAL1" passes; "", "1A" and "A.B" throw. There is no length limit here, unlike
// plain_identifier in schema_tables.cpp.
const std::string& identifier(const std::string& name) {
  bool plain = !name.empty();
  for (size_t i = 0; plain && i < name.size(); ++i) {
    const char c = name[i];
    plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
            (i > 0 && c >= '0' && c <= '9');
  }
  if (!plain) throw Error("'" + name + "' is not a plain table or column name");
  return name;
}

}  // namespace

std::string select_all(const std::string& table) {
  return "SELECT * FROM " + identifier(table);
}

std::string select_no_rows(const std::string& table) {
  return "SELECT * FROM " + identifier(table) + " WHERE 1=2";
}

std::string delete_all(const std::string& table) {
  return "DELETE FROM " + identifier(table);
}

std::string insert_row(const std::string& table, const std::vector<std::string>& columns) {
  // Refused before building, so an empty list can never produce "INSERT INTO T () VALUES ()".
  if (columns.empty()) throw Error("The table " + table + " has no columns to insert");
  std::string names;
  std::string values;
  for (const std::string& column : columns) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += identifier(column);
    // Each placeholder is named after its column, so binding goes by column: columns {A, B} give
    // "(A, B) VALUES (:A, :B)". The column was already checked on the line above.
    values += ":" + column;
  }
  return "INSERT INTO " + identifier(table) + " (" + names + ") VALUES (" + values + ")";
}

std::string delete_by_key(const std::string& table, const std::vector<std::string>& key_columns) {
  // Without key columns the WHERE clause would be empty; throwing here keeps this statement from
  // ever deleting every row.
  if (key_columns.empty()) throw Error("The table " + table + " has no key columns");
  std::string where;
  for (const std::string& column : key_columns) {
    if (!where.empty()) where += " AND ";
    where += identifier(column) + " = :" + column;
  }
  return "DELETE FROM " + identifier(table) + " WHERE " + where;
}

}  // namespace zel::transfer_statements
