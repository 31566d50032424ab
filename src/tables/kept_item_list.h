#pragma once

#include <string>

namespace zel::tables {

// Item numbers within a tab (NRPRODCOMVEN) are written with leading zeros in 3 characters.
constexpr size_t kItemNumberWidth = 3;

// The kept-item list of a tab that is paid in part, in the form its statements match against:
// every kept item number between semicolons (";002;010;"), so that an item is kept only when the
// list holds its whole number. Front ends send the numbers written one after the other
// ("002010") or with separators between them ("002;010", "002,010", "002 010"): any character
// other than a letter or digit separates. An empty list keeps nothing (";").
// A list that cannot be read as whole item numbers (a length that is not a multiple of the width,
// a number of another width, only separators) throws zel::Error: guessing which items the front
// end meant would delete items still owed, or keep items paid.
std::string normalised_kept_items(const std::string& list);

}  // namespace zel::tables
