// Door of returns: `zel call SetGeraDevolucao` records the module's cdsItensDevolvidos as the
// return of a sale, the closing's data sets given with the `datasets` preset (a request without
// them is refused). Answers the return's sale number,
// empty when no item was returned; the transaction is left open, as sale recording leaves it.
#include "api/dispatcher.h"
#include "module/funcoes_geral.h"
#include "sales/returns.h"

namespace zel::api {
namespace {

Variant record_return(CallContext& c) {
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  if (c.datasets_given) module.datasets = c.datasets;
  return Variant(sales::SetGeraDevolucao(
      module, c.args[0].as_string(), c.args[1].as_string(), c.args[2].as_string(),
      c.args[3].as_string(), c.args[4].as_string(), static_cast<int>(c.args[5].as_integer())));
}

const Registrar set_gera_devolucao({"SetGeraDevolucao",
                                    {},
                                    {{"coupon_number", ArgType::Text},
                                     {"CDCAIXA", ArgType::Text},
                                     {"CDEMPRESA", ArgType::Text},
                                     {"NRSERIEIMPVND", ArgType::Text},
                                     {"IDORIGEMVENDA", ArgType::Text},
                                     int_param("sale_kind")},
                                    record_return,
                                    true},
                                   access_for(Role::Register, {branch_in_closing_datasets()}));

}  // namespace
}  // namespace zel::api
