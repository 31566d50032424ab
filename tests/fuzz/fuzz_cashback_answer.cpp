// The cash-back platform's answer as a broken platform or a proxy may send it: any text is
// accepted, refused or reported unreadable with an Error, never a crash; a refusal of the
// transport is never an acceptance, and a message is only read out of a document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "integrations/cashback_answer.h"
#include "integrations/https_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& answer : {text, "[{\"response_code\":200}," + text + "]"}) {
    zel::CashbackAnswer read;
    try {
      read = zel::read_cashback_answer(answer);
    } catch (const zel::Error&) {
      continue;
    }
    const bool success = answer.find(zel::kSuccessMarker) != std::string::npos;
    if (read.accepted && !success) std::abort();  // accepted without the success marker
    if (read.message && answer.find("<root>") == std::string::npos) std::abort();
  }
  return 0;
}
