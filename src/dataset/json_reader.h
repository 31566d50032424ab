#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "dataset/json_form.h"

namespace zel {

// The deepest nesting of arrays and objects a JSON text the system reads may have. A closing
// document is six levels deep; the values that walk a JSON value (dumping, copying, converting to
// variants) recurse once per level, so a text of tens of thousands of brackets would overflow the
// stack of whoever reads it. Deeper texts fail as malformed ones do, with a parse_error that says
// so, before anything walks them.
constexpr int kMaxJsonDepth = 64;

// Parses a JSON text into the same value, with its object keys in the same order, as
// DataSetJson::parse, and fails the same way (DataSetJson::parse_error, same message). The
// difference is the cost: the library's parser looks every key up in its object as it goes, so a
// row of n columns costs n² comparisons; here an object's members are gathered and the object is
// made once, when it closes. A closing's request is read with it. Texts nested deeper than
// kMaxJsonDepth fail with a parse_error.
DataSetJson parse_json(std::string_view text);

// The library's own parser into its plain value type (keys sorted), for the readers that want it
// (the settings file, partner replies), with the same depth limit.
nlohmann::json parse_json_value(std::string_view text);

}  // namespace zel
