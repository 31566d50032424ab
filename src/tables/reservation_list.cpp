#include "tables/reservation_list.h"

namespace zel::tables {

namespace {
constexpr size_t kTabNumberWidth = 10;
}  // namespace

std::vector<std::string> reservation_tab_numbers(const std::string& list) {
  std::vector<std::string> numbers;
  std::string rest = list;
  // Each turn cuts at least one number off the rest, so the loop ends on any text.
  while (rest != "_" && rest.size() >= 1 + kTabNumberWidth) {
    std::string number = rest.substr(1, kTabNumberWidth);
    // The rest continues right after the number's first occurrence, so it begins again with the
    // underscore that followed it.
    rest.erase(0, rest.find(number) + kTabNumberWidth);
    numbers.push_back(std::move(number));
  }
  return numbers;
}

}  // namespace zel::tables
