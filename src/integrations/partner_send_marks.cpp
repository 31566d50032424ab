/*
 * Marks a sale for sending to one of two loyalty partners and sets its IDIMPVENDA state in the
 * same update. Each setter first reads the sale's current state through next_sale_state, then
 * binds the three sale keys to its own named update and runs it on the module's general
 * connection.
 */
#include "integrations/partner_send_marks.h"

#include "module/funcoes_geral.h"

namespace zel {
namespace {

// The three keys, branch, cash register and sale number, that identify one sale in every statement
// here.
void bind_sale(db::Query& q, const std::string& branch, const std::string& cash_register,
               const std::string& sale_number) {
  q.set_param("P_CDFILIAL", branch);
  q.set_param("P_CDCAIXA", cash_register);
  q.set_param("P_NRSEQVENDA", sale_number);
}

// A sale already taken as "I" keeps it; any other state (none, or a missing sale row) is marked
// "A" so the sale is picked up again with its new send mark.
std::string next_sale_state(TrdmFuncoesGeral& module, const std::string& branch,
                            const std::string& cash_register, const std::string& sale_number) {
  db::Query& status = module.statement("adqStatusVenda");
  bind_sale(status, branch, cash_register, sale_number);
  module.OpenADOQuery(status);
  const std::string current = status.eof() ? std::string() : status.as_string("IDIMPVENDA");
  status.close();
  // "I" stays "I"; an empty state from a missing row, or any other value, becomes "A".
  return current == "I" ? "I" : "A";
}

}  // namespace

void setEnvioFid4ALL(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number) {
  const std::string state = next_sale_state(module, branch, cash_register, sale_number);
  db::Query& update = module.statement("acmUpdEnvioFid4ALL");
  bind_sale(update, branch, cash_register, sale_number);
  update.set_param("P_IDIMPVENDA", state);
  update.execute(module.adcFuncoesGerais());
}

void setEnvioFidUDS(TrdmFuncoesGeral& module, const std::string& branch,
                    const std::string& cash_register, const std::string& sale_number) {
  const std::string state = next_sale_state(module, branch, cash_register, sale_number);
  db::Query& update = module.statement("acmUpdEnvioFidUDS");
  bind_sale(update, branch, cash_register, sale_number);
  // Unlike the Fid4ALL update, this one also sets IDENVIOFID, always to "V".
  update.set_param("P_IDENVIOFID", std::string("V"));
  update.set_param("P_IDIMPVENDA", state);
  update.execute(module.adcFuncoesGerais());
}

}  // namespace zel
