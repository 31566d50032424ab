#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/variant.h"
#include "dataset/field.h"
#include "dataset/field_def.h"
#include "dataset/filter_expression.h"
#include "dataset/record_store.h"

namespace zel {

// Options of Locate.
struct LocateOptions {
  bool case_insensitive = false;
  bool partial_key = false;  // a text key matches a value that begins with it
};

// Options of a local index.
struct IndexOptions {
  bool case_insensitive = false;
  bool descending = false;
};

// A named local index definition: one or several fields separated by ';'.
struct IndexDef {
  std::string name;
  std::string fields;
  IndexOptions options;
};

// Fields and rows in row order, without cursor state: what data packets, files and JSON carry.
struct TableImage {
  std::vector<FieldDef> fields;
  std::vector<std::vector<Variant>> rows;
};

// The platform's in-memory table. Operations read their input from client data sets, fill them
// from queries and keep small local files in them.
//
// A ClientDataSet is a cursor over rows that clone cursors (CloneCursor) may share: each cursor
// has its own position, filter and local index; a row added, edited or deleted through any of
// them is seen by all. While a filter is on, the cursor walks only the rows that satisfy it; while
// a local index is active, it walks in the index's order, rows with equal keys in the order they
// were added.
//
// Navigation and Locate post a pending edit first, as the platform does.
class ClientDataSet {
 public:
  enum class State { Browse, Edit, Insert };

  ClientDataSet() : store_(std::make_shared<RecordStore>()) {}
  ClientDataSet(const ClientDataSet&) = delete;
  ClientDataSet& operator=(const ClientDataSet&) = delete;

  // A data set with these columns and rows; the column types follow the values (see
  // FillFromRows). Providers publish a query's rows this way.
  static std::shared_ptr<ClientDataSet> from_rows(const std::vector<std::string>& columns,
                                                  const std::vector<std::vector<Variant>>& rows);

  // --- Fields -----------------------------------------------------------------------------
  // Definitions used by the next CreateDataSet.
  std::vector<FieldDef>& FieldDefs() { return field_defs_; }
  void AddFieldDef(const std::string& name, FieldType type, int size = 0);
  // Replaces the fields with FieldDefs (or the given definitions) and leaves no rows. Every
  // cursor sharing the rows sees the new, empty table.
  void CreateDataSet();
  void CreateDataSet(std::vector<FieldDef> fields);
  // Fills the data set with these columns and rows. Each column's type follows its values:
  // integers → integer, numbers → float, texts (or texts mixed with numbers) → text, Booleans →
  // Boolean, date-times → date-time, only nulls → text, any other mix → variant.
  void FillFromRows(const std::vector<std::string>& columns,
                    const std::vector<std::vector<Variant>>& rows);
  // True once the data set has fields.
  bool Active() const { return !store_->fields.empty(); }

  int FieldCount() const { return static_cast<int>(store_->fields.size()); }
  const std::vector<FieldDef>& Fields() const { return store_->fields; }
  Field& FieldAt(int index);
  // The field of that name in any case; nullptr when absent.
  Field* FindField(const std::string& name);
  // The field of that name; throws FieldNotFoundError naming it when absent (guarded reads of
  // optional input columns catch exactly that error).
  Field& FieldByName(const std::string& name);

  // --- Cursor -----------------------------------------------------------------------------
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const;
  bool Bof() const;
  // 1-based position of the current row among the rows the cursor walks; 0 when there is none.
  int RecNo() const;
  // Rows the cursor walks (with the filter on: the rows that satisfy it).
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  // Moves to the row at that 1-based position.
  void SetRecNo(int rec_no);

  // --- Editing ----------------------------------------------------------------------------
  State DataSetState() const { return state_; }
  void Append();  // a new row after the last
  void Insert();  // a new row before the current one
  void Edit();
  void Post();
  void Cancel();
  // Deletes the current row; the cursor moves to the row that followed it. When the last row is
  // deleted the cursor is on the new last row with Eof set, so a delete-while-walking loop ends.
  void Delete();
  // Removes every row (for all cursors sharing them); the fields stay.
  void EmptyDataSet();
  // Appends one row with the values in field order, converting each to its field's type.
  void AppendRecord(const std::vector<Variant>& values);

  // --- Locate -----------------------------------------------------------------------------
  // Moves to the first row (in the cursor's order, among the rows it walks) whose fields equal
  // the values. `fields` is one name or several separated by ';' with a variant array of as many
  // values. A key value converts to the field's type; a value that does not convert matches no
  // row. Answers false and stays put when no row matches. Unknown fields raise
  // FieldNotFoundError.
  bool Locate(const std::string& fields, const Variant& values, LocateOptions options = {});

  // --- Filter -----------------------------------------------------------------------------
  // The filter text is compiled when set: a text that does not parse or names an unknown field
  // raises FilterError and leaves the previous filter in place. Empty text: no filter.
  void SetFilter(const std::string& text);
  const std::string& Filter() const { return filter_text_; }
  void SetFiltered(bool on);
  bool Filtered() const { return filtered_; }
  // Case-insensitive comparison of text fields; recompiles the current filter.
  void SetFilterCaseInsensitive(bool on);

  // --- Local indexes ----------------------------------------------------------------------
  // Adds (or replaces) a named index definition; it is not active until SetIndexName.
  void AddIndex(const std::string& name, const std::string& fields, IndexOptions options = {});
  void DeleteIndex(const std::string& name);
  // Drops every index definition and walks in row order again.
  void ClearIndexes();
  // Activates a defined index; empty: none. The cursor stays on its row.
  void SetIndexName(const std::string& name);
  const std::string& IndexName() const { return index_name_; }
  // Activates an unnamed ascending, case-sensitive index on these fields; empty: none.
  void SetIndexFieldNames(const std::string& fields);
  const std::string& IndexFieldNames() const { return index_field_names_; }
  const std::vector<IndexDef>& IndexDefs() const { return index_defs_; }

  // --- Clone cursors ----------------------------------------------------------------------
  // Makes this data set a second cursor on the source's rows, on its first row. With
  // keep_settings it takes the source's filter and indexes too; otherwise it has none.
  void CloneCursor(ClientDataSet& source, bool keep_settings = false);
  bool SharesRowsWith(const ClientDataSet& other) const { return store_ == other.store_; }

  // --- Packets and files ------------------------------------------------------------------
  // Every row (whatever the filter), in row order.
  TableImage Image() const;
  // Replaces fields and rows; the cursor goes to the first row.
  void LoadImage(TableImage image);
  // The data set as a data packet: a variant array ["ZELDATA", fields, rows] where fields is an
  // array of [name, type name, size] and rows an array of value arrays. SetData accepts exactly
  // that and raises Error for anything else.
  Variant Data() const;
  void SetData(const Variant& packet);
  // A file holds the binary format (file_format.h) or the JSON form (json_form.h); a load tells
  // them by content. A save keeps the form of the file it replaces (binary for a new file),
  // writing a temporary file and renaming it over the old one; a load that fails leaves the data
  // set without fields or rows.
  void SaveToFile(const std::string& path) const;
  void LoadFromFile(const std::string& path);

 private:
  friend class Field;

  struct ActiveIndex {
    std::string fields;  // as given, to resolve again when the fields are replaced
    std::vector<int> columns;
    IndexOptions options;
  };

  const Variant& current_value(int column) const;
  void set_pending(int column, const Variant& value);

  // The cursor's rows in walking order, rebuilt when a change it depends on happened.
  void sync() const;
  void rebuild_view() const;
  bool view_is_store() const { return !active_filter() && !index_; }
  const FilterExpression* active_filter() const {
    return filtered_ && filter_ ? filter_.get() : nullptr;
  }
  size_t view_size() const;
  const std::shared_ptr<Record>& view_at(size_t i) const;
  uint64_t dependency_sum() const;
  void mark_seen() const;
  void move_to(size_t position) const;
  void check_active() const;
  void check_browse();  // posts a pending edit
  void ensure_fields();
  void invalidate_view() { seen_rows_ = ~uint64_t{0}; }
  void on_layout_change() const;
  std::shared_ptr<const FilterExpression> compile_filter(const std::string& text) const;
  ActiveIndex resolve_index(const std::string& fields, IndexOptions options) const;
  void set_active_index(std::unique_ptr<ActiveIndex> index);

  std::shared_ptr<RecordStore> store_;
  std::vector<FieldDef> field_defs_;
  std::vector<std::unique_ptr<Field>> fields_;  // built for store_->layout_version
  uint64_t fields_layout_ = ~uint64_t{0};

  // Cursor position. `current_` is the row the cursor is on (kept across rebuilds so the cursor
  // stays on its row); `position_` its place in the view. Both may be stale until sync().
  mutable std::shared_ptr<Record> current_;
  mutable size_t position_ = 0;
  mutable bool bof_ = true;
  mutable bool eof_ = true;

  // The view when a filter or an index is active; otherwise the store's rows are the view.
  mutable std::vector<std::shared_ptr<Record>> view_;
  mutable uint64_t seen_layout_ = ~uint64_t{0};
  mutable uint64_t seen_rows_ = ~uint64_t{0};
  mutable uint64_t seen_columns_ = 0;

  State state_ = State::Browse;
  std::vector<Variant> pending_;  // values being edited or inserted
  // Edit: the row the pending values go to. Kept apart from current_, which follows the rows
  // when another cursor deletes the edited row in the meantime.
  std::shared_ptr<Record> edit_target_;
  std::shared_ptr<Record> insert_before_;  // Insert: the row the new one goes before

  std::string filter_text_;
  // Compiled for the current fields; recompiled (or dropped) when the fields are replaced.
  mutable std::shared_ptr<const FilterExpression> filter_;
  // Filters compiled by text, so a loop that switches between a few filter texts parses each
  // text once. Cleared when the fields change.
  mutable std::map<std::string, std::shared_ptr<const FilterExpression>> filter_cache_;
  bool filtered_ = false;
  bool filter_case_insensitive_ = false;

  std::vector<IndexDef> index_defs_;
  std::string index_name_;
  std::string index_field_names_;
  mutable std::unique_ptr<ActiveIndex> index_;
};

}  // namespace zel
