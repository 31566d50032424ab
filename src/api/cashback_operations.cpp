// Doors of the cash-back platform client.
#include "api/dispatcher.h"
#include "integrations/cashback_client.h"
#include "module/funcoes_geral.h"

namespace zel::api {
namespace {

// As the closing does, the settings answered are also loaded into the module's cdsDadosGCOM, so a
// batch can run getDadosGCOM and then GeraCashBackGCOM.
const Registrar get_dados_gcom({"getDadosGCOM",
                                {},
                                {{"CDFILIAL", ArgType::Text}, {"CDLOJA", ArgType::Text}},
                                [](CallContext& c) {
                                  // The arguments are read by position: args[0] is CDFILIAL and
                                  // args[1] is CDLOJA, as the parameter list above orders them,
                                  // and LoadDadosGCOM's result becomes the call's answer.
                                  return LoadDadosGCOM(TrdmFuncoesGeral::instance(),
                                                       c.args[0].as_string(),
                                                       c.args[1].as_string());
                                }},
                               access_for(Role::Register, {branch_argument("CDFILIAL")}));

// access_for with branch_argument("CDFILIAL") requires the register role and, through
// check_branches, a caller whose branches include the CDFILIAL argument.
const Registrar get_venda_gcom({"getVendaGCOM",
                                {},
                                {{"CDFILIAL", ArgType::Text},
                                 {"CDCAIXA", ArgType::Text},
                                 {"NRSEQVENDA", ArgType::Text}},
                                [](CallContext& c) {
                                  return getVendaGCOM(TrdmFuncoesGeral::instance(),
                                                      c.args[0].as_string(),
                                                      c.args[1].as_string(),
                                                      c.args[2].as_string());
                                }},
                               access_for(Role::Register, {branch_argument("CDFILIAL")}));

// Takes four text arguments. The first, operation, is passed to GeraCashBackGCOM ahead of the
// sale's CDFILIAL, CDCAIXA and NRSEQVENDA.
const Registrar gera_cash_back_gcom({"GeraCashBackGCOM",
                                     {},
                                     {{"operation", ArgType::Text},
                                      {"CDFILIAL", ArgType::Text},
                                      {"CDCAIXA", ArgType::Text},
                                      {"NRSEQVENDA", ArgType::Text}},
                                     [](CallContext& c) {
                                       // Wrapping in Variant makes the lambda's deduced return
                                       // type Variant, which is what OperationSpec::invoke
                                       // returns.
                                       return Variant(GeraCashBackGCOM(
                                           TrdmFuncoesGeral::instance(), c.args[0].as_string(),
                                           c.args[1].as_string(), c.args[2].as_string(),
                                           c.args[3].as_string()));
                                     }},
                                    access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
