#include "tables/kept_item_list.h"

#include <vector>

#include "core/error.h"

namespace zel::tables {

namespace {

bool is_separator(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
}

[[noreturn]] void unreadable(const std::string& list, const std::string& why) {
  throw Error("The kept-item list '" + list + "' " + why + ": no item was removed from the tab");
}

}  // namespace

std::string normalised_kept_items(const std::string& list) {
  std::vector<std::string> numbers;
  bool separated = false;
  for (char c : list) separated = separated || is_separator(c);
  if (separated) {
    std::string number;
    for (size_t i = 0; i <= list.size(); ++i) {
      if (i < list.size() && !is_separator(list[i])) {
        number += list[i];
      } else if (!number.empty()) {
        numbers.push_back(number);
        number.clear();
      }
    }
    if (numbers.empty()) unreadable(list, "holds no item number");
    for (const std::string& n : numbers) {
      if (n.size() != kItemNumberWidth) {
        unreadable(list, "holds '" + n + "', which is not an item number of " +
                             std::to_string(kItemNumberWidth) + " characters");
      }
    }
  } else {
    if (list.size() % kItemNumberWidth != 0) {
      unreadable(list, "is not a run of item numbers of " + std::to_string(kItemNumberWidth) +
                           " characters");
    }
    for (size_t at = 0; at < list.size(); at += kItemNumberWidth) {
      numbers.push_back(list.substr(at, kItemNumberWidth));
    }
  }
  std::string normalised = ";";
  for (const std::string& n : numbers) normalised += n + ";";
  return normalised;
}

}  // namespace zel::tables
