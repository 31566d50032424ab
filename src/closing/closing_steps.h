#pragma once

#include <string>
#include <vector>

#include "closing/closing_params.h"
#include "core/variant.h"

namespace zel {

class ClientDataSet;
class TrdmFuncoesGeral;

// The operations of other subsystems that a closing calls, in the order it calls them. The
// closing driver only decides when to call them and what their answers mean; tests replace them
// to drive the closing through every answer they can give.
class ClosingSteps {
 public:
  virtual ~ClosingSteps() = default;

  // Sale recording with its 46 values; answers its result variable: the 10-character sale number,
  // a message, or nothing.
  virtual Variant record_sale(TrdmFuncoesGeral& module, const std::vector<Variant>& values) = 0;
  // Table and tab clearing with its twelve arguments; answers empty text or a message.
  virtual Variant clear_table(TrdmFuncoesGeral& module, const std::vector<Variant>& args) = 0;
  // The online consumer-statement service; false when it could not be reached.
  virtual bool send_statement(TrdmFuncoesGeral& module, ClientDataSet& statement_rows,
                              const std::string& service_address, Variant& output) = 0;
  // Item tax adjustment of the recorded sale (it handles its own failures).
  virtual void adjust_taxes(TrdmFuncoesGeral& module, const std::string& branch,
                            const std::string& cash_register, const std::string& store,
                            const std::string& sale_number, const std::string& fiscal_mode) = 0;
  // What runs after the commit (consumer balances, partner programmes, loyalty, pager, NFC-e
  // send, cash-back), with the statement rows read before the commit (null when none were
  // read). None of it can undo the sale; it reports its own failures and raises none.
  virtual void after_commit(TrdmFuncoesGeral& module, const ClosingParams& params,
                            const std::string& sale_number, const ClientDataSet* statement_rows,
                            Variant& output) = 0;
};

// The steps wired to the system's own operations.
ClosingSteps& system_closing_steps();

}  // namespace zel
