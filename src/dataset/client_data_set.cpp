/*
 * Implements a cursor over a row store that several cursors can share: the rows, fields and
 * version counters live in the shared RecordStore, while each cursor keeps its own position,
 * pending edit, filter and local index. Each cursor walks either the store's rows directly or a
 * private view of row pointers, filtered and sorted, which sync() rebuilds lazily by comparing the
 * store's layout, row and per-column versions with the ones it last saw. Edits go through a
 * pending buffer: Append, Insert and Edit fill it, Field::set converts values into it, and Post
 * writes it back and bumps the versions other cursors watch. Navigation, Locate and changes to the
 * filter or the active index call check_browse first, so a pending edit is posted before the
 * cursor moves.
 */
#include "dataset/client_data_set.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "dataset/value_order.h"

namespace zel {

namespace {

// One shared null, so current_value can return a reference even when the cursor has no row.
const Variant& null_value() {
  static const Variant kNull = Variant::null();
  return kNull;
}

// Splits on ';' and keeps only the parts that are not empty after Trim, so "A;;B" gives two names.
std::vector<std::string> split_field_list(const std::string& fields) {
  std::vector<std::string> names;
  for (const std::string& part : Split(fields, ';')) {
    std::string name = Trim(part);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Same type and same value: a posted edit that stores what was there changes nothing.
bool identical(const Variant& a, const Variant& b) {
  // The type check matters because operator== treats Integer 1 and Float 1.0 as equal; without it
  // Post would keep the old representation and leave the column version unchanged.
  return a.type() == b.type() && a == b;
}

}  // namespace

// --- Fields -------------------------------------------------------------------------------

void ClientDataSet::AddFieldDef(const std::string& name, FieldType type, int size) {
  // Only records the definition; the store is untouched until CreateDataSet.
  field_defs_.push_back(FieldDef{name, type, size});
}

void ClientDataSet::CreateDataSet() {
  CreateDataSet(field_defs_);
}

void ClientDataSet::CreateDataSet(std::vector<FieldDef> fields) {
  // Replaces fields and rows through LoadImage with an empty row list.
  LoadImage(TableImage{std::move(fields), {}});
}

// Field objects hold only the owner and a column index, so they are rebuilt whenever the store's
// layout version differs; references returned earlier are destroyed by the clear.
void ClientDataSet::ensure_fields() {
  // fields_layout_ starts at all ones, and CloneCursor resets it to that, so the first call always
  // builds.
  if (fields_layout_ == store_->layout_version) return;
  fields_.clear();
  for (size_t i = 0; i < store_->fields.size(); ++i) {
    fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i)));
  }
  fields_layout_ = store_->layout_version;
}

// The range is checked after ensure_fields, since the count follows the current layout.
Field& ClientDataSet::FieldAt(int index) {
  ensure_fields();
  if (index < 0 || index >= static_cast<int>(fields_.size())) {
    throw Error("Field index " + std::to_string(index) + " out of range");
  }
  return *fields_[static_cast<size_t>(index)];
}

// A negative index from the store's lookup means absent.
Field* ClientDataSet::FindField(const std::string& name) {
  const int index = store_->find(name);
  if (index < 0) return nullptr;
  return &FieldAt(index);
}

Field& ClientDataSet::FieldByName(const std::string& name) {
  Field* field = FindField(name);
  if (!field) throw FieldNotFoundError(name);
  return *field;
}

// Field accessors read the definition through the owner's store on each call rather than caching
// it.
const std::string& Field::FieldName() const {
  return owner_->store_->fields[static_cast<size_t>(index_)].name;
}
FieldType Field::DataType() const {
  return owner_->store_->fields[static_cast<size_t>(index_)].type;
}
int Field::Size() const {
  return owner_->store_->fields[static_cast<size_t>(index_)].size;
}
// In Edit or Insert state this is the pending value, not the stored one.
Variant Field::Value() const {
  return owner_->current_value(index_);
}
void Field::set(const Variant& value) {
  owner_->set_pending(index_, value);
}

// Browse syncs first so rows changed or deleted through other cursors are seen; Edit and Insert
// read the buffer filled by Edit (row values) or Append/Insert (nulls).
const Variant& ClientDataSet::current_value(int column) const {
  if (state_ != State::Browse) return pending_[static_cast<size_t>(column)];
  sync();
  if (!current_) return null_value();
  return current_->values[static_cast<size_t>(column)];
}

// coerce_to_field runs before the assignment, so a failed conversion throws and leaves the pending
// value as it was.
void ClientDataSet::set_pending(int column, const Variant& value) {
  if (state_ == State::Browse) {
    throw Error("Data set not in edit or insert mode (field '" +
                store_->fields[static_cast<size_t>(column)].name + "')");
  }
  pending_[static_cast<size_t>(column)] =
      coerce_to_field(store_->fields[static_cast<size_t>(column)], value);
}

// --- The view ------------------------------------------------------------------------------

size_t ClientDataSet::view_size() const {
  // Without an active filter or index the store's rows are the view and view_ is not maintained.
  return view_is_store() ? store_->rows.size() : view_.size();
}

const std::shared_ptr<Record>& ClientDataSet::view_at(size_t i) const {
  return view_is_store() ? store_->rows[i] : view_[i];
}

// Sums the versions of the columns the active filter reads and the index sorts by; a Post that
// changes such a column increments its version and so the sum, forcing a rebuild, while edits to
// other columns leave it alone. Example: filter on column 2 at version 5, index on column 0 at
// version 3 gives 8; changing column 2 makes it 9.
uint64_t ClientDataSet::dependency_sum() const {
  uint64_t sum = 0;
  if (const FilterExpression* f = active_filter()) {
    for (int c : f->columns()) sum += store_->column_versions[static_cast<size_t>(c)];
  }
  if (index_) {
    for (int c : index_->columns) sum += store_->column_versions[static_cast<size_t>(c)];
  }
  return sum;
}

// Records the versions the view now reflects, so the next sync can take its fast path.
void ClientDataSet::mark_seen() const {
  seen_layout_ = store_->layout_version;
  seen_rows_ = store_->row_version;
  seen_columns_ = dependency_sum();
}

// The cache is cleared because compiled filters are bound to the old field list; the filter text
// itself is kept.
void ClientDataSet::on_layout_change() const {
  filter_cache_.clear();
  filter_.reset();
  if (!EmptyString(filter_text_)) {
    try {
      filter_ = compile_filter(filter_text_);
    } catch (const FilterError&) {
      // The new fields do not have what the filter reads: the filter no longer applies.
    }
  }
  if (index_) {
    try {
      // The index is resolved again from the field text it was given, since column numbers may
      // differ in the new layout.
      index_ = std::make_unique<ActiveIndex>(resolve_index(index_->fields, index_->options));
    } catch (const FieldNotFoundError&) {
      // The index's fields are gone with the old layout: walk in row order.
      index_.reset();
    }
  }
}

// Reconciles the view and the cursor with the shared store; called from const readers, so the
// cursor fields it updates are mutable.
void ClientDataSet::sync() const {
  if (seen_layout_ != store_->layout_version) {
    on_layout_change();
    // All ones never equals a row version in practice, which guarantees the rebuild and reposition
    // below.
    seen_rows_ = ~uint64_t{0};
  }
  if (seen_rows_ == store_->row_version && seen_columns_ == dependency_sum()) return;
  // With the store as the view there is nothing to rebuild; only the position needs checking.
  if (!view_is_store()) rebuild_view();
  const size_t n = view_size();
  const size_t old_position = position_;
  bool found = false;
  if (current_ && !current_->deleted) {
    // Most changes leave the row where it was or one place up; try those before a scan.
    for (size_t guess : {position_, position_ - 1}) {
      if (guess < n && view_at(guess) == current_) {
        position_ = guess;
        found = true;
        break;
      }
    }
    for (size_t i = 0; !found && i < n; ++i) {
      if (view_at(i) == current_) {
        position_ = i;
        found = true;
      }
    }
  }
  // Example: the view shrank from 10 rows to 3 with the cursor at position 7, so it lands on
  // position 2 with Eof; at position 3 it would take the row now at 3.
  if (!found) {
    // The row went away (deleted, or no longer in the filter): the cursor takes the row that
    // followed it, or the new last row with Eof set.
    if (n == 0) {
      current_.reset();
      position_ = 0;
      bof_ = eof_ = true;
    } else if (old_position >= n) {
      position_ = n - 1;
      eof_ = true;
      bof_ = false;
    } else {
      position_ = old_position;
      eof_ = false;
      // Bof survives only if it was already set and the cursor is still on the first row.
      bof_ = bof_ && position_ == 0;
    }
    if (n > 0) current_ = view_at(position_);
  }
  mark_seen();
}

// Filters first, then sorts only the rows that passed.
void ClientDataSet::rebuild_view() const {
  view_.clear();
  view_.reserve(store_->rows.size());
  const FilterExpression* filter = active_filter();
  for (const auto& row : store_->rows) {
    if (!filter || filter->matches(row->values)) view_.push_back(row);
  }
  if (!index_) return;
  const ActiveIndex& index = *index_;
  const std::vector<FieldDef>& fields = store_->fields;
  // Keys are taken once per row (texts folded once for a case-insensitive index), then the rows
  // are sorted by them; a stable sort keeps rows with equal keys in row order.
  struct Keyed {
    std::vector<Variant> key;
    std::shared_ptr<Record> row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(view_.size());
  for (auto& row : view_) {
    Keyed k;
    k.key.reserve(index.columns.size());
    for (int c : index.columns) {
      const Variant& v = row->values[static_cast<size_t>(c)];
      // Only Text values are folded, so a Variant field mixing texts and numbers keeps its numbers
      // unchanged.
      const bool fold = index.options.case_insensitive && v.type() == Variant::Type::Text;
      k.key.push_back(fold ? Variant(fold_case(v.as_string())) : v);
    }
    k.row = std::move(row);
    keyed.push_back(std::move(k));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    for (size_t i = 0; i < index.columns.size(); ++i) {
      const FieldType type = fields[static_cast<size_t>(index.columns[i])].type;
      const int order = compare_field_values(type, a.key[i], b.key[i], false);
      // Descending only flips the result of a non-zero comparison; ties return false, so rows with
      // equal keys keep row order in both directions.
      if (order != 0) return index.options.descending ? order > 0 : order < 0;
    }
    return false;
  });
  // The sorted rows are moved back into view_, which keeps its size.
  for (size_t i = 0; i < keyed.size(); ++i) view_[i] = std::move(keyed[i].row);
}

// No bounds check: callers pass a position below view_size(), and position_ and current_ are
// always set together here.
void ClientDataSet::move_to(size_t position) const {
  position_ = position;
  current_ = view_at(position);
}

void ClientDataSet::check_active() const {
  if (!Active()) throw Error("Cannot perform this operation on a data set without fields");
}

// Posting may throw, for example when the edited row was deleted elsewhere; the caller then does
// not move.
void ClientDataSet::check_browse() {
  if (state_ != State::Browse) Post();
}

// --- Cursor ---------------------------------------------------------------------------------

void ClientDataSet::First() {
  check_browse();
  sync();
  // Bof is always set; Eof only when there is no row, in which case the cursor is not moved.
  eof_ = view_size() == 0;
  bof_ = true;
  if (!eof_) move_to(0);
}

void ClientDataSet::Last() {
  check_browse();
  sync();
  const size_t n = view_size();
  // Last sets Eof even when rows exist, so a loop testing Eof after Last ends at once; Prior or
  // First clears it.
  eof_ = true;
  bof_ = n == 0;
  if (n > 0) move_to(n - 1);
}

void ClientDataSet::Next() {
  check_browse();
  sync();
  const size_t n = view_size();
  // Example: with 3 rows at position 2, 2 + 1 >= 3 sets Eof and the cursor stays on the third row.
  if (n == 0 || position_ + 1 >= n) {
    eof_ = true;
    bof_ = bof_ && n == 0;
    return;
  }
  move_to(position_ + 1);
  bof_ = eof_ = false;
}

void ClientDataSet::Prior() {
  check_browse();
  sync();
  const size_t n = view_size();
  // At the first row Prior sets Bof without moving; Eof stays only when the view is empty.
  if (n == 0 || position_ == 0) {
    bof_ = true;
    eof_ = eof_ && n == 0;
    return;
  }
  move_to(position_ - 1);
  bof_ = eof_ = false;
}

bool ClientDataSet::Eof() const {
  sync();
  // An empty view reports Eof and Bof whatever the flags hold.
  return eof_ || view_size() == 0;
}

bool ClientDataSet::Bof() const {
  sync();
  return bof_ || view_size() == 0;
}

int ClientDataSet::RecNo() const {
  sync();
  return view_size() == 0 ? 0 : static_cast<int>(position_) + 1;
}

int ClientDataSet::RecordCount() const {
  sync();
  return static_cast<int>(view_size());
}

void ClientDataSet::SetRecNo(int rec_no) {
  check_browse();
  sync();
  // Valid range is 1 to view_size(); with 4 rows SetRecNo(4) moves to position 3.
  if (rec_no < 1 || static_cast<size_t>(rec_no) > view_size()) {
    throw Error("Record number " + std::to_string(rec_no) + " out of range");
  }
  move_to(static_cast<size_t>(rec_no - 1));
  bof_ = eof_ = false;
}

// --- Editing --------------------------------------------------------------------------------

void ClientDataSet::Append() {
  check_active();
  check_browse();
  // New rows start as nulls; fields never set stay null when posted.
  pending_.assign(store_->fields.size(), Variant::null());
  // No row to insert before: Post puts the row at the end of the store.
  insert_before_.reset();
  state_ = State::Insert;
}

void ClientDataSet::Insert() {
  check_active();
  check_browse();
  sync();
  pending_.assign(store_->fields.size(), Variant::null());
  // Post inserts before this row in store order, which can differ from the view's order while an
  // index is active.
  insert_before_ = view_size() == 0 ? nullptr : current_;
  state_ = State::Insert;
}

void ClientDataSet::Edit() {
  check_active();
  // Already editing or inserting: the call changes nothing.
  if (state_ != State::Browse) return;
  sync();
  if (view_size() == 0) throw Error("Cannot perform this operation on an empty data set");
  // A copy, so Cancel leaves the row untouched.
  pending_ = current_->values;
  edit_target_ = current_;
  state_ = State::Edit;
}

void ClientDataSet::Post() {
  if (state_ == State::Browse) return;
  if (state_ == State::Edit) {
    // Another cursor's Delete sets the deleted flag, and the shared pointer keeps the record alive
    // so this check can still read it.
    if (edit_target_->deleted) {
      Cancel();
      throw Error("The row being edited was deleted through another cursor");
    }
    for (size_t c = 0; c < pending_.size(); ++c) {
      // Only changed columns are written and only their versions bumped, not the row version, so
      // cursors whose filter and index ignore them skip the rebuild.
      if (!identical(edit_target_->values[c], pending_[c])) {
        edit_target_->values[c] = std::move(pending_[c]);
        ++store_->column_versions[c];
      }
    }
  } else {
    auto record = std::make_shared<Record>();
    record->values = std::move(pending_);
    auto& rows = store_->rows;
    size_t at = rows.size();
    // If the row to insert before was deleted meanwhile, the new row goes to the end.
    if (insert_before_ && !insert_before_->deleted) at = store_->position_of(insert_before_.get());
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), record);
    ++store_->row_version;
    // The cursor goes to the new row; in row order that is where it was put.
    current_ = record;
    // With a view, sync finds the new row by scanning; if the filter rejects it, sync moves to the
    // row at the old position instead.
    if (view_is_store()) position_ = at;
  }
  pending_.clear();
  insert_before_.reset();
  edit_target_.reset();
  state_ = State::Browse;
  sync();
  bof_ = eof_ = false;
  // Bof and Eof were cleared for the new row; an empty view, when the filter rejects it, sets both
  // again.
  if (view_size() == 0) bof_ = eof_ = true;
}

void ClientDataSet::Cancel() {
  pending_.clear();
  edit_target_.reset();
  insert_before_.reset();
  state_ = State::Browse;
}

void ClientDataSet::Delete() {
  check_active();
  // An unposted new row is simply dropped.
  if (state_ == State::Insert) {
    Cancel();
    return;
  }
  // A pending edit is discarded, not posted, before the row is deleted.
  Cancel();
  sync();
  if (view_size() == 0) throw Error("Cannot perform this operation on an empty data set");
  auto& rows = store_->rows;
  // In row order the cursor position is the store index; otherwise the store is searched for the
  // record.
  const size_t at = view_is_store() ? position_ : store_->position_of(current_.get());
  // The flag lets other cursors and their edits, which still hold this record, see that it is
  // gone.
  current_->deleted = true;
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
  ++store_->row_version;
  // Removing a row changes neither the filter's verdict on the others nor their order, so this
  // cursor's view only loses the row.
  if (!view_is_store()) view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(position_));
  const size_t n = view_size();
  if (n == 0) {
    current_.reset();
    position_ = 0;
    bof_ = eof_ = true;
  } else if (position_ >= n) {
    move_to(n - 1);
    eof_ = true;
    bof_ = false;
  } else {
    move_to(position_);
    bof_ = eof_ = false;
  }
  // The view was updated by hand above, so it is marked current instead of being rebuilt.
  mark_seen();
}

void ClientDataSet::EmptyDataSet() {
  check_active();
  Cancel();
  // Every row is flagged deleted so other cursors and their pending edits notice.
  for (auto& row : store_->rows) row->deleted = true;
  store_->rows.clear();
  ++store_->row_version;
  sync();
}

void ClientDataSet::AppendRecord(const std::vector<Variant>& values) {
  // Append posts any earlier pending edit first.
  Append();
  // Fewer values than fields is allowed; the rest stay null.
  if (values.size() > store_->fields.size()) {
    Cancel();
    throw Error("AppendRecord: " + std::to_string(values.size()) + " values for " +
                std::to_string(store_->fields.size()) + " fields");
  }
  try {
    for (size_t i = 0; i < values.size(); ++i) set_pending(static_cast<int>(i), values[i]);
  } catch (const Error&) {
    Cancel();
    throw;
  }
  Post();
}

// --- Locate ---------------------------------------------------------------------------------

namespace {

// One field's key, prepared once before the scan over the rows.
struct LocateKey {
  size_t column = 0;
  FieldType type = FieldType::Text;
  Variant value;     // converted to the field's type; null matches only null
  std::string text;  // text fields: the key text (folded when case-insensitive)
};

bool key_matches(const LocateKey& key, const Variant& value, const LocateOptions& options) {
  // Null and unassigned both count as empty, on either side.
  if (key.value.is_empty()) return value.is_empty();
  if (value.is_empty()) return false;
  switch (key.type) {
    case FieldType::Text: {
      const std::string stored =
          options.case_insensitive ? fold_case(value.as_string()) : value.as_string();
      // Prefix match: key "Sm" matches "Smith"; a stored text shorter than the key never matches.
      if (options.partial_key) return stored.compare(0, key.text.size(), key.text) == 0;
      return stored == key.text;
    }
    case FieldType::Variant:
      if (value.type() == Variant::Type::Text && key.value.type() == Variant::Type::Text) {
        const std::string stored =
            options.case_insensitive ? fold_case(value.as_string()) : value.as_string();
        if (options.partial_key) return stored.compare(0, key.text.size(), key.text) == 0;
        return stored == key.text;
      }
      // Variant fields with non-text values use Variant equality, so 1 and 1.0 match.
      return value == key.value;
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::DateTime:
    case FieldType::Boolean:
      return compare_field_values(key.type, value, key.value, false) == 0;
  }
  return false;
}

}  // namespace

bool ClientDataSet::Locate(const std::string& fields, const Variant& values,
                           LocateOptions options) {
  check_active();
  check_browse();
  sync();
  const std::vector<std::string> names = split_field_list(fields);
  if (names.empty()) throw Error("Locate needs at least one field");
  std::vector<Variant> wanted;
  // A one-element array is unwrapped, so the key 5 and the array [5] locate alike.
  if (names.size() == 1) {
    wanted.push_back(values.is_array() && values.as_array().items.size() == 1
                         ? values.as_array().items[0]
                         : values);
  } else {
    if (!values.is_array() || values.as_array().items.size() != names.size()) {
      throw Error("Locate on " + std::to_string(names.size()) + " fields (" + fields +
                  ") needs an array of as many values");
    }
    wanted = values.as_array().items;
  }
  std::vector<LocateKey> keys;
  for (size_t i = 0; i < names.size(); ++i) {
    const int column = store_->find(names[i]);
    if (column < 0) throw FieldNotFoundError(names[i]);
    LocateKey key;
    key.column = static_cast<size_t>(column);
    const FieldDef& field = store_->fields[key.column];
    key.type = field.type;
    // An empty key becomes null, which matches only empty values.
    if (!wanted[i].is_empty()) {
      if (field.type == FieldType::Text || field.type == FieldType::Variant) {
        key.value = wanted[i];
        // Text keys are converted and folded once here, not for every row.
        if (!wanted[i].is_array()) {
          key.text =
              options.case_insensitive ? fold_case(wanted[i].as_string()) : wanted[i].as_string();
        }
      } else {
        try {
          key.value = coerce_to_field(field, wanted[i]);
        } catch (const ConversionError&) {
          // This returns before later names are looked up, so an unknown field after an
          // unconvertible key raises no error.
          return false;  // a key that is not a value of the field's type matches no row
        }
      }
    } else {
      key.value = Variant::null();
    }
    keys.push_back(std::move(key));
  }
  const size_t n = view_size();
  // The first match in the cursor's own order wins; without one the cursor keeps its row.
  for (size_t i = 0; i < n; ++i) {
    const Record* row = view_at(i).get();
    bool all = true;
    for (const LocateKey& key : keys) {
      if (!key_matches(key, row->values[key.column], options)) {
        all = false;
        break;
      }
    }
    if (all) {
      move_to(i);
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

// --- Filter ---------------------------------------------------------------------------------

std::shared_ptr<const FilterExpression> ClientDataSet::compile_filter(
    const std::string& text) const {
  // The cache key is the text alone, so SetFilterCaseInsensitive must clear it when the comparison
  // mode changes.
  auto it = filter_cache_.find(text);
  if (it != filter_cache_.end()) return it->second;
  // A parse error throws here, so a bad text is never cached.
  auto compiled = FilterExpression::parse(text, store_->fields, filter_case_insensitive_);
  // A walk sets one filter text per item; 256 distinct texts is far more than a loop reuses.
  if (filter_cache_.size() >= 256) filter_cache_.clear();
  filter_cache_.emplace(text, compiled);
  return compiled;
}

void ClientDataSet::SetFilter(const std::string& text) {
  check_browse();
  sync();
  std::shared_ptr<const FilterExpression> compiled;
  // Compiled before anything is assigned, so a FilterError leaves the old text and filter in
  // place.
  if (!EmptyString(text)) compiled = compile_filter(text);
  filter_text_ = text;
  filter_ = std::move(compiled);
  invalidate_view();
  // With filtering off, the new text is stored but the cursor stays put.
  if (filtered_) First();
}

void ClientDataSet::SetFiltered(bool on) {
  check_browse();
  if (filtered_ == on) return;
  filtered_ = on;
  invalidate_view();
  // Runs even with no compiled filter, so toggling always moves to the first row.
  First();
}

void ClientDataSet::SetFilterCaseInsensitive(bool on) {
  check_browse();
  if (filter_case_insensitive_ == on) return;
  filter_case_insensitive_ = on;
  filter_cache_.clear();
  // Recompiles only when a filter is compiled; the fresh cache then holds it under the new mode.
  if (filter_) filter_ = compile_filter(filter_text_);
  invalidate_view();
  if (filtered_) First();
}

// --- Local indexes --------------------------------------------------------------------------

ClientDataSet::ActiveIndex ClientDataSet::resolve_index(const std::string& fields,
                                                        IndexOptions options) const {
  // The field text is kept so on_layout_change can resolve the index again by name.
  ActiveIndex index;
  index.fields = fields;
  index.options = options;
  for (const std::string& name : split_field_list(fields)) {
    const int column = store_->find(name);
    if (column < 0) throw FieldNotFoundError(name);
    index.columns.push_back(column);
  }
  if (index.columns.empty()) throw Error("An index needs at least one field");
  return index;
}

void ClientDataSet::set_active_index(std::unique_ptr<ActiveIndex> index) {
  check_browse();
  // Syncing before the swap leaves current_ exact; after the rebuild sync finds that row in the
  // new order.
  sync();  // settle the current row before the order changes
  index_ = std::move(index);
  invalidate_view();
}

void ClientDataSet::AddIndex(const std::string& name, const std::string& fields,
                             IndexOptions options) {
  if (EmptyString(name)) throw Error("An index needs a name");
  // Resolved first, so unknown fields throw before the definition is stored.
  ActiveIndex resolved = resolve_index(fields, options);
  auto it = std::find_if(index_defs_.begin(), index_defs_.end(),
                         [&](const IndexDef& d) { return SameText(d.name, name); });
  if (it != index_defs_.end()) {
    *it = IndexDef{name, fields, options};
  } else {
    index_defs_.push_back(IndexDef{name, fields, options});
  }
  // Replacing the active definition applies the new fields and options right away.
  if (SameText(index_name_, name)) {
    set_active_index(std::make_unique<ActiveIndex>(std::move(resolved)));
  }
}

void ClientDataSet::DeleteIndex(const std::string& name) {
  auto it = std::find_if(index_defs_.begin(), index_defs_.end(),
                         [&](const IndexDef& d) { return SameText(d.name, name); });
  if (it == index_defs_.end()) throw Error("Index '" + name + "' not found");
  index_defs_.erase(it);
  // Deleting the active index returns the cursor to row order.
  if (SameText(index_name_, name)) {
    index_name_.clear();
    set_active_index(nullptr);
  }
}

void ClientDataSet::ClearIndexes() {
  index_defs_.clear();
  index_name_.clear();
  index_field_names_.clear();
  set_active_index(nullptr);
}

void ClientDataSet::SetIndexName(const std::string& name) {
  if (EmptyString(name)) {
    index_name_.clear();
    set_active_index(nullptr);
    return;
  }
  auto it = std::find_if(index_defs_.begin(), index_defs_.end(),
                         [&](const IndexDef& d) { return SameText(d.name, name); });
  if (it == index_defs_.end()) throw Error("Index '" + name + "' not found");
  // Resolved before any name changes, so a failure leaves the active index as it was.
  auto resolved = std::make_unique<ActiveIndex>(resolve_index(it->fields, it->options));
  // The stored spelling is kept, not the argument's.
  index_name_ = it->name;
  // A named index and field names are exclusive; setting one clears the other.
  index_field_names_.clear();
  set_active_index(std::move(resolved));
}

void ClientDataSet::SetIndexFieldNames(const std::string& fields) {
  if (EmptyString(fields)) {
    index_field_names_.clear();
    // Clearing the field names leaves an active named index in place.
    if (index_name_.empty()) set_active_index(nullptr);
    return;
  }
  auto resolved = std::make_unique<ActiveIndex>(resolve_index(fields, IndexOptions{}));
  index_field_names_ = fields;
  index_name_.clear();
  set_active_index(std::move(resolved));
}

// --- Clone cursors --------------------------------------------------------------------------

void ClientDataSet::CloneCursor(ClientDataSet& source, bool keep_settings) {
  // The source posts its pending edit, so the clone sees it.
  source.check_browse();
  // This cursor's own pending edit is discarded, not posted.
  Cancel();
  store_ = source.store_;
  // Field objects of the old store are dropped; the all-ones layout makes FieldAt rebuild them.
  fields_.clear();
  fields_layout_ = ~uint64_t{0};
  filter_cache_.clear();
  if (keep_settings) {
    filter_text_ = source.filter_text_;
    filter_ = source.filter_;
    filtered_ = source.filtered_;
    filter_case_insensitive_ = source.filter_case_insensitive_;
    index_defs_ = source.index_defs_;
    index_name_ = source.index_name_;
    index_field_names_ = source.index_field_names_;
    // The index is copied because each cursor owns its own; its columns are valid, as the store is
    // the same.
    index_ = source.index_ ? std::make_unique<ActiveIndex>(*source.index_) : nullptr;
  } else {
    filter_text_.clear();
    filter_.reset();
    filtered_ = false;
    filter_case_insensitive_ = false;
    index_defs_.clear();
    index_name_.clear();
    index_field_names_.clear();
    index_.reset();
  }
  current_.reset();
  position_ = 0;
  seen_layout_ = store_->layout_version;  // the settings above are for these fields already
  // Forces a rebuild with the new settings before First places the cursor.
  invalidate_view();
  First();
}

}  // namespace zel
