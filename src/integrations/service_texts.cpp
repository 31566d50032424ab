#include "integrations/service_texts.h"

#include <sstream>

#include "core/formats.h"
#include "core/text.h"

namespace zel {

std::string money_text(double value) {
  return StringReplaceAll(FormatFloat("0.00", value), ",", ".");
}

std::string number_text(double value) { return StringReplaceAll(FloatToStr(value), ",", "."); }

std::string service_date_text(const Variant& value) {
  if (value.is_empty()) return "";
  return FormatDateTime("dd/mm/yyyy hh:nn:ss", value.as_date_time());
}

std::string document_text(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return without_line_breaks(out.str());
}

std::string without_line_breaks(const std::string& text) {
  return StringReplaceAll(text, "\r\n", "");
}

bool load_document(const std::string& text, pugi::xml_document& document) {
  // As a fragment pugixml keeps the text around the elements, so stray text can be seen.
  if (text.empty() || !document.load_string(text.c_str(), pugi::parse_default | pugi::parse_fragment)) {
    return false;
  }
  int elements = 0;
  for (const pugi::xml_node& node : document.children()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      if (!Trim(node.value()).empty()) return false;
    }
  }
  return elements == 1;
}

pugi::xml_node add_text_element(pugi::xml_node parent, const char* name, const std::string& text) {
  pugi::xml_node element = parent.append_child(name);
  element.text().set(text.c_str());
  return element;
}

}  // namespace zel
