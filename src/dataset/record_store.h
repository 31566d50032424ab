#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/variant.h"
#include "dataset/field_def.h"

namespace zel {

// One row of a client data set. Cursors keep shared references to rows, so a row deleted through
// one cursor stays valid memory for the others until they move off it.
struct Record {
  std::vector<Variant> values;  // one per field, in field order; null when never assigned
  bool deleted = false;
};

// The rows and fields that a data set and all its clone cursors share. Every change bumps a
// version the cursors compare with what they saw, so each rebuilds its filtered or indexed view
// only when something it depends on changed.
struct RecordStore {
  std::vector<FieldDef> fields;
  std::unordered_map<std::string, int> field_index;  // fold_case(name) -> position
  std::vector<std::shared_ptr<Record>> rows;         // live rows, in insertion order

  uint64_t layout_version = 0;  // fields replaced
  uint64_t row_version = 0;     // rows added, deleted or emptied
  // Per column: bumped whenever a posted edit changed the column's value in some row.
  std::vector<uint64_t> column_versions;

  void set_fields(std::vector<FieldDef> new_fields);
  // Position of a field by name in any case; -1 when absent.
  int find(const std::string& name) const;
  // Position of a live row in `rows`; rows.size() when absent.
  size_t position_of(const Record* record) const;
};

}  // namespace zel
