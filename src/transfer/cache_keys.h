#pragma once

#include <string>
#include <vector>

namespace zel {

// The key columns, in key order, of the 39 reference tables whose central deletions the
// deleted-row cache records; nullptr for any other name. Names are compared exactly (upper case).
// The order is the order of the lookup values and of the concatenated key text.
const std::vector<std::string>* cache_key_columns(const std::string& table);

// The name a key column has in a staging table: the column name with "1" appended, except in the
// staging of CONFTELA, whose loader appends "2".
std::string staged_key_name(const std::string& table, const std::string& column);

// Extracts one value from a text of entries such as "CDFILIAL=0001;CDCAIXA=002;". The result is
// cleared, then receives the characters that follow the first occurrence of `prefix` (found
// without regard to case) up to the next `separator`, or to the end of the text; the value keeps
// its case. Empty when the prefix does not occur (or is empty).
void SeparaString(const std::string& text, const std::string& prefix, std::string& result,
                  const std::string& separator);

}  // namespace zel
