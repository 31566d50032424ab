// Cash control: the drawer's withdrawal limits of a register and a store's average ticket.
#include "consumer/cash_control.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/rounding.h"
#include "module/funcoes_geral.h"

namespace zel {
namespace {

// What the register's user is told; the host shows them as they are.
constexpr const char* kMaximumReached =
    "Atenção! O valor MÁXIMO na gaveta foi atingido!\r\nRealize a Sangria para desbloquear o "
    "caixa. A venda não sera concluída! ";
constexpr const char* kMinimumReached =
    "Atenção! O valor MÍNIMO na gaveta foi atingido!\r\nRealize a Sangria para evitar o bloqueio "
    "do caixa.";

void check_register(TrdmFuncoesGeral& module, const std::string& branch,
                    const std::string& cash_register) {
  db::Query& registers = module.statement("adqCaixaFilial");
  registers.set_param("P_CDFILIAL", branch);
  registers.set_param("P_CDCAIXA", cash_register);
  module.OpenADOQuery(registers);
  const bool known = !registers.eof();
  registers.close();
  if (!known) {
    throw Error("Vd_VrMinMaxSangria: the cash register '" + cash_register +
                "' is not a register of branch '" + branch + "'");
  }
}

}  // namespace

void Vd_VrMinMaxSangria(TrdmFuncoesGeral& module, const std::string& branch,
                        const std::string& cash_register, Variant& blocked, DateTime opening) {
  check_register(module, branch, cash_register);
  db::Query& drawer = module.statement("adqVrMinMaxSangria");
  drawer.set_param("P_CDFILIAL", branch);
  drawer.set_param("P_CDCAIXA", cash_register);
  drawer.set_param("P_DTABERCAIX", opening);
  module.OpenADOQuery(drawer);
  // Each kind's cash is cents; adding them as the decimals they stand for keeps a drawer that
  // holds exactly the maximum from reading as a hair above it.
  double total = 0;
  double minimum = 0;
  double maximum = 0;
  for (drawer.first(); !drawer.eof(); drawer.next()) {
    total = ExactDecimal(total + ExactDecimal(drawer.as_float("VRCAIXA")));
    minimum = drawer.as_float("VRMINSANGRIA");
    maximum = drawer.as_float("VRMAXSANGRIA");
  }
  drawer.close();

  if (minimum >= 1 && maximum >= 1) {
    if (total > maximum) {
      Mensagem(kMaximumReached, 2);
      blocked = Variant(true);
      return;
    }
    if (total > minimum) Mensagem(kMinimumReached, 2);
  }
  blocked = Variant(false);
}

void CalcTicketMedio(TrdmFuncoesGeral& module, const std::string& branch, const std::string& store,
                     Variant& result, DateTime day) {
  db::Query& ticket = module.statement("adqTicketMedio");
  ticket.set_param("P_CDFILIAL", branch);
  ticket.set_param("P_CDLOJA", store);
  ticket.set_param("P_DTENTRVENDA", day.date());
  module.OpenADOQuery(ticket);
  // No recorded sale gives no row: an empty average and count.
  const bool any = !ticket.eof();
  const std::string average = any ? ticket.as_string("VALORMEDIO") : std::string();
  const std::string count = any ? ticket.as_string("QUANT_CUPOM") : std::string();
  ticket.close();
  result = Variant(average + "-" + count);
}

}  // namespace zel
