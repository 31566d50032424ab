// Doors of the pager service client.
#include "api/dispatcher.h"
#include "integrations/pager_client.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"

namespace zel::api {
namespace {

// A fresh vector on each call. The fourth spec's third field marks "result" as by-reference, the
// variable the operation fills.
std::vector<ParamSpec> sale_key_and_result() {
  return {{"CDFILIAL", ArgType::Text},
          {"CDCAIXA", ArgType::Text},
          {"NRSEQVENDA", ArgType::Text},
          {"result", ArgType::Variant, true}};
}

const Registrar integra_pager_dig({"IntegraPagerDig", {}, sale_key_and_result(),
                                   [](CallContext& c) {
                                     // args[3] is handed over as the by-reference result slot,
                                     // next to the sale key as text.
                                     return Variant(IntegraPagerDig(
                                         TrdmFuncoesGeral::instance(), c.args[0].as_string(),
                                         c.args[1].as_string(), c.args[2].as_string(),
                                         c.args[3]));
                                   }},
                                  access_for(Role::Register, {branch_argument("CDFILIAL")}));

const Registrar get_inte_pager_dig({"getIntePagerDig",
                                    {},
                                    {{"answer", ArgType::Text},
                                     {"result", ArgType::Variant, true},
                                     {"ok", ArgType::Variant, true}},
                                    [](CallContext& c) {
                                      // Takes the answer text and the two by-reference slots,
                                      // "result" and "ok". There is no sale key, so no branch
                                      // check is possible.
                                      getIntePagerDig(c.args[0].as_string(), c.args[1],
                                                      c.args[2]);
                                      return Variant();
                                    }},
                                   access_for(Role::Register));

// Called on its own, the door commits what it stored; inside a caller's transaction it joins it.
const Registrar set_inte_pager_dig({"setIntePagerDig", {}, sale_key_and_result(),
                                    [](CallContext& c) {
                                      TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
                                      // Opened before the store, so the store either joins a
                                      // caller's transaction or gets its own.
                                      OwnTransaction transaction(module);
                                      setIntePagerDig(module, c.args[0].as_string(),
                                                      c.args[1].as_string(),
                                                      c.args[2].as_string(), c.args[3]);
                                      // Reached only when setIntePagerDig returns; a throw skips
                                      // the commit.
                                      transaction.commit();
                                      return Variant();
                                    }},
                                   access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
