/*
 * Converts between the JSON form of a client data set and its table image (field definitions plus
 * rows of variants), in both directions. Reading starts at json_to_table, which sends an array to
 * rows_of_objects, where column types are inferred from the values, and an object to
 * explicit_form, where fields are declared. Both convert each cell with json_to_field_value, which
 * hands variant fields to json_to_value. Writing goes through table_to_json and value_to_json and
 * always produces the explicit form with rows as arrays. Faults carry a place string that grows as
 * the walk descends, and json_text_to_table turns them into IoError for files.
 */
#include "dataset/json_form.h"

#include <cmath>
#include <map>
#include <unordered_set>

#include "core/formats.h"
#include "dataset/json_reader.h"

namespace zel {

namespace {

using json = DataSetJson;

// Every format fault passes through here, so each message begins with its place followed by ": ".
[[noreturn]] void fail(const std::string& place, const std::string& what) {
  throw DataSetFormatError(place + ": " + what);
}

// For example, place "'a.cds'", row 2 and column "CD" give "'a.cds'[2].CD".
std::string cell_place(const std::string& place, size_t row, const std::string& column) {
  return place + "[" + std::to_string(row) + "]." + column;
}

// Where a cell is, for a message: its text is made only when a message needs it.
struct CellPlace {
  // These are references, so a CellPlace must not outlive the strings it names; it is only built
  // as a temporary argument.
  const std::string& place;
  size_t row;
  const std::string& column;
  std::string text() const { return cell_place(place, row, column); }
};

// A JSON value as the value of a field of that type.
Variant json_to_field_value(const json& value, const FieldDef& field, const CellPlace& place) {
  // Null is accepted for every field type before the type is looked at.
  if (value.is_null()) return Variant::null();
  // This never returns, since fail throws; the Variant return type only lets each case write
  // return wrong().
  auto wrong = [&]() -> Variant {
    fail(place.text(),
         std::string("expected ") + field_type_name(field.type) + ", got " + value.dump());
  };
  switch (field.type) {
    case FieldType::Text:
      if (value.is_string()) return coerce_to_field(field, Variant(value.get<std::string>()));
      // A number is kept as its JSON text (2.5 becomes "2.5") and then coerced like a string.
      if (value.is_number()) return coerce_to_field(field, Variant(value.dump()));
      return wrong();
    case FieldType::Float: {
      if (value.is_number()) return Variant(value.get<double>());
      double d = 0;
      // Numeric text is accepted too, so "2.5" becomes 2.5 when TryStrToFloat reads it.
      if (value.is_string() && TryStrToFloat(value.get<std::string>(), d)) return Variant(d);
      return wrong();
    }
    case FieldType::Integer: {
      int64_t whole = 0;
      // A JSON integer that fits 64 bits is taken as it is, before any float could round it.
      if (json_int64(value, whole)) return Variant(whole);
      double d = 0;
      if (value.is_number())
        d = value.get<double>();
      else if (!value.is_string() || !TryStrToFloat(value.get<std::string>(), d))
        return wrong();
      // A float or numeric text must be whole and below 9e15 in magnitude: 3.0 gives 3, while 3.5
      // and 1e16 are refused.
      if (std::trunc(d) != d || std::fabs(d) >= 9e15) return wrong();
      return Variant(static_cast<int64_t>(d));
    }
    case FieldType::Boolean:
      if (value.is_boolean()) return Variant(value.get<bool>());
      return wrong();
    case FieldType::DateTime: {
      DateTime dt;
      // Only text that TryStrToDateTime reads is a date-time; numbers are refused.
      if (value.is_string() && TryStrToDateTime(value.get<std::string>(), dt)) return Variant(dt);
      fail(place.text(), "expected date-time text \"YYYY-MM-DDTHH:MM:SS\", got " + value.dump());
    }
    case FieldType::Variant:
      // A variant field takes whatever json_to_value accepts, nested arrays included; an object
      // throws.
      return json_to_value(value, place.text());
  }
  return wrong();
}

// Absent keys and nulls do not vote, and an object anywhere in the column is a fault, not a type.
FieldType infer_column_type(const json& rows, const std::string& column, const std::string& place) {
  bool strings = false, numbers = false, booleans = false, others = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    auto it = rows[r].find(column);
    if (it == rows[r].end() || it->is_null()) continue;
    if (it->is_string())
      strings = true;
    else if (it->is_number())
      numbers = true;
    else if (it->is_boolean())
      booleans = true;
    else if (it->is_object())
      fail(cell_place(place, r, column), "an object is not a value");
    else
      others = true;
  }
  // For example, "10" and 2.5 give Text, true and 1 give Variant, an array gives Variant, and a
  // column of nulls only gives Text.
  if (others || (booleans && (strings || numbers))) return FieldType::Variant;
  if (booleans) return FieldType::Boolean;
  if (numbers && !strings) return FieldType::Float;
  return FieldType::Text;
}

// This works in two passes. The first collects names in order of first appearance across all rows.
// The second types each column over all rows and builds every row in that column order.
TableImage rows_of_objects(const json& rows, const std::string& place) {
  std::vector<std::string> columns;
  std::map<std::string, bool> seen;
  std::unordered_set<std::string> folded;  // fold_case of every column
  for (size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].is_object()) {
      fail(place + "[" + std::to_string(r) + "]", "expected a row object, got " + rows[r].dump());
    }
    for (const auto& [key, value] : rows[r].items()) {
      // A key already taken from an earlier row is not checked again, so the case-folded duplicate
      // test only meets new names.
      if (seen.count(key)) continue;
      // Field names are found without regard to case: "VRTOT" and "vrTot" would be one field
      // of two columns, and the second could never be read.
      if (key.empty()) fail(cell_place(place, r, key), "a field without a name");
      if (!folded.insert(fold_case(key)).second) {
        fail(cell_place(place, r, key), "duplicate field " + key);
      }
      seen.emplace(key, true);
      columns.push_back(key);
    }
  }
  TableImage image;
  for (const std::string& c : columns) {
    // Inferred columns get size 0, which table_to_json leaves out when writing.
    image.fields.push_back(FieldDef{c, infer_column_type(rows, c, place), 0});
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<Variant> row;
    for (const FieldDef& f : image.fields) {
      auto it = rows[r].find(f.name);
      row.push_back(it == rows[r].end()
                        ? Variant::null()
                        : json_to_field_value(*it, f, CellPlace{place, r, f.name}));
    }
    image.rows.push_back(std::move(row));
  }
  return image;
}

// Only "fields" and "rows" are allowed; "fields" is required, and an absent "rows" yields a table
// with no rows.
TableImage explicit_form(const json& value, const std::string& place) {
  for (const auto& [key, v] : value.items()) {
    if (key != "fields" && key != "rows") fail(place + "." + key, "unknown key");
  }
  auto fields_it = value.find("fields");
  if (fields_it == value.end() || !fields_it->is_array()) {
    fail(place + ".fields", "expected an array of fields");
  }
  TableImage image;
  for (size_t i = 0; i < fields_it->size(); ++i) {
    const json& f = (*fields_it)[i];
    const std::string fplace = place + ".fields[" + std::to_string(i) + "]";
    if (!f.is_object()) fail(fplace, "expected {\"name\", \"type\", \"size\"}, got " + f.dump());
    FieldDef def;
    auto name = f.find("name");
    if (name == f.end() || !name->is_string() || name->get<std::string>().empty()) {
      fail(fplace + ".name", "expected a field name");
    }
    def.name = name->get<std::string>();
    auto type = f.find("type");
    if (type != f.end()) {
      // When "type" is absent, def.type keeps the FieldDef default.
      if (!type->is_string() || !parse_field_type(type->get<std::string>(), def.type)) {
        fail(fplace + ".type",
             "expected text, float, integer, boolean, datetime or variant, got " + type->dump());
      }
    }
    auto size = f.find("size");
    if (size != f.end()) {
      // The size must be a JSON integer from 0 to 1 << 20 (1048576) characters.
      if (!size->is_number_integer() || size->get<int64_t>() < 0 ||
          size->get<int64_t>() > 1 << 20) {
        fail(fplace + ".size", "expected a size in characters, got " + size->dump());
      }
      def.size = static_cast<int>(size->get<int64_t>());
    }
    // Names are compared case-folded against each earlier field, so "cd" after "CD" is a
    // duplicate.
    for (const FieldDef& other : image.fields) {
      if (fold_case(other.name) == fold_case(def.name))
        fail(fplace + ".name", "duplicate field " + def.name);
    }
    image.fields.push_back(std::move(def));
  }
  auto rows_it = value.find("rows");
  if (rows_it != value.end() && !rows_it->is_array())
    fail(place + ".rows", "expected an array of rows");
  // The static empty array lets an absent "rows" run through the same loop with no iterations.
  static const json kNoRows = json::array();
  const json& rows = rows_it == value.end() ? kNoRows : *rows_it;
  for (size_t r = 0; r < rows.size(); ++r) {
    const json& row = rows[r];
    const std::string rplace = place + "[" + std::to_string(r) + "]";
    std::vector<Variant> values;
    if (row.is_array()) {
      // An array row must hold exactly one value per field, matched by position.
      if (row.size() != image.fields.size()) {
        fail(rplace, "expected " + std::to_string(image.fields.size()) + " values, got " +
                         std::to_string(row.size()));
      }
      for (size_t c = 0; c < row.size(); ++c) {
        values.push_back(json_to_field_value(row[c], image.fields[c],
                                             CellPlace{place, r, image.fields[c].name}));
      }
    } else if (row.is_object()) {
      // Object keys must match a field name exactly, case included; fields the row leaves out
      // become null.
      for (const auto& [key, v] : row.items()) {
        bool known = false;
        for (const FieldDef& f : image.fields) known = known || f.name == key;
        if (!known) fail(cell_place(place, r, key), "no such field");
      }
      for (const FieldDef& f : image.fields) {
        auto it = row.find(f.name);
        values.push_back(it == row.end()
                             ? Variant::null()
                             : json_to_field_value(*it, f, CellPlace{place, r, f.name}));
      }
    } else {
      fail(rplace, "expected a row array or object, got " + row.dump());
    }
    image.rows.push_back(std::move(values));
  }
  return image;
}

}  // namespace

// This recurses through arrays, adding "[i]" to the place so a fault deep inside names its path.
Variant json_to_value(const json& value, const std::string& place) {
  switch (value.type()) {
    case json::value_t::null:
      return Variant::null();
    case json::value_t::boolean:
      return Variant(value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      int64_t whole = 0;
      // Beyond a 64-bit integer a whole number is kept as a float, as the parser keeps one
      // below its range.
      return json_int64(value, whole) ? Variant(whole) : Variant(value.get<double>());
    }
    case json::value_t::number_float:
      return Variant(value.get<double>());
    case json::value_t::string:
      return Variant(value.get<std::string>());
    case json::value_t::array: {
      std::vector<Variant> items;
      for (size_t i = 0; i < value.size(); ++i) {
        items.push_back(json_to_value(value[i], place + "[" + std::to_string(i) + "]"));
      }
      return Variant::array_of(std::move(items));
    }
    // Any other JSON kind, including objects, is refused.
    default:
      throw DataSetFormatError(place + ": objects are not values here: " + value.dump());
  }
}

json value_to_json(const Variant& value) {
  using T = Variant::Type;
  switch (value.type()) {
    case T::Unassigned:
    // Unassigned and Null both become JSON null, so reading the value back gives Null.
    case T::Null:
      return nullptr;
    case T::Text:
      return value.as_string();
    case T::Integer:
      return value.as_integer();
    case T::Float:
      return value.as_float();
    case T::Boolean:
      return value.as_boolean();
    case T::DateTime:
      // A date-time is written as text; json_to_value reads it back as plain text, and only a
      // date-time field converts it.
      return IsoDateTime(value.as_date_time());
    case T::Array: {
      json a = json::array();
      for (const Variant& item : value.as_array().items) a.push_back(value_to_json(item));
      return a;
    }
  }
  // This is reached only when the type is none of the cases above.
  return nullptr;
}

TableImage json_to_table(const json& value, const std::string& place) {
  if (value.is_array()) return rows_of_objects(value, place);
  if (value.is_object()) return explicit_form(value, place);
  throw DataSetFormatError(
      place + ": expected a data set (an array of row objects or {\"fields\", \"rows\"}), got " +
      value.dump());
}

// Writes fields, then rows as arrays in field order, so json_to_table reads the result back
// through explicit_form.
json table_to_json(const TableImage& image) {
  json out;
  out["fields"] = json::array();
  for (const FieldDef& f : image.fields) {
    json jf = {{"name", f.name}, {"type", field_type_name(f.type)}};
    // A size of 0 is omitted, matching the inferred columns of rows_of_objects.
    if (f.size > 0) jf["size"] = f.size;
    out["fields"].push_back(std::move(jf));
  }
  out["rows"] = json::array();
  for (const auto& row : image.rows) {
    json jr = json::array();
    for (const Variant& v : row) jr.push_back(value_to_json(v));
    out["rows"].push_back(std::move(jr));
  }
  return out;
}

// Only the shape is checked: three items, the first being the text "ZELDATA"; the other two are
// not inspected.
bool is_data_packet(const Variant& value) {
  if (!value.is_array()) return false;
  const VariantArray& items = value.as_array();
  return items.items.size() == 3 && items.items[0].type() == Variant::Type::Text &&
         items.items[0].as_string() == "ZELDATA";
}

// A packet is loaded into a ClientDataSet and written from its Image, so its layout is read
// exactly as the data set reads it.
json packet_to_json(const Variant& value) {
  if (!is_data_packet(value)) return value_to_json(value);
  ClientDataSet data_set;
  data_set.SetData(value);
  return table_to_json(data_set.Image());
}

namespace {

std::string_view without_byte_order_mark(std::string_view text) {
  // Strips the three-byte UTF-8 byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace

bool json_int64(const json& value, int64_t& out) {
  // An unsigned value above INT64_MAX is refused. So is any float, even a whole one such as 3.0.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
  } else if (!value.is_number_integer()) {
    return false;
  }
  out = value.get<int64_t>();
  return true;
}

bool is_json_form(std::string_view bytes) {
  bytes = without_byte_order_mark(bytes);
  // Empty or all-blank text is not the JSON form.
  const size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '[');
}

// Syntax faults from parse_json and shape faults from json_to_table both surface as IoError naming
// the source.
TableImage json_text_to_table(std::string_view text, const std::string& source) {
  const std::string_view body = without_byte_order_mark(text);
  json value;
  try {
    value = parse_json(body);
  } catch (const json::exception& e) {
    throw IoError("'" + source + "' is not a client data set: " + e.what());
  }
  try {
    return json_to_table(value, "'" + source + "'");
  } catch (const DataSetFormatError& e) {
    // The place at the start of the message is the quoted source, so the text reads "Client data
    // set file 'x': …".
    throw IoError(std::string("Client data set file ") + e.what());
  } catch (const ConversionError& e) {
    throw IoError("'" + source + "': " + e.what());
  }
}

// The output is indented by two spaces, with a single line end appended.
std::string table_to_json_text(const TableImage& image) {
  return table_to_json(image).dump(2) + "\n";
}

}  // namespace zel
