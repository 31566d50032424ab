// The closing's steps wired to the system's own operations.
#include "closing/closing_steps.h"
#include "closing/post_closing.h"
#include "integrations/partner_calls.h"
#include "sales/sale_recorder.h"
#include "tables/table_service.h"
#include "taxes/item_tax_adjuster.h"

namespace zel {
namespace {

// Implements each ClosingSteps operation by forwarding to the system's sales, table, partner, tax
// and post-closing functions; it keeps no state of its own.
class SystemClosingSteps : public ClosingSteps {
 public:
  // The result starts as an empty Variant, so the caller gets whatever setGeraVendas leaves in it.
  Variant record_sale(TrdmFuncoesGeral& module, const std::vector<Variant>& values) override {
    Variant result;
    sales::setGeraVendas(module, values, result);
    return result;
  }

  // The arguments are positional: a[0] is read as an integer, a[1] to a[10] as strings and a[11]
  // as a boolean, so `a` must hold at least twelve values in that order.
  Variant clear_table(TrdmFuncoesGeral& module, const std::vector<Variant>& a) override {
    return setLimpaMesaGeral(module, static_cast<int>(a[0].as_integer()), a[1].as_string(),
                             a[2].as_string(), a[3].as_string(), a[4].as_string(),
                             a[5].as_string(), a[6].as_string(), a[7].as_string(),
                             a[8].as_string(), a[9].as_string(), a[10].as_string(),
                             a[11].as_boolean());
  }

  // The module is not used. The statement goes out with five zero amounts, the service address and
  // the kind "VENDA".
  bool send_statement(TrdmFuncoesGeral&, ClientDataSet& statement_rows,
                      const std::string& service_address, Variant& output) override {
    const Variant zero(int64_t{0});
    // The reply starts as a copy of the output. reply_into_output then carries the partner's
    // answer back to the caller.
    Variant reply = output;
    const bool taken = partner::ExtratoConsOnline(statement_rows, zero, zero, zero, zero, zero,
                                                  Variant(service_address), Variant("VENDA"),
                                                  reply);
    reply_into_output(reply, output);
    return taken;
  }

  void adjust_taxes(TrdmFuncoesGeral& module, const std::string& branch,
                    const std::string& cash_register, const std::string& store,
                    const std::string& sale_number, const std::string& fiscal_mode) override {
    AjustaImpItem(module, branch, cash_register, store, sale_number, fiscal_mode);
  }

  void after_commit(TrdmFuncoesGeral& module, const ClosingParams& params,
                    const std::string& sale_number, const ClientDataSet* statement_rows,
                    Variant& output) override {
    // A fresh PostClosingIntegrations is built and run once for each commit.
    PostClosingIntegrations(module, params, sale_number, statement_rows, output).run();
  }
};

}  // namespace

// Every caller shares one instance, which is created on the first call.
ClosingSteps& system_closing_steps() {
  static SystemClosingSteps steps;
  return steps;
}

}  // namespace zel
