// Doors of the fiscal operations the host calls directly: the tax estimate of an open order, the
// product's fiscal codes and the SAT or MF-e device's answer.
#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "taxes/product_codes.h"
#include "taxes/sat_sale_update.h"
#include "taxes/tax_estimate.h"

namespace zel::api {
namespace {

constexpr const char* kInstanceKept =
    "CalculoIcmsDFederal: transação aberta, a instância do módulo foi mantida";

// The estimate ends the module instance when it ends, so the next call starts on a fresh one. An
// instance whose connection holds the host's open transaction (StartTrans, then the calls that
// write, then CommitTrans) is kept: ending it would roll back what the host has yet to commit.
void end_instance_after_estimate(TrdmFuncoesGeral& module) {
  if (!module.InTransaction()) {
    TrdmFuncoesGeral::destroy_instance();
    return;
  }
  try {
    LogGeraVenda(kInstanceKept);
  } catch (const std::exception&) {  // guarded: the estimate never fails to the host
  }
}

const Registrar calculo_icms_d_federal({"CalculoIcmsDFederal",
                                        {"Srv_Zel90000.CalculoIcmsDFederal"},
                                        {{"order", ArgType::DataSet},
                                         {"extra_discount", ArgType::Float},
                                         {"totals", ArgType::Variant, true}},
                                        [](CallContext& c) {
                                          TrdmFuncoesGeral& m = module();
                                          ClientDataSet order;
                                          if (!c.args[0].is_empty()) order.SetData(c.args[0]);
                                          const double answer = CalculoIcmsDFederal(
                                              m, order, c.args[1].as_float(), c.args[2]);
                                          end_instance_after_estimate(m);
                                          return Variant(answer);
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
