// Door of the sale import: `zel call IncluiVendaArq` (or Srv_Zel90000.IncluiVendaArq) with the
// ten values of the import in one variant array, as the host's own call passes them, or as ten
// arguments: the item rows and the payment rows as data sets, then the cash register, an unused
// value, the printer's serial, model, make and number, the entry date-time and the sale origin.
// The values after the data sets reach the operation as given, so that a value it cannot use is
// answered like any refused import (result false, the cause in the sale log and in the messages)
// rather than as a malformed request.
#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "import/sale_import.h"

namespace zel::api {
namespace {

const std::vector<ParamSpec> kImportValues = {{"items", ArgType::DataSet},
                                              {"payments", ArgType::DataSet},
                                              {"CDCAIXA", ArgType::Variant},
                                              {"unused", ArgType::Variant},
                                              {"NRSERIEIMPVND", ArgType::Variant},
                                              {"DSMODELOECFVE", ArgType::Variant},
                                              {"DSMARCAECFVE", ArgType::Variant},
                                              {"NRECFCUPOMVE", ArgType::Variant},
                                              {"DTENTRVENDA", ArgType::Variant},
                                              {"IDORIGEMVENDA", ArgType::Variant}};

const Registrar inclui_venda_arq({.name = "Srv_Zel90000.IncluiVendaArq",
                                  .aliases = {"IncluiVendaArq"},
                                  .params = kImportValues,
                                  .invoke =
                                      [](CallContext& c) {
                                        const Variant values = c.args.size() == 1
                                                                   ? c.args[0]
                                                                   : Variant::array_of(c.args);
                                        return Variant(IncluiVendaArq(module(), values));
                                      },
                                  .other_params = {{{"values", ArgType::Variant, false,
                                                     kImportValues}}}},
                                 access_for(Role::Register,
                                            {branch_column("items"), branch_column("payments")}));

}  // namespace
}  // namespace zel::api
