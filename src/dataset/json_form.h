#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/variant.h"
#include "dataset/client_data_set.h"

namespace zel {

// The JSON form of a client data set, shared by the operation interface (data-set arguments and
// answers) and the local data-set files, so a host or a person can write "AliqSistema.cds" or
// "ultTef.cds" with any tool. Objects keep their keys in the order written.
using DataSetJson = nlohmann::ordered_json;

// A JSON text or value that is no data set. The message starts with the place of the fault
// ("datasets.cdsMovCaixa[2].VRMOVIVEND: …").
class DataSetFormatError : public Error {
 public:
  using Error::Error;
};

// Two forms are read.
//
// Rows as objects: [{"CDPRODUTO": "10", "VRPRECCOMVEN": 2.5}, …]. The columns are the union of
// the keys in order of first appearance; a key absent from a row is null. A column of JSON
// strings is text, of numbers float, of true/false Boolean; a column mixing strings and numbers
// is text (the numbers as written); a column of nulls only is text; any other mix is a variant
// column.
//
// The explicit form, when types matter (and the form written):
//   {"fields": [{"name": "DTABERTUR", "type": "datetime"}, {"name": "CD", "type": "text",
//    "size": 3}, …], "rows": [["2025-01-31T10:00:00", "001"], …]}
// with types text, float, integer, boolean, datetime, variant; a row is an array in field order
// or an object by field name. Date-times travel as "YYYY-MM-DDTHH:MM:SS" text and are converted
// where the field is a date-time.
TableImage json_to_table(const DataSetJson& value, const std::string& place);
// The explicit form of every row.
DataSetJson table_to_json(const TableImage& image);

// One free value (a variant field's value, an operation's variant argument): null, Boolean,
// integer, float, text, or an array of such values. Objects are refused.
Variant json_to_value(const DataSetJson& value, const std::string& place);
// A value as JSON; date-times as "YYYY-MM-DDTHH:MM:SS", arrays as arrays.
DataSetJson value_to_json(const Variant& value);

// True when the value has the shape of a data packet (ClientDataSet::Data): the variant array
// ["ZELDATA", fields, rows].
bool is_data_packet(const Variant& value);
// A data packet in the explicit form; any other value as value_to_json. Front ends and partner
// packages read data sets this way: field names and types, not the packet's layout.
DataSetJson packet_to_json(const Variant& value);

// True when `value` is a JSON integer that a 64-bit integer holds, then in `out`. The parser keeps
// a whole number beyond that range (up to 2^64 - 1) as unsigned; read as a 64-bit integer it
// would silently become another number, so it is no such integer.
bool json_int64(const DataSetJson& value, int64_t& out);

// True when a file's bytes hold the JSON form: the first byte after blanks (and a UTF-8 byte
// order mark) opens a JSON object or array. The binary format starts with its magic, never so.
bool is_json_form(std::string_view bytes);
// Parses the JSON form from a file's text; throws IoError naming `source` when it is no JSON or
// no data set.
TableImage json_text_to_table(std::string_view text, const std::string& source);
// The explicit form as text for a file: indented, one line end at the end.
std::string table_to_json_text(const TableImage& image);

}  // namespace zel
