// Doors of the taxes area.
#include "api/dispatcher.h"
#include "module/funcoes_geral.h"
#include "taxes/item_tax_adjuster.h"

namespace zel::api {
namespace {

// Rolls back the call's transaction unless it was committed.
class CallTransaction {
 public:
  explicit CallTransaction(TrdmFuncoesGeral& module) : module_(module) { module_.StartTrans(); }
  ~CallTransaction() {
    if (!committed_) module_.RollbackTrans();
  }
  CallTransaction(const CallTransaction&) = delete;
  CallTransaction& operator=(const CallTransaction&) = delete;
  void commit() {
    module_.CommitTrans();
    committed_ = true;
  }

 private:
  TrdmFuncoesGeral& module_;
  bool committed_ = false;
};

// Outside a closing nothing has loaded the branch settings and no transaction is open: the door
// loads the settings of the sale's branch and commits what the adjustment wrote. The adjustment
// itself never fails to its caller; a failure is in the sale log.
const Registrar ajusta_imp_item({"AjustaImpItem",
                                 {},
                                 {{"CDFILIAL", ArgType::Text},
                                  {"CDCAIXA", ArgType::Text},
                                  {"CDLOJA", ArgType::Text},
                                  {"NRSEQVENDA", ArgType::Text},
                                  {"IDTPEMISVEND", ArgType::Text}},
                                 [](CallContext& c) {
                                   TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
                                   const std::string branch = c.args[0].as_string();
                                   LoadTaxSettings(module, branch);
                                   CallTransaction transaction(module);
                                   AjustaImpItem(module, branch, c.args[1].as_string(),
                                                 c.args[2].as_string(), c.args[3].as_string(),
                                                 c.args[4].as_string());
                                   transaction.commit();
                                   return Variant();
                                 }},
                                access_for(Role::Register, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
