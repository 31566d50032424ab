/*
 * Reads a file from the source tree's examples folder whole, in binary mode, and returns it as
 * text or parsed JSON.
 */
#include "support/examples.h"

#include <fstream>
#include <sstream>

namespace zel::test_support {

std::string example_text(const std::string& name) {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

api::Json example_json(const std::string& name) { return api::Json::parse(example_text(name)); }

}  // namespace zel::test_support
