#pragma once

#include <string>

#include "db/connection.h"

namespace zel::db {

// Creates every table of the system, the numbering table and (PostgreSQL) the stored procedures,
// from the scripts embedded at build time. Idempotent: an existing database keeps its rows. All
// or nothing: the scripts run in one transaction, so a failure leaves no half-built schema.
void create_schema(Connection& connection);
// Loads the demo reference rows (branch, store, registers, products, settings, a customer).
// Idempotent: rows already there are left as they are.
void load_demo(Connection& connection);
// True when the build embedded the demo script.
bool has_demo();

// The text of an embedded schema script by file name ("procedures_sqlite.sql"); nullptr when the
// build had none of that name.
const std::string* schema_file(const std::string& file_name);

}  // namespace zel::db
