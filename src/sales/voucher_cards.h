#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel::sales {

// The gift-voucher card numbers of a sale as front ends send them in one text: entries separated
// by ";" or line breaks. A section in single or double quotes is one piece with its quotes (card
// numbers typed with a separator inside stay whole), nothing is trimmed, and empty entries are
// dropped, so "A;;B" gives two cards.
std::vector<std::string> split_voucher_cards(std::string_view text);

}  // namespace zel::sales
