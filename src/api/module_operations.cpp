// Doors of the module frame (transactions) and the sale lookups.
#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "module/funcoes_geral.h"
#include "sales/sale_lookups.h"

namespace zel::api {
namespace {

// Builds one door from a member-function pointer. The door takes no arguments and answers an empty
// Variant. With no branch argument, only the register role is required. The step runs on module(),
// so a client brackets other calls with StartTrans and then CommitTrans or RollbackTrans sent as
// separate requests.
Registrar transaction_door(const char* name, void (TrdmFuncoesGeral::*step)()) {
  return Registrar({name, {}, {}, [step](CallContext&) {
                      (module().*step)();
                      return Variant();
                    }},
                   access_for(Role::Register));
}

// The three transaction doors differ only in name and step.
const Registrar start_trans = transaction_door("StartTrans", &TrdmFuncoesGeral::StartTrans);
const Registrar commit_trans = transaction_door("CommitTrans", &TrdmFuncoesGeral::CommitTrans);
const Registrar rollback_trans =
    transaction_door("RollbackTrans", &TrdmFuncoesGeral::RollbackTrans);

const Registrar verifica_venda(
    {"VerificaVenda",
     {},
     {{"CDFILIAL", ArgType::Text}, {"CDLOJA", ArgType::Text}, {"NRVENDAREST", ArgType::Text}},
     [](CallContext& c) {
       // Arguments are read with as_string in declared order: branch, store, restaurant sale
       // number.
       return Variant(VerificaVenda(module(), c.args[0].as_string(), c.args[1].as_string(),
                                    c.args[2].as_string()));
     }},
    access_for(Role::Register, {branch_argument("CDFILIAL")}));

const Registrar calc_vr_tot_venda(
    {"CalcVrTotVenda",
     {},
     {{"CDFILIAL", ArgType::Text}, {"CDCAIXA", ArgType::Text}, {"NRSEQVENDA", ArgType::Text}},
     [](CallContext& c) {
       // The sale is keyed by branch, register and sequence; the operation's total is answered as
       // a Variant.
       return Variant(CalcVrTotVenda(module(), c.args[0].as_string(), c.args[1].as_string(),
                                     c.args[2].as_string()));
     }},
    access_for(Role::Register, {branch_argument("CDFILIAL")}));

// A plain exported function: under its unit-qualified name and its plain name.
const Registrar get_idhabcaixavenda({"Srv_Zel90000.getIDHABCAIXAVENDA",
                                     {"getIDHABCAIXAVENDA"},
                                     {{"CDFILIAL", ArgType::Text}, {"CDCAIXA", ArgType::Text}},
                                     [](CallContext& c) {
                                       // Only two arguments, branch and register. The same door
                                       // answers under both of its names.
                                       return Variant(getIDHABCAIXAVENDA(
                                           module(), c.args[0].as_string(), c.args[1].as_string()));
                                     }},
                                    access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
