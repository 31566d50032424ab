#pragma once

#include <string>

#include "api/dispatcher.h"

namespace zel::test_support {

// A file of the project's examples/ folder (the closing documents the README shows), as text and
// as JSON.
std::string example_text(const std::string& name);
api::Json example_json(const std::string& name);

}  // namespace zel::test_support
