#pragma once

#include <string>

#include <pugixml.hpp>

#include "core/variant.h"
#include "integrations/https_request.h"

namespace zel {

// Texts the outside services read, the same whatever the host's locale.

// Money: two decimals with a point ("12.50").
std::string money_text(double value);
// A quantity or count: the shortest decimal text with a point ("2", "1.5").
std::string number_text(double value);
// A date-time as "DD/MM/YYYY HH:NN:SS"; empty text for a null value.
std::string service_date_text(const Variant& value);
// The document as one line of text (no CR LF), the way it is sent and logged. Control characters
// that XML 1.0 does not allow (below 0x20 but tab, line feed and carriage return) are taken out of
// the texts first, with one line in `log` per element they were taken from: written as character
// references they would make the whole document invalid to a strict service.
std::string document_text(pugi::xml_document& document, IntegrationLog log);
// The text with every CR LF removed, the way answers and documents are logged.
std::string without_line_breaks(const std::string& text);

// Loads `text` as one well-formed document: exactly one document element and no text outside it.
// pugixml on its own reads "[{…},<a/>]" as the element <a/> and drops the stray text around it;
// a service's answer in that shape is not a document.
bool load_document(const std::string& text, pugi::xml_document& document);

// Adds a child element holding `text` under `parent` and answers it.
pugi::xml_node add_text_element(pugi::xml_node parent, const char* name, const std::string& text);

}  // namespace zel
