// The pager service's answer as a broken service, a proxy or a captive portal may send it: any
// text either reads as an order or is refused, never a crash; and an order document reads the
// same whether it comes alone or inside the transport's answer, so nothing of the order
// identifier or the QR-code address is lost on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "integrations/pager_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // As the whole answer of the transport…
  (void)zel::read_pager_document(zel::pager_answer_document(text));
  // …and as the document alone.
  const std::optional<zel::PagerOrder> order = zel::read_pager_document(text);
  if (!order) return 0;
  const std::string answer = "[{\"response_code\":200}," + text + "]";
  const std::optional<zel::PagerOrder> again =
      zel::read_pager_document(zel::pager_answer_document(answer));
  if (!again || again->order_id != order->order_id || again->url != order->url) {
    std::abort();  // the transport's envelope changed the order
  }
  return 0;
}
