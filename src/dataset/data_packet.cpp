// Whole-table transfers: images, data packets and filling from query rows.
#include <algorithm>
#include <set>

#include "core/error.h"
#include "dataset/client_data_set.h"

namespace zel {

namespace {

// Text that opens every packet Data builds; SetData refuses an array whose first element is not
// exactly this text.
constexpr const char* kPacketMark = "ZELDATA";

// Each shape check in SetData fails through here, so those errors share one prefix naming what was
// wrong.
[[noreturn]] void bad_packet(const std::string& what) {
  throw Error("Not a data packet: " + what);
}

// The type a column takes from the values a query or a front end gave it.
FieldType type_of_values(const std::vector<std::vector<Variant>>& rows, size_t column) {
  using T = Variant::Type;
  // Only non-empty values count: a column that holds nulls and integers is typed Integer, and
  // positions past a short row's end are skipped.
  std::set<T> seen;
  for (const auto& row : rows) {
    if (column < row.size() && !row[column].is_empty()) seen.insert(row[column].type());
  }
  // A column with no values at all, or no rows, falls back to Text.
  if (seen.empty()) return FieldType::Text;
  if (seen.size() == 1) {
    switch (*seen.begin()) {
      case T::Text:
        return FieldType::Text;
      case T::Integer:
        return FieldType::Integer;
      case T::Float:
        return FieldType::Float;
      case T::Boolean:
        return FieldType::Boolean;
      case T::DateTime:
        return FieldType::DateTime;
      default:
        return FieldType::Variant;
    }
  }
  // Several kinds were seen: the column keeps a concrete type only when every kind is a number or
  // text.
  const bool only_numbers_and_text = std::all_of(seen.begin(), seen.end(), [](T t) {
    return t == T::Integer || t == T::Float || t == T::Text;
  });
  // Integers with floats make Float, e.g. {1, 2.5}; any text among numbers makes Text, e.g. {1,
  // "a"}; other mixes, such as a Boolean with an integer, stay Variant.
  if (only_numbers_and_text) return seen.count(T::Text) ? FieldType::Text : FieldType::Float;
  return FieldType::Variant;
}

}  // namespace

// Copies the field definitions and each row's values out of the store; the result can go to
// LoadImage, encode_table or write_table_file.
TableImage ClientDataSet::Image() const {
  TableImage image;
  image.fields = store_->fields;
  image.rows.reserve(store_->rows.size());
  for (const auto& row : store_->rows) image.rows.push_back(row->values);
  return image;
}

// Replaces the fields and every row with the image's, converting each value through
// coerce_to_field; each row must hold exactly one value per field or Error is thrown.
void ClientDataSet::LoadImage(TableImage image) {
  // Cancel runs before any check, so it happens even when the image is refused below.
  Cancel();
  // Convert every row before touching the store, so a bad value leaves the data set as it was.
  std::vector<std::shared_ptr<Record>> rows;
  rows.reserve(image.rows.size());
  for (size_t r = 0; r < image.rows.size(); ++r) {
    auto& values = image.rows[r];
    // The reported row is 1-based: r = 2 is "Row 3".
    if (values.size() != image.fields.size()) {
      throw Error("Row " + std::to_string(r + 1) + " has " + std::to_string(values.size()) +
                  " values for " + std::to_string(image.fields.size()) + " fields");
    }
    auto record = std::make_shared<Record>();
    record->values.reserve(values.size());
    for (size_t c = 0; c < values.size(); ++c) {
      record->values.push_back(coerce_to_field(image.fields[c], values[c]));
    }
    rows.push_back(std::move(record));
  }
  // Reached only once every row converted, so the store's fields and rows change together here.
  store_->set_fields(std::move(image.fields));
  store_->rows = std::move(rows);
  ++store_->row_version;
  // The old current record and position belong to the replaced rows, so they are cleared before
  // First runs on the new ones.
  current_.reset();
  position_ = 0;
  First();
}

// Each field is named from the column list, typed by type_of_values over that column and given
// size 0 (unlimited text); LoadImage then coerces the values as for any image.
void ClientDataSet::FillFromRows(const std::vector<std::string>& columns,
                                 const std::vector<std::vector<Variant>>& rows) {
  TableImage image;
  for (size_t c = 0; c < columns.size(); ++c) {
    image.fields.push_back(FieldDef{columns[c], type_of_values(rows, c), 0});
  }
  image.rows = rows;
  // Shorter rows are padded with nulls and longer ones cut, so LoadImage's per-row count check
  // always passes: columns {"a", "b"} with row {1, 2, 3} keep {1, 2}.
  for (auto& row : image.rows) row.resize(columns.size(), Variant::null());
  LoadImage(std::move(image));
}

// Errors from FillFromRows propagate, and then no data set is returned.
std::shared_ptr<ClientDataSet> ClientDataSet::from_rows(
    const std::vector<std::string>& columns, const std::vector<std::vector<Variant>>& rows) {
  auto data_set = std::make_shared<ClientDataSet>();
  data_set->FillFromRows(columns, rows);
  return data_set;
}

// Layout, read back by SetData: [kPacketMark, [[name, type name, size], ...], [[value, ...],
// ...]], with type names from field_type_name.
Variant ClientDataSet::Data() const {
  std::vector<Variant> fields;
  for (const FieldDef& f : store_->fields) {
    fields.push_back(Variant::array_of({Variant(f.name), Variant(field_type_name(f.type)),
                                        Variant(static_cast<int64_t>(f.size))}));
  }
  std::vector<Variant> rows;
  rows.reserve(store_->rows.size());
  for (const auto& row : store_->rows) rows.push_back(Variant::array_of(row->values));
  return Variant::array_of({Variant(kPacketMark), Variant::array_of(std::move(fields)),
                            Variant::array_of(std::move(rows))});
}

// Shape faults throw before LoadImage is reached, so the data set keeps its rows when the packet
// is malformed.
void ClientDataSet::SetData(const Variant& packet) {
  if (!packet.is_array() || packet.as_array().items.size() != 3) {
    bad_packet("expected an array of 3 elements, got " + packet.describe());
  }
  const auto& parts = packet.as_array().items;
  if (parts[0].type() != Variant::Type::Text || parts[0].as_string() != kPacketMark) {
    bad_packet("missing the data packet mark");
  }
  if (!parts[1].is_array() || !parts[2].is_array()) bad_packet("fields and rows must be arrays");
  TableImage image;
  for (const Variant& f : parts[1].as_array().items) {
    if (!f.is_array() || f.as_array().items.size() != 3)
      bad_packet("a field is not [name, type, size]");
    const auto& def = f.as_array().items;
    FieldDef field;
    field.name = def[0].as_string();
    // parse_field_type is lenient, so "String" or "date" in a packet are accepted too.
    if (!parse_field_type(def[1].as_string(), field.type)) {
      bad_packet("unknown field type '" + def[1].as_string() + "'");
    }
    field.size = static_cast<int>(def[2].as_integer());
    image.fields.push_back(std::move(field));
  }
  for (const Variant& r : parts[2].as_array().items) {
    if (!r.is_array()) bad_packet("a row is not an array");
    // Row lengths are not checked here; LoadImage rejects a row whose value count differs from the
    // field count.
    image.rows.push_back(r.as_array().items);
  }
  LoadImage(std::move(image));
}

}  // namespace zel
