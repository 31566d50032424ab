#pragma once

#include <optional>
#include <string>

namespace zel {

// What the pager service answers for an order: its identifier and the address of the QR code
// the customer follows. Reading it needs nothing but the answer's text.
struct PagerOrder {
  std::string order_id;
  std::string url;
};

// The order document inside a whole answer of the transport ("[{"response_code":200},BODY]"):
// the status object and the document travel in one bracketed list, and the document is what
// follows the first comma inside the list's brackets. An answer without the success marker is
// answered unchanged, so it never reads as an order.
std::string pager_answer_document(const std::string& answer);

// Reads the service's order document: one well-formed document whose element holds `root` and
// `data`; `orderId` and `url` of `data` (empty when absent). Nothing for any other text.
std::optional<PagerOrder> read_pager_document(const std::string& document);

}  // namespace zel
