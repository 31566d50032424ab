#include "api/json_dataset.h"

#include <cmath>
#include <map>

#include "api/dispatcher.h"
#include "core/formats.h"

namespace zel::api {

namespace {

using json = Json;

[[noreturn]] void fail(const std::string& place, const std::string& what) {
  throw RequestError(place + ": " + what);
}

// A data set the request describes: fields the data set refuses (two names that differ only in
// case, for one) make a request that cannot be made, named by its place.
std::shared_ptr<ClientDataSet> loaded(TableImage image, const std::string& place) {
  auto ds = std::make_shared<ClientDataSet>();
  try {
    ds->LoadImage(std::move(image));
  } catch (const Error& e) {
    fail(place, e.what());
  }
  return ds;
}

std::string cell_place(const std::string& place, size_t row, const std::string& column) {
  return place + "[" + std::to_string(row) + "]." + column;
}

// A JSON value as the value of a field of that type.
Variant json_to_field_value(const json& value, const FieldDef& field, const std::string& place) {
  if (value.is_null()) return Variant::null();
  auto wrong = [&]() -> Variant {
    fail(place, std::string("expected ") + field_type_name(field.type) + ", got " + value.dump());
  };
  switch (field.type) {
    case FieldType::Text:
      if (value.is_string()) return coerce_to_field(field, Variant(value.get<std::string>()));
      if (value.is_number()) return coerce_to_field(field, Variant(value.dump()));
      return wrong();
    case FieldType::Float: {
      if (value.is_number()) return Variant(value.get<double>());
      double d = 0;
      if (value.is_string() && TryStrToFloat(value.get<std::string>(), d)) return Variant(d);
      return wrong();
    }
    case FieldType::Integer: {
      if (value.is_number_integer()) return Variant(value.get<int64_t>());
      double d = 0;
      if (value.is_number_float())
        d = value.get<double>();
      else if (!value.is_string() || !TryStrToFloat(value.get<std::string>(), d))
        return wrong();
      if (std::trunc(d) != d || std::fabs(d) >= 9e15) return wrong();
      return Variant(static_cast<int64_t>(d));
    }
    case FieldType::Boolean:
      if (value.is_boolean()) return Variant(value.get<bool>());
      return wrong();
    case FieldType::DateTime: {
      DateTime dt;
      if (value.is_string() && TryStrToDateTime(value.get<std::string>(), dt)) return Variant(dt);
      fail(place, "expected date-time text \"YYYY-MM-DDTHH:MM:SS\", got " + value.dump());
    }
    case FieldType::Variant:
      return json_to_variant(value, ArgType::Variant, place);
  }
  return wrong();
}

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
  if (others || (booleans && (strings || numbers))) return FieldType::Variant;
  if (booleans) return FieldType::Boolean;
  if (numbers && !strings) return FieldType::Float;
  return FieldType::Text;
}

std::shared_ptr<ClientDataSet> rows_of_objects(const json& rows, const std::string& place) {
  std::vector<std::string> columns;
  std::map<std::string, bool> seen;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].is_object()) {
      fail(place + "[" + std::to_string(r) + "]", "expected a row object, got " + rows[r].dump());
    }
    for (const auto& [key, value] : rows[r].items()) {
      if (seen.emplace(key, true).second) columns.push_back(key);
    }
  }
  TableImage image;
  for (const std::string& c : columns) {
    image.fields.push_back(FieldDef{c, infer_column_type(rows, c, place), 0});
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<Variant> row;
    for (const FieldDef& f : image.fields) {
      auto it = rows[r].find(f.name);
      row.push_back(it == rows[r].end()
                        ? Variant::null()
                        : json_to_field_value(*it, f, cell_place(place, r, f.name)));
    }
    image.rows.push_back(std::move(row));
  }
  return loaded(std::move(image), place);
}

std::shared_ptr<ClientDataSet> explicit_form(const json& value, const std::string& place) {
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
      if (!type->is_string() || !parse_field_type(type->get<std::string>(), def.type)) {
        fail(fplace + ".type",
             "expected text, float, integer, boolean, datetime or variant, got " + type->dump());
      }
    }
    auto size = f.find("size");
    if (size != f.end()) {
      if (!size->is_number_integer() || size->get<int64_t>() < 0 ||
          size->get<int64_t>() > 1 << 20) {
        fail(fplace + ".size", "expected a size in characters, got " + size->dump());
      }
      def.size = static_cast<int>(size->get<int64_t>());
    }
    for (const FieldDef& other : image.fields) {
      if (fold_case(other.name) == fold_case(def.name))
        fail(fplace + ".name", "duplicate field " + def.name);
    }
    image.fields.push_back(std::move(def));
  }
  auto rows_it = value.find("rows");
  if (rows_it != value.end() && !rows_it->is_array())
    fail(place + ".rows", "expected an array of rows");
  static const json kNoRows = json::array();
  const json& rows = rows_it == value.end() ? kNoRows : *rows_it;
  for (size_t r = 0; r < rows.size(); ++r) {
    const json& row = rows[r];
    const std::string rplace = place + "[" + std::to_string(r) + "]";
    std::vector<Variant> values;
    if (row.is_array()) {
      if (row.size() != image.fields.size()) {
        fail(rplace, "expected " + std::to_string(image.fields.size()) + " values, got " +
                         std::to_string(row.size()));
      }
      for (size_t c = 0; c < row.size(); ++c) {
        values.push_back(json_to_field_value(row[c], image.fields[c],
                                             cell_place(place, r, image.fields[c].name)));
      }
    } else if (row.is_object()) {
      for (const auto& [key, v] : row.items()) {
        bool known = false;
        for (const FieldDef& f : image.fields) known = known || f.name == key;
        if (!known) fail(cell_place(place, r, key), "no such field");
      }
      for (const FieldDef& f : image.fields) {
        auto it = row.find(f.name);
        values.push_back(it == row.end()
                             ? Variant::null()
                             : json_to_field_value(*it, f, cell_place(place, r, f.name)));
      }
    } else {
      fail(rplace, "expected a row array or object, got " + row.dump());
    }
    image.rows.push_back(std::move(values));
  }
  return loaded(std::move(image), place);
}

}  // namespace

std::shared_ptr<ClientDataSet> json_to_dataset(const json& value, const std::string& place) {
  if (value.is_array()) return rows_of_objects(value, place);
  if (value.is_object()) return explicit_form(value, place);
  fail(place, "expected a data set (an array of row objects or {\"fields\", \"rows\"}), got " +
                  value.dump());
}

json dataset_to_json(const ClientDataSet& data_set) {
  const TableImage image = data_set.Image();
  json out;
  out["fields"] = json::array();
  for (const FieldDef& f : image.fields) {
    json jf = {{"name", f.name}, {"type", field_type_name(f.type)}};
    if (f.size > 0) jf["size"] = f.size;
    out["fields"].push_back(std::move(jf));
  }
  out["rows"] = json::array();
  for (const auto& row : image.rows) {
    json jr = json::array();
    for (const Variant& v : row) jr.push_back(variant_to_json(v));
    out["rows"].push_back(std::move(jr));
  }
  return out;
}

json packet_to_json(const Variant& packet) {
  const bool is_packet = packet.is_array() && packet.as_array().items.size() == 3 &&
                         packet.as_array().items[0].type() == Variant::Type::Text &&
                         packet.as_array().items[0].as_string() == "ZELDATA";
  if (!is_packet) return variant_to_json(packet);
  ClientDataSet ds;
  ds.SetData(packet);
  return dataset_to_json(ds);
}

bool json_to_closing_datasets(const json& request, ClosingDataSets& out) {
  if (!request.is_object()) return false;
  auto by_name = request.find("datasets");
  auto by_slot = request.find("slots");
  if (by_name == request.end() && by_slot == request.end()) return false;
  if (by_name != request.end() && by_slot != request.end()) {
    throw RequestError(
        "give the data sets either as \"datasets\" by name or as \"slots\", not both");
  }
  ClosingDataSets sets;
  if (by_name != request.end()) {
    if (!by_name->is_object()) fail("datasets", "expected an object of data sets by module name");
    for (const auto& [name, value] : by_name->items()) {
      int slot = -1;
      for (int i = 0; i < ClosingDataSets::kCount; ++i) {
        if (name == ClosingDataSets::kNames[static_cast<size_t>(i)]) slot = i;
      }
      if (slot < 0) {
        std::string names;
        for (const char* n : ClosingDataSets::kNames)
          names += (names.empty() ? "" : ", ") + std::string(n);
        fail("datasets." + name, "unknown data set; the closing's data sets are " + names);
      }
      if (!value.is_null())
        sets.slots[static_cast<size_t>(slot)] = json_to_dataset(value, "datasets." + name);
    }
  } else {
    if (!by_slot->is_array() || by_slot->size() > ClosingDataSets::kCount) {
      fail("slots", "expected an array of at most 13 data sets");
    }
    for (size_t i = 0; i < by_slot->size(); ++i) {
      const json& value = (*by_slot)[i];
      if (!value.is_null())
        sets.slots[i] = json_to_dataset(value, "slots[" + std::to_string(i) + "]");
    }
  }
  out = std::move(sets);
  return true;
}

}  // namespace zel::api
