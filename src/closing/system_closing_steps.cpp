// The closing's steps wired to the system's own operations.
#include "closing/closing_steps.h"
#include "core/error.h"
#include "integrations/partner_calls.h"

namespace zel {
namespace {

class SystemClosingSteps : public ClosingSteps {
 public:
  Variant record_sale(TrdmFuncoesGeral&, const std::vector<Variant>&) override {
    throw Error("sale recording is not available in this build");
  }

  Variant clear_table(TrdmFuncoesGeral&, const std::vector<Variant>&) override {
    throw Error("table and tab clearing is not available in this build");
  }

  bool send_statement(TrdmFuncoesGeral&, ClientDataSet& statement_rows,
                      const std::string& service_address, Variant& output) override {
    const Variant zero(int64_t{0});
    return partner::ExtratoConsOnline(statement_rows, zero, zero, zero, zero, zero,
                                      Variant(service_address), Variant("VENDA"), output);
  }

  void adjust_taxes(TrdmFuncoesGeral&, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string&) override {
    throw Error("item tax adjustment is not available in this build");
  }

  // The post-closing integrations run here once they exist; until then nothing follows the
  // commit but the closing's own log lines.
  void after_commit(TrdmFuncoesGeral&, const std::string&, Variant&) override {}
};

}  // namespace

ClosingSteps& system_closing_steps() {
  static SystemClosingSteps steps;
  return steps;
}

}  // namespace zel
