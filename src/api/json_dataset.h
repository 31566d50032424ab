#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "dataset/client_data_set.h"
#include "module/module_state.h"

namespace zel::api {

// A data set in JSON, in one of two forms.
//
// Rows as objects: [{"CDPRODUTO": "10", "VRPRECCOMVEN": 2.5}, …]. The columns are the union of
// the keys in order of first appearance; a key absent from a row is null. A column of JSON
// strings is text, of numbers float, of true/false Boolean; a column mixing strings and numbers
// is text (the numbers as written); a column of nulls only is text; any other mix is a variant
// column.
//
// The explicit form, when types matter:
//   {"fields": [{"name": "DTABERTUR", "type": "datetime"}, {"name": "CD", "type": "text",
//    "size": 3}, …], "rows": [["2025-01-31T10:00:00", "001"], …]}
// with types text, float, integer, boolean, datetime, variant; a row is an array in field order
// or an object by field name. Date-times travel as "YYYY-MM-DDTHH:MM:SS" text and are converted
// where the field is a date-time.
//
// Errors are RequestError naming the place: "datasets.cdsMovCaixa[2].VRMOVIVEND: …".
std::shared_ptr<ClientDataSet> json_to_dataset(const Json& value, const std::string& place);

// A data set in the explicit form (every row, whatever the cursor's filter).
Json dataset_to_json(const ClientDataSet& data_set);

// The closing's data sets of a request: {"datasets": {"cdsItensVenda": …, …}} by module name, or
// {"slots": [13 data sets or null]}. Answers false when the request carries neither. Unknown
// names, more than 13 slots or both forms at once are RequestError.
bool json_to_closing_datasets(const Json& request, ClosingDataSets& out);

}  // namespace zel::api
