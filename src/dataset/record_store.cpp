/*
 * Checks a new field layout and installs it. Looks up fields by case-folded name and rows by
 * pointer identity in the store that cursors share.
 */
#include "dataset/record_store.h"

#include "core/error.h"

namespace zel {

// Both checks run before anything changes, so an empty or duplicate name throws and leaves the
// store as it was.
void RecordStore::set_fields(std::vector<FieldDef> new_fields) {
  std::unordered_map<std::string, int> index;
  for (size_t i = 0; i < new_fields.size(); ++i) {
    if (new_fields[i].name.empty()) throw Error("A field must have a name");
    if (!index.emplace(fold_case(new_fields[i].name), static_cast<int>(i)).second) {
      throw Error("Duplicate field name '" + new_fields[i].name + "'");
    }
  }
  // Rows are marked deleted before being dropped, so cursors still holding them see them gone.
  // Every column version restarts at zero.
  for (auto& row : rows) row->deleted = true;
  rows.clear();
  fields = std::move(new_fields);
  field_index = std::move(index);
  column_versions.assign(fields.size(), 0);
  ++layout_version;
  ++row_version;
}

int RecordStore::find(const std::string& name) const {
  auto it = field_index.find(fold_case(name));
  return it == field_index.end() ? -1 : it->second;
}

size_t RecordStore::position_of(const Record* record) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].get() == record) return i;
  }
  return rows.size();
}

}  // namespace zel
