#include "sales/voucher_cards.h"

namespace zel::sales {

std::vector<std::string> split_voucher_cards(std::string_view text) {
  std::vector<std::string> cards;
  std::string entry;
  char quote = 0;  // the quote that opened the section being read, 0 outside quotes
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      entry += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      entry += c;
    } else if (c == ';' || c == '\r' || c == '\n') {
      if (!entry.empty()) cards.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  // An unclosed quote runs to the end of the text.
  if (!entry.empty()) cards.push_back(entry);
  return cards;
}

}  // namespace zel::sales
