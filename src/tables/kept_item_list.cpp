/*
 * Chooses how to split the list and then checks it: any non-alphanumeric character sends it to
 * separated_numbers, otherwise run_of_numbers cuts it at the single width of the tab's item
 * numbers. Each number found must match a tab item exactly, and is then written between
 * semicolons. Every rejection goes through unreadable, which throws, so nothing partial is
 * returned.
 */
#include "tables/kept_item_list.h"

#include <algorithm>
#include <set>

#include "core/error.h"

namespace zel::tables {

namespace {

bool is_separator(char c) {
  // The unsigned cast makes bytes above 127 separators too, not letters.
  const unsigned char u = static_cast<unsigned char>(c);
  return !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
}

[[noreturn]] void unreadable(const std::string& list, const std::string& why) {
  throw Error("The kept-item list '" + list + "' " + why + ": no item was removed from the tab");
}

std::vector<std::string> separated_numbers(const std::string& list) {
  std::vector<std::string> numbers;
  std::string number;
  // Running one step past the end flushes the last number; runs of separators ("002,,010") add no
  // empty numbers.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && !is_separator(list[i])) {
      number += list[i];
    } else if (!number.empty()) {
      numbers.push_back(number);
      number.clear();
    }
  }
  // Reached only when the list holds nothing but separators, such as ";,".
  if (numbers.empty()) unreadable(list, "holds no item number");
  return numbers;
}

std::vector<std::string> run_of_numbers(const std::string& list,
                                        const std::vector<std::string>& tab_items) {
  std::set<size_t> widths;
  for (const std::string& item : tab_items) {
    if (!item.empty()) widths.insert(item.size());
  }
  if (widths.empty()) unreadable(list, "names items, but the tab holds none");
  if (widths.size() > 1) {
    unreadable(list,
               "runs its numbers together, but the tab's item numbers have several "
               "widths: the numbers must be written with separators");
  }
  const size_t width = *widths.begin();
  // With width 3, "002010" gives "002" and "010"; "00201" (length 5) is rejected.
  if (list.size() % width != 0) {
    unreadable(list, "is not a run of item numbers of " + std::to_string(width) + " characters");
  }
  std::vector<std::string> numbers;
  for (size_t at = 0; at < list.size(); at += width) numbers.push_back(list.substr(at, width));
  return numbers;
}

}  // namespace

std::string normalised_kept_items(const std::string& list,
                                  const std::vector<std::string>& tab_items) {
  if (list.empty()) return ";";
  const bool separated = std::any_of(list.begin(), list.end(), is_separator);
  const std::vector<std::string> numbers =
      separated ? separated_numbers(list) : run_of_numbers(list, tab_items);
  std::string normalised = ";";
  // Duplicates are kept as given: "002;002" becomes ";002;002;".
  for (const std::string& n : numbers) {
    if (n.empty() || std::find(tab_items.begin(), tab_items.end(), n) == tab_items.end()) {
      unreadable(list, "holds '" + n + "', which is not an item number of the tab");
    }
    normalised += n + ";";
  }
  return normalised;
}

}  // namespace zel::tables
