#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "core/variant.h"
#include "module/module_state.h"

namespace zel::api {

// Several calls in order on one module instance, as a host makes them across one session
// (setGeraVendas, then CommitTrans). `calls` is [{"op": …, "args": […], "datasets": {…}}, …].
//
// Every call is checked and converted before the first one runs: a call that cannot be made
// (not an object, no "op", an unknown operation, bad arguments or data sets) is a RequestError
// naming it ("calls[2] (CommitTrans): …") and nothing has run. Then the calls run in order;
// the first one that raises ends the list.
struct BatchResult {
  Json answers = Json::array();  // one envelope per call that ran
  bool failed = false;           // the last call raised: its {"error": …}
};
BatchResult run_batch(const Json& calls, const CallOptions& options = {});

// A closing as a host hands it over: the 13 data sets, the 51 parameter values and the output
// array, from the document
//   {"datasets": {"cdsItensVenda": …, …}, "params": [51 values], "output": [4 or more values]}
// Slots 0 to 6 are required; 7 to 12 may be absent (not supplied). The parameters are read by
// closing_params_from_json. Throws RequestError naming the place ("params[20]: …",
// "datasets.cdsMovCaixa[2].VRMOVIVEND: …"). A document may also carry "closing_key": the
// register's key of this closing attempt (1 to 64 printable ASCII characters; see
// run_keyed_closing).
struct ClosingDocument {
  ClosingDataSets datasets;
  Variant params;  // array 0..50
  Variant output;  // array 0..n-1, n >= 4
  std::string closing_key;  // empty: none
  // SHA-256 of the document without its key: a repeat is the same request.
  std::string digest;
};
ClosingDocument parse_closing_document(const Json& document);

// AccessError unless `caller` may close an order (the role of setConcluiFechamento) for every
// branch the document names: its branch parameter and the CDFILIAL of every data-set row.
void check_closing_access(const ClosingDocument& document, const Caller& caller);

// The closing's 51 parameters as every door takes them: each value must be of its index's declared
// type (closing_param_rule), null included in none; date-time texts become date-times. The two
// printer counters (3 and 4) are texts of digits, "ERRO" or empty. Throws RequestError naming the
// index ("params[4]: expected …"), so a closing with a wrong value is refused before it numbers or
// writes anything.
Variant closing_params_from_json(const Json& params, const std::string& place);

// Runs a validated closing and answers its envelope (keyed_closing.h). The closing area installs
// it; until then `zel close` validates the document and answers that the closing is not available.
struct ClosingAnswer;
using ClosingRunner = std::function<ClosingAnswer(ClosingDocument&, const CallOptions&)>;
void set_closing_runner(ClosingRunner runner);
const ClosingRunner& closing_runner();

}  // namespace zel::api
