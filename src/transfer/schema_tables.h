#pragma once

#include <string>
#include <vector>

namespace zel {

class TrdmFuncoesGeral;

// Table names that callers hand in (staging tables, principal tables, the local data a cache is
// applied to) end up in statement texts. They are taken only when the database's own catalogue
// has a table of that name, and then in the catalogue's spelling, so no caller's text ever reaches
// a statement: anything else is refused with an Error naming it, before any statement runs.

// The table as statements write it (upper case). Throws Error for an empty or malformed name and
// for a name that is not a table of the database. `role` names the argument in the message
// ("staging table", "principal table").
std::string checked_table_name(TrdmFuncoesGeral& module, const std::string& name,
                               const std::string& role);

// The columns of a checked table, upper case, in table order.
std::vector<std::string> table_columns(TrdmFuncoesGeral& module, const std::string& table);

}  // namespace zel
