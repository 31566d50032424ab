#pragma once

#include <string_view>

#include "dataset/json_form.h"

namespace zel {

// Parses a JSON text into the same value, with its object keys in the same order, as
// DataSetJson::parse, and fails the same way (DataSetJson::parse_error, same message). The
// difference is the cost: the library's parser looks every key up in its object as it goes, so a
// row of n columns costs n² comparisons; here an object's members are gathered and the object is
// made once, when it closes. A closing's request is read with it.
DataSetJson parse_json(std::string_view text);

}  // namespace zel
