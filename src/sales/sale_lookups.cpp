/*
 * Small lookups over the module's statements. They check whether an order already has a sale,
 * recompute a sale's total from its item rows and store it back, and read a register's
 * IDHABCAIXAVENDA setting. Each function binds its parameters and opens its query through
 * OpenADOQuery.
 */
#include "sales/sale_lookups.h"

#include "core/rounding.h"
#include "module/funcoes_geral.h"

namespace zel {

bool VerificaVenda(TrdmFuncoesGeral& module, const std::string& branch, const std::string& store,
                   const std::string& order_number) {
  db::Query& q = module.statement("adqVerificaVenda");
  q.set_param("P_CDFILIAL", branch);
  q.set_param("P_CDLOJA", store);
  q.set_param("P_NRVENDAREST", order_number);
  module.OpenADOQuery(q);
  // True when at least one sale row matches the branch, store and order number.
  return !q.is_empty();
}

double CalcVrTotVenda(TrdmFuncoesGeral& module, const std::string& branch,
                      const std::string& cash_register, const std::string& sale_number,
                      bool update_pipelined) {
  // The total starts at 0, so it stays 0 when the item query returns no row.
  double total = 0;
  db::Query& items = module.statement("adqCalcItemVenda");
  items.set_param("P_CDFILIAL", branch);
  items.set_param("P_CDCAIXA", cash_register);
  items.set_param("P_NRSEQVENDA", sale_number);
  module.OpenADOQuery(items);
  if (!items.is_empty()) {
    // A sale without items sums to NULL, which reads as 0.
    total += Trunc2(items.as_float("VRTOTVENDA"));
    // Example: a cancelled sale whose live items sum to 0 and whose cancelled items sum to 42.5
    // stores 42.5.
    if (items.as_string("IDSITUVENDA") == "C") {
      // A cancelled sale's items were moved to ITVENDACAN; its total still counts them.
      db::Query& cancelled = module.statement("adqCalcItVendaCan");
      cancelled.set_param("P_CDFILIAL", branch);
      cancelled.set_param("P_CDCAIXA", cash_register);
      cancelled.set_param("P_NRSEQVENDA", sale_number);
      module.OpenADOQuery(cancelled);
      if (!cancelled.is_empty()) total += Trunc2(cancelled.as_float("VRTOTVENDA"));
    }
  }
  // The total is written back in every case, 0 included.
  db::Query& update = module.statement("acmUpdVrTotVenda");
  update.set_param("VRTOTVENDA", total);
  update.set_param("CDFILIAL", branch);
  update.set_param("CDCAIXA", cash_register);
  update.set_param("NRSEQVENDA", sale_number);
  // When pipelined, a failure is set to fail the transaction instead of being raised here.
  if (update_pipelined) {
    update.execute_pipelined(module.adcFuncoesGerais(), db::Connection::Failure::FailsTransaction);
  } else {
    update.execute(module.adcFuncoesGerais());
  }
  return total;
}

std::string getIDHABCAIXAVENDA(TrdmFuncoesGeral& module, const std::string& branch,
                               const std::string& cash_register) {
  db::Query& q = module.statement("adqIDHABCAIXAVENDA");
  q.set_param("P_CDCAIXA", cash_register);
  q.set_param("P_CDFILIAL", branch);
  module.OpenADOQuery(q);
  // Returns an empty string when the register has no row.
  return q.is_empty() ? std::string() : q.as_string("IDHABCAIXAVENDA");
}

}  // namespace zel
