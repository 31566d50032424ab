#pragma once

#include <string>
#include <vector>

namespace zel::tables {

// The kept-item list of a tab that is paid in part, in the form its statements match against:
// every kept item number between semicolons (";002;010;"), so that an item is kept only when the
// list holds its whole number. Front ends send the numbers written one after the other
// ("002010") or with separators between them ("002;010", "002,010", "002 010"): any character
// other than a letter or digit separates. Numbers written one after the other are cut at the
// width of the tab's own item numbers (`tab_items`, the NRPRODCOMVEN of every item on the tab):
// three characters on most tabs, wider on some. An empty list keeps nothing (";").
// A list that cannot be read as whole item numbers of the tab throws zel::Error: one that names
// a number the tab does not hold, a run whose length is no multiple of the width, a run on a tab
// whose numbers have several widths, one holding only separators. The list is then wrong, and
// guessing which items the front end meant would delete items still owed, or keep items paid.
std::string normalised_kept_items(const std::string& list,
                                  const std::vector<std::string>& tab_items);

}  // namespace zel::tables
