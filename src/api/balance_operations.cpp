// Door of the consumer balance evolution: `zel call EvoluiSaldo` with customer, consumer, branch
// and start date.
#include "api/dispatcher.h"
#include "module/funcoes_geral.h"
#include "sales/consumer_balance.h"

namespace zel::api {
namespace {

// Managers and admins may call EvoluiSaldo. A credential limited to branches must name one of its
// own branches in "branch", or the call is refused before the evolution runs.
const Registrar evolui_saldo({"EvoluiSaldo",
                              {},
                              {{"customer", ArgType::Text},
                               {"consumer", ArgType::Text},
                               {"branch", ArgType::Text},
                               {"start", ArgType::DateTime}},
                              [](CallContext& c) {
                                // The arguments are read by position, in the order declared above:
                                // customer, consumer, branch, then the start date-time.
                                sales::EvoluiSaldo(TrdmFuncoesGeral::instance(),
                                                   c.args[0].as_string(), c.args[1].as_string(),
                                                   c.args[2].as_string(), c.args[3].as_date_time());
                                // The evolution gives back no value of its own, so the call
                                // answers an empty Variant.
                                return Variant();
                              }},
                             access_for(Role::Manager, {branch_argument("branch")}));

}  // namespace
}  // namespace zel::api
