// Doors of the fiscal operations the host calls directly: the tax estimate of an open order, the
// product's fiscal codes and the SAT or MF-e device's answer.
#include "api/dispatcher.h"
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "taxes/product_codes.h"
#include "taxes/sat_sale_update.h"
#include "taxes/tax_estimate.h"

namespace zel::api {
namespace {

// The estimate creates and destroys the module instance itself.
const Registrar calculo_icms_d_federal({"CalculoIcmsDFederal",
                                        {"Srv_Zel90000.CalculoIcmsDFederal"},
                                        {{"order", ArgType::DataSet},
                                         {"extra_discount", ArgType::Float},
                                         {"totals", ArgType::Variant, true}},
                                        [](CallContext& c) {
                                          ClientDataSet order;
                                          if (!c.args[0].is_empty()) order.SetData(c.args[0]);
                                          return Variant(CalculoIcmsDFederal(
                                              order, c.args[1].as_float(), c.args[2]));
                                        }},
                                       access_for(Role::Register, {branch_column("order")}));

const Registrar get_prod_cod_cest_ncm({"getProdCodCestNcm",
                                       {"Srv_Zel90000.getProdCodCestNcm"},
                                       {{"CDPRODUTO", ArgType::Text},
                                        {"codes", ArgType::Variant, true}},
                                       [](CallContext& c) {
                                         getProdCodCestNcm(TrdmFuncoesGeral::instance(),
                                                           c.args[0].as_string(), c.args[1]);
                                         return Variant();
                                       }},
                                      access_for(Role::Register));

// The device's answer travels as a JSON array of "name=value" texts.
DeviceAnswer device_answer(const Variant& value) {
  if (!value.is_array()) {
    throw RequestError("args[5] (answer): expected an array of \"name=value\" texts");
  }
  DeviceAnswer answer;
  for (const Variant& line : value.as_array().items) {
    if (line.type() != Variant::Type::Text) {
      throw RequestError("args[5] (answer): expected \"name=value\" texts, got " + line.describe());
    }
    answer.push_back(line.as_string());
  }
  return answer;
}

const Registrar atualiza_venda_sat({"AtualizaVendaSat",
                                    {"Srv_Zel90000.AtualizaVendaSat"},
                                    {{"CDFILIAL", ArgType::Text},
                                     {"CDCAIXA", ArgType::Text},
                                     {"NRSEQVENDA", ArgType::Text},
                                     {"NRNOTAFISCALCE", ArgType::Text},
                                     {"DSQRCODENFCE", ArgType::Text},
                                     {"answer", ArgType::Variant}},
                                    [](CallContext& c) {
                                      const DeviceAnswer answer = device_answer(c.args[5]);
                                      return AtualizaVendaSat(
                                          TrdmFuncoesGeral::instance(), c.args[0].as_string(),
                                          c.args[1].as_string(), c.args[2].as_string(),
                                          c.args[3].as_string(), c.args[4].as_string(), answer);
                                    }},
                                   access_for(Role::Register, {branch_argument("CDFILIAL")}));

const Registrar valida_nr_repetida({"validaNrRepetida",
                                    {},
                                    {{"CDFILIAL", ArgType::Text},
                                     {"CDSERIESAT", ArgType::Text},
                                     {"NRNOTAFISCALCE", ArgType::Text}},
                                    [](CallContext& c) {
                                      return Variant(validaNrRepetida(
                                          TrdmFuncoesGeral::instance(), c.args[0].as_string(),
                                          c.args[1].as_string(), c.args[2].as_string()));
                                    }},
                                   access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
