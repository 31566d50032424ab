#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/batch.h"
#include "core/rounding.h"

namespace zel::bench {

// The demo table order (examples/table_order.json) with `items` items, each a copy of its first
// one numbered 001, 002…; everything else as the example has it.
inline api::Json table_order_with_items(int items) {
  std::ifstream file(std::filesystem::path(ZEL_SOURCE_DIR) / "examples" / "table_order.json");
  std::stringstream text;
  text << file.rdbuf();
  api::Json doc = api::Json::parse(text.str());
  const api::Json first = doc["datasets"]["cdsItensVenda"][0];
  api::Json rows = api::Json::array();
  for (int i = 1; i <= items; ++i) {
    api::Json row = first;
    row["NRSEQ"] = Ajusta(std::to_string(i), 3);
    row["NRPRODCOMVEN"] = Ajusta(std::to_string(i), 3);
    rows.push_back(row);
  }
  doc["datasets"]["cdsItensVenda"] = rows;
  return doc;
}

}  // namespace zel::bench
