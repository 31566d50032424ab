// Doors of the closing: `zel close` and the setConcluiFechamento operation.
#include "api/batch.h"
#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "api/keyed_closing.h"
#include "closing/closing_driver.h"
#include "core/messages.h"
#include "module/funcoes_geral.h"
#include "module/host_library.h"

namespace zel::api {
namespace {

std::vector<std::shared_ptr<ClientDataSet>> slots_of(const ClosingDataSets& datasets) {
  return {datasets.slots.begin(), datasets.slots.end()};
}

ClosingAnswer run_closing(ClosingDocument& document, const CallOptions& options) {
  TrdmFuncoesGeral& module = api::module();
  if (!options.database_url.empty()) {
    module.use_database(options.database_url);
    try {
      TryConnect(module);
    } catch (const DatabaseError& e) {
      throw RequestError(e.what());
    }
  }
  const ClosingKey key{document.closing_key, document.digest};
  const ClosingKey* keyed = key.key.empty() ? nullptr : &key;
  return run_keyed_closing(
      keyed,
      [&] {
        CollectingMessageSink sink;
        const Variant result = setConcluiFechamento(module, slots_of(document.datasets),
                                                    document.params, document.output, keyed);
        Json out;
        out["result"] = variant_to_json(result);
        out["output"] = variant_to_json(document.output);
        out["messages"] = messages_to_json(sink.messages());
        return out;
      },
      [&](const Json& messages, const std::string& sale_number) {
        // The output array as the register sent it: what the after-commit steps would have put
        // in it is not known.
        Json out;
        out["result"] = sale_number;
        out["output"] = variant_to_json(document.output);
        out["messages"] = messages;
        return out;
      });
}

struct ClosingRunnerRegistration {
  ClosingRunnerRegistration() { set_closing_runner(&run_closing); }
};
const ClosingRunnerRegistration runner_registration;

// The host's call: the data sets come with the request ("datasets" or "slots") and are in the
// module's slots when the operation runs; a request without them is refused, never run on the
// sets of an earlier closing.
const Registrar conclui_fechamento({"Srv_Zel90000.setConcluiFechamento",
                                    {"setConcluiFechamento", "SetConcluiFechamento"},
                                    {{"params", ArgType::ClosingParams},
                                     {"output", ArgType::Variant, true}},
                                    [](CallContext& c) {
                                      TrdmFuncoesGeral& m = module();
                                      return setConcluiFechamento(m, slots_of(m.datasets),
                                                                  c.args[0], c.args[1],
                                                                  c.closing_key);
                                    },
                                    true, true},
                                   access_for(Role::Register, {branch_element("params", 5),
                                                               branch_in_closing_datasets()}));

}  // namespace
}  // namespace zel::api
