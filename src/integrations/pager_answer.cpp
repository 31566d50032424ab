#include "integrations/pager_answer.h"

#include <string_view>

#include <pugixml.hpp>

#include "integrations/https_request.h"
#include "integrations/service_texts.h"

namespace zel {

std::string pager_answer_document(const std::string& answer) {
  if (answer.find(kSuccessMarker) == std::string::npos) return answer;
  // Only the list's own brackets go: the document may hold brackets of its own (a QR-code
  // address with "[" in its query, an IPv6 host, a CDATA section), and taking those out would
  // store an address the customer cannot follow.
  std::string_view list = answer;
  if (list.size() >= 2 && list.front() == '[' && list.back() == ']') {
    list = list.substr(1, list.size() - 2);
  }
  const size_t comma = list.find(',');
  return comma == std::string_view::npos ? std::string() : std::string(list.substr(comma + 1));
}

std::optional<PagerOrder> read_pager_document(const std::string& document) {
  pugi::xml_document parsed;
  if (!load_document(document, parsed)) return std::nullopt;
  const pugi::xml_node top = parsed.document_element();
  // Only the service's own answer counts: its document element holds `root` and `data`. Any
  // other document (an error page, a proxy's answer) is not an order the sale can keep.
  if (!top || !top.child("root")) return std::nullopt;
  const pugi::xml_node data = top.child("data");
  if (!data) return std::nullopt;
  return PagerOrder{data.child("orderId").text().get(), data.child("url").text().get()};
}

}  // namespace zel
