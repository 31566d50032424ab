#pragma once

#include <optional>
#include <string>

namespace zel {

// What the cash-back platform's answer says, read from its text alone.
struct CashbackAnswer {
  bool accepted = false;
  // The `message` of the answer's <root> document, when it holds one; the client logs it.
  std::optional<std::string> message;
};

// Accepted when the answer carries the success marker and, where it holds a <root> document,
// that document's `error` is "false". A success without a document to read is accepted too.
// Throws Error when the <root> document is not well-formed: an answer that cannot be read is
// no answer the closing may act on.
CashbackAnswer read_cashback_answer(const std::string& answer);

}  // namespace zel
