// Doors of loyalty points, campaigns and the partner send marks. AtualizaPontuacao reads the sale
// context of the last closing and the closing's data sets, which the request must carry.
#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "integrations/loyalty_points.h"
#include "integrations/partner_send_marks.h"
#include "module/funcoes_geral.h"

namespace zel::api {
namespace {

// None of the three arguments is a branch, so the branch is checked in the closing's data sets the
// request carries.
const Registrar atualiza_pontuacao({"AtualizaPontuacao",
                                    {},
                                    {{"kind", ArgType::Text},
                                     {"CDCAMPANHA", ArgType::Text},
                                     {"points", ArgType::Text}},
                                    [](CallContext& c) {
                                      // Arguments go in declared order (kind, campaign, points) as
                                      // text. The operation's result is wrapped in a Variant as
                                      // the answer.
                                      return Variant(AtualizaPontuacao(module(), text(c, 0),
                                                                       text(c, 1), text(c, 2)));
                                    },
                                    true},
                                   access_for(Role::Register, {branch_in_closing_datasets()}));

// getCampanha's value is answered as returned; the branch is checked against the CDFILIAL
// argument.
const Registrar get_campanha({"getCampanha", {}, {{"CDFILIAL", ArgType::Text}},
                              [](CallContext& c) { return getCampanha(module(), text(c, 0)); }},
                             access_for(Role::Register, {branch_argument("CDFILIAL")}));

// Shared by both send-mark doors, so each takes branch, register and sale sequence in this order.
const std::vector<ParamSpec> kSaleKey = {{"CDFILIAL", ArgType::Text},
                                         {"CDCAIXA", ArgType::Text},
                                         {"NRSEQVENDA", ArgType::Text}};

// The mark operation returns nothing; the door answers an empty Variant.
const Registrar envio_fid_4all({"setEnvioFid4ALL", {}, kSaleKey, [](CallContext& c) {
                                  setEnvioFid4ALL(module(), text(c, 0), text(c, 1), text(c, 2));
                                  return Variant();
                                }},
                               access_for(Role::Register, {branch_argument("CDFILIAL")}));

// Same shape as the 4ALL door, with the UDS mark operation behind it.
const Registrar envio_fid_uds({"setEnvioFidUDS", {}, kSaleKey, [](CallContext& c) {
                                 setEnvioFidUDS(module(), text(c, 0), text(c, 1), text(c, 2));
                                 return Variant();
                               }},
                              access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
