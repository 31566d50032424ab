/*
 * Builds locale-independent texts for outside services: money and quantities with a point as the
 * decimal separator, dates in a fixed pattern, and XML documents. document_text strips characters
 * XML 1.0 forbids, saves raw UTF-8 and removes CR LF. load_document accepts only text that parses
 * to a single top-level element with nothing but whitespace text beside it.
 */
#include "integrations/service_texts.h"

#include <algorithm>
#include <sstream>

#include "core/formats.h"
#include "core/text.h"

namespace zel {

std::string money_text(double value) {
  // A decimal comma from the host's locale becomes a point, so 12.5 gives "12.50" whatever the
  // locale.
  return StringReplaceAll(FormatFloat("0.00", value), ",", ".");
}

std::string number_text(double value) { return StringReplaceAll(FloatToStr(value), ",", "."); }

std::string service_date_text(const Variant& value) {
  if (value.is_empty()) return "";
  return FormatDateTime("dd/mm/yyyy hh:nn:ss", value.as_date_time());
}

namespace {

bool allowed_in_xml(char c) {
  // The unsigned cast matters: as a signed char, every byte of a multi-byte UTF-8 sequence would
  // be negative and dropped.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

// Takes the characters XML 1.0 forbids out of every text below `node`.
void drop_forbidden_characters(pugi::xml_node node, IntegrationLog log) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      std::string value = child.value();
      const auto kept_end =
          std::remove_if(value.begin(), value.end(), [](char c) { return !allowed_in_xml(c); });
      if (kept_end == value.end()) continue;
      value.erase(kept_end, value.end());
      child.set_value(value.c_str());
      // The line names the element holding the text, not the text node itself.
      if (log) log(std::string("Caracteres de controle retirados do elemento ") + node.name());
    } else {
      drop_forbidden_characters(child, log);
    }
  }
}

}  // namespace

std::string document_text(pugi::xml_document& document, IntegrationLog log) {
  drop_forbidden_characters(document, log);
  std::ostringstream out;
  // format_raw adds no indentation or line breaks of its own; CR LF left inside element texts is
  // removed by without_line_breaks.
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
  // No top-level element (only a comment or declaration) fails, and so do two sibling elements.
  int elements = 0;
  for (const pugi::xml_node& node : document.children()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      // Whitespace-only text between top-level nodes is accepted; any other stray text rejects the
      // whole answer.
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
