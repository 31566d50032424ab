#pragma once

#include "core/date_time.h"
#include "core/variant.h"

namespace zel::test_support {

// The closing's parameters (0 to 50) of a table order ("RES") of register 001 in branch 0001,
// store 001, in fiscal mode "E", every other parameter an empty text.
inline Variant table_closing_params() {
  Variant params = Variant::array(0, 50);
  for (int i = 0; i <= 50; ++i) params[i] = Variant("");
  params[0] = Variant("001");
  params[1] = Variant(DateTime::encode(2026, 12, 12, 8));
  params[5] = Variant("0001");
  params[8] = Variant("001");
  params[11] = Variant("RES");
  params[16] = Variant(int64_t{1});
  params[20] = Variant(DateTime::encode(2026, 12, 12));
  params[39] = Variant("E");
  return params;
}

}  // namespace zel::test_support
