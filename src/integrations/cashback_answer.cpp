/*
 * Turns the platform's answer text into accepted and message: the answer needs the success marker,
 * and the span from <root> to </root> is cut out and parsed as XML, whose error and message
 * elements decide the rest.
 */
#include "integrations/cashback_answer.h"

#include <pugixml.hpp>

#include "core/error.h"
#include "integrations/https_request.h"

namespace zel {

CashbackAnswer read_cashback_answer(const std::string& answer) {
  if (answer.find(kSuccessMarker) == std::string::npos) return {};
  const size_t begin = answer.find("<root>");
  const size_t end = begin == std::string::npos ? begin : answer.find("</root>", begin);
  if (end == std::string::npos) return {true, std::nullopt};
  // The 7 is the length of "</root>": with <root> at 10 and </root> at 40, the fragment is 37
  // characters.
  const std::string fragment = answer.substr(begin, end + 7 - begin);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_string(fragment.c_str());
  if (!parsed) {
    throw Error(std::string("Resposta da plataforma GCOM ilegível: ") + parsed.description());
  }
  const pugi::xml_node root = document.child("root");
  if (!root) return {true, std::nullopt};
  return {std::string(root.child("error").text().get()) == "false",
          std::string(root.child("message").text().get())};
}

}  // namespace zel
