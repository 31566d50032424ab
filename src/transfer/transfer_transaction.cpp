#include "transfer/transfer_transaction.h"

#include "module/funcoes_geral.h"

namespace zel {

TransferTransaction::TransferTransaction(TrdmFuncoesGeral& module)
    : module_(module), owned_(!module.InTransaction()) {
  if (owned_) module_.StartTrans();
}

TransferTransaction::~TransferTransaction() {
  if (!owned_) return;
  try {
    module_.RollbackTrans();
  } catch (...) {
    // Guarded step: a destructor may not throw; a rollback that failed leaves the engine to end
    // the transaction with the connection.
  }
}

void TransferTransaction::commit() {
  if (!owned_) return;
  module_.CommitTrans();
  owned_ = false;
}

}  // namespace zel
