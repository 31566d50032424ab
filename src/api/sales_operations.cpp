// Door of sale recording: `zel call setGeraVendas` with the 46 values and the result variable, the
// closing data sets given with the `datasets` preset.
#include "api/dispatcher.h"
#include "module/funcoes_geral.h"
#include "sales/sale_recorder.h"
#include "sales/sale_request.h"

namespace zel::api {
namespace {

ArgType type_of(size_t position) {
  switch (position) {
    case 2:
    case 3:
    case 27:
      return ArgType::DateTime;
    case 23:
      return ArgType::Integer;
    case 38:
      return ArgType::Float;
    case 47:
      return ArgType::Variant;
    default:
      return ArgType::Text;
  }
}

std::vector<ParamSpec> parameters() {
  std::vector<ParamSpec> specs;
  const auto& names = sales::SaleRequest::names();
  for (size_t i = 0; i < names.size(); ++i) {
    const ArgType type = type_of(i + 1);
    // The one integer, the sale kind, is taken as an int.
    specs.push_back(type == ArgType::Integer
                        ? int_param(names[i])
                        : ParamSpec{names[i], type, i + 1 == names.size()});
  }
  return specs;
}

Variant record_sale(CallContext& c) {
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  // The closing's data sets of the request take the module's slots, as the closing driver
  // stores its own before it records the sale.
  if (c.datasets_given) module.datasets = c.datasets;
  const std::vector<Variant> values(c.args.begin(),
                                    c.args.begin() + sales::SaleRequest::kInputCount);
  sales::setGeraVendas(module, values, c.args[sales::SaleRequest::kInputCount]);
  return Variant();
}

const Registrar set_gera_vendas({"setGeraVendas", {}, parameters(), record_sale, true},
                                access_for(Role::Register, {branch_in_closing_datasets()}));

}  // namespace
}  // namespace zel::api
