#pragma once

#include "api/dispatcher.h"

namespace zel::api {

// Every registered operation with its parameters, sorted by name:
//   [{"name": …, "aliases": […], "params": [{"name": …, "type": …, "by_ref": …}],
//     "role": "register" | "manager" | "admin", "branch": [where its branch is read]}, …]
// The one list behind `zel operations` and the network host's GET /v1/operations, so a front end
// sees the same signatures whichever door it uses.
Json operations_json();

}  // namespace zel::api
