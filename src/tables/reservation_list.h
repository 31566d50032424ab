#pragma once

#include <string>
#include <vector>

namespace zel::tables {

// The tab numbers of a reservation order's tab list: an underscore, then each tab number in
// 10 characters followed by an underscore ("_0000000001_0000000002_"); "_" holds none.
// Front ends send nothing else, but any text gives a finite answer: the list ends where the rest
// no longer holds a whole number.
std::vector<std::string> reservation_tab_numbers(const std::string& list);

}  // namespace zel::tables
