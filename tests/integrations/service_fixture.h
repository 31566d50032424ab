#pragma once

// What the pager and cash-back tests share: rows written column by column, the lines of a day's
// integration log, and the XML documents the fake services received.

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <expat.h>
#include <pugixml.hpp>

#include "core/text.h"
#include "core/variant.h"
#include "db/connection.h"

namespace zel::test_support {

using Columns = std::vector<std::pair<std::string, Variant>>;

// INSERT INTO table (names) VALUES (values), values bound as parameters.
inline void insert_row(db::Connection& connection, const std::string& table,
                       const Columns& columns) {
  std::string names;
  std::string values;
  std::vector<db::NamedValue> bound;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? ":" : ", :") + name;
    bound.push_back({name, value});
  }
  connection.execute("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")", bound);
}

// The messages of a log file (the text after the date-time and " - "), in UTF-8.
inline std::vector<std::string> log_messages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> messages;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t dash = line.find(" - ");
    messages.push_back(Cp1252ToUtf8(dash == std::string::npos ? line : line.substr(dash + 3)));
  }
  return messages;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line == wanted) return true;
  }
  return false;
}

inline bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// What a strict XML 1.0 parser (expat, as many services use) says of a document: empty when it
// accepts it, else its reason. pugixml alone reads character references XML 1.0 forbids.
inline std::string strict_xml_problem(const std::string& text) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const bool parsed =
      XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  const std::string problem = parsed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return problem;
}

// The text of the element at a path ("root/data/saleSeq"); "<absent>" when there is none.
inline std::string text_at(const pugi::xml_document& document, const std::string& path) {
  const pugi::xml_node node = document.first_element_by_path(path.c_str());
  return node ? node.text().get() : "<absent>";
}

// The names of the element's children, in order.
inline std::vector<std::string> child_names(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (const pugi::xml_node& child : node.children()) names.emplace_back(child.name());
  return names;
}

}  // namespace zel::test_support
