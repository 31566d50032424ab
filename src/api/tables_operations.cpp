// Doors of the table and tab service. The operations that read the closing's data sets
// (setLimpaMesaGeral, setLimpaPosicaoMesa, setAcrescimoComanda, setLimpaProdNatMesa) take them
// from the module's slots; a request that carries data sets ("datasets" by name or "slots") puts
// them there first; one that carries none finds the slots empty (the operation answers that a data
// set was not supplied when its path needs one).
#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "module/funcoes_geral.h"
#include "tables/table_service.h"

namespace zel::api {
namespace {

// The module with the request's closing data sets in its slots.
TrdmFuncoesGeral& module_with_datasets(const CallContext& c) {
  // Replaces the module's slots only when the request carried data sets; otherwise this step
  // leaves the slots as they are.
  TrdmFuncoesGeral& m = module();
  // The whole set is assigned, so a slot the request left null replaces whatever the module held
  // there.
  if (c.datasets_given) m.datasets = c.datasets;
  return m;
}

// Twelve arguments. The first is read as an integer and narrowed to int, and the last is a
// Boolean. The branch is checked both in CDFILIAL and in the closing's data sets. The
// unit-qualified name is an alias.
const Registrar limpa_mesa_geral({"setLimpaMesaGeral",
                                  {"Srv_Zel90000.setLimpaMesaGeral"},
                                  {int_param("kind"),
                                   text_param("NRVENDAREST"),
                                   text_param("NRCOMANDA"),
                                   text_param("NRMESA"),
                                   text_param("order_type"),
                                   text_param("CDFILIAL"),
                                   text_param("CDLOJA"),
                                   text_param("surcharge_argument"),
                                   text_param("CDCAIXA"),
                                   text_param("NRSEQVENDA"),
                                   text_param("kept_items"),
                                   {"seat_closing", ArgType::Boolean}},
                                  [](CallContext& c) {
                                    // Arguments 1 to 10 go through as text in declared order,
                                    // NRVENDAREST through kept_items, between the integer kind and
                                    // the seat_closing flag.
                                    return setLimpaMesaGeral(
                                        module_with_datasets(c),
                                        static_cast<int>(c.args[0].as_integer()), text(c, 1),
                                        text(c, 2), text(c, 3), text(c, 4), text(c, 5), text(c, 6),
                                        text(c, 7), text(c, 8), text(c, 9), text(c, 10),
                                        c.args[11].as_boolean());
                                  }},
                                 access_for(Role::Register, {branch_argument("CDFILIAL"),
                                                             branch_in_closing_datasets()}));

// Reads no data sets, so it uses module() without filling the slots. own_transaction arrives as
// text, not as a Boolean.
const Registrar limpa_mesa_comanda({"setLimpaMesaComanda",
                                    {},
                                    {text_param("CDFILIAL"), text_param("NRCOMANDA"),
                                     text_param("CDLOJA"), text_param("NRVENDAREST"),
                                     text_param("NRMESA"), text_param("order_type"),
                                     text_param("own_transaction")},
                                    [](CallContext& c) {
                                      return setLimpaMesaComanda(module(), text(c, 0), text(c, 1),
                                                                 text(c, 2), text(c, 3), text(c, 4),
                                                                 text(c, 5), text(c, 6));
                                    }},
                                   access_for(Role::Register, {branch_argument("CDFILIAL")}));

const Registrar status_mesa({"setStatusMesa",
                             {},
                             {text_param("CDFILIAL"), text_param("CDLOJA"), text_param("NRMESA"),
                              text_param("status")},
                             [](CallContext& c) {
                               // Four texts in declared order: branch, store, table, status. The
                               // operation's answer is returned as it comes.
                               return setStatusMesa(module(), text(c, 0), text(c, 1), text(c, 2),
                                                    text(c, 3));
                             }},
                            access_for(Role::Register, {branch_argument("CDFILIAL")}));

const Registrar limpa_posicao_mesa({"setLimpaPosicaoMesa",
                                    {},
                                    {text_param("CDFILIAL"),
                                     text_param("CDCAIXA"),
                                     text_param("NRVENDAREST"),
                                     text_param("NRSEQVENDA"),
                                     {"seat_closing", ArgType::Boolean}},
                                    [](CallContext& c) {
                                      // Four texts and the seat_closing Boolean. The slots are
                                      // filled first, because this operation reads the closing's
                                      // data sets.
                                      return setLimpaPosicaoMesa(
                                          module_with_datasets(c), text(c, 0), text(c, 1),
                                          text(c, 2), text(c, 3), c.args[4].as_boolean());
                                    }},
                                   access_for(Role::Register, {branch_argument("CDFILIAL"),
                                                               branch_in_closing_datasets()}));

const Registrar acrescimo_comanda(
    {"setAcrescimoComanda",
     {},
     {text_param("CDFILIAL"), text_param("NRVENDAREST"), text_param("unused")},
     [](CallContext& c) {
       // The third argument is still passed through to the operation.
       return setAcrescimoComanda(module_with_datasets(c), text(c, 0), text(c, 1), text(c, 2));
     }},
    access_for(Role::Register, {branch_argument("CDFILIAL"), branch_in_closing_datasets()}));

const Registrar limpa_prod_nat_mesa({"setLimpaProdNatMesa",
                                     {},
                                     {},
                                     [](CallContext& c) {
                                       // Takes no arguments: everything comes from the data sets,
                                       // which is why the branch is checked only there.
                                       return setLimpaProdNatMesa(module_with_datasets(c));
                                     }},
                                    access_for(Role::Register, {branch_in_closing_datasets()}));

const Registrar apaga_itens_comanda({"setApagaItensComanda",
                                     {},
                                     {text_param("CDFILIAL"), text_param("NRVENDAREST"),
                                      text_param("NRCOMANDA"), text_param("kept_items")},
                                     [](CallContext& c) {
                                       // Works on the stored tab by branch, restaurant sale, tab
                                       // number and the items to keep. No data sets are read.
                                       return setApagaItensComanda(module(), text(c, 0), text(c, 1),
                                                                   text(c, 2), text(c, 3));
                                     }},
                                    access_for(Role::Register, {branch_argument("CDFILIAL")}));

// Three texts: branch, tab, restaurant sale. The operation's value is the answer.
const Registrar venda_comanda(
    {"setVendaComanda",
     {},
     {text_param("CDFILIAL"), text_param("NRCOMANDA"), text_param("NRVENDAREST")},
     [](CallContext& c) { return setVendaComanda(module(), text(c, 0), text(c, 1), text(c, 2)); }},
    access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
