#pragma once

#include <string>
#include <vector>

namespace zel {

// The tables that hold what the store itself recorded: its sales with their items, taxes,
// cancellations and promotions, payments and cash movements, customer-account movements and
// consumer statements, the restaurant's visits, tabs and tab items, and the module's numbering.
// A transfer replaces a principal table with what a loader staged, so one of these as the
// principal table would delete records that exist nowhere else (an empty staging table and
// "VENDA" would delete every sale). A transfer is for reference data only and refuses them.
// Names are upper case, as the catalogue spells them (schema_tables.h).
const std::vector<std::string>& store_record_tables();

// True when `table` (upper case) is one of them.
bool is_store_record_table(const std::string& table);

}  // namespace zel
