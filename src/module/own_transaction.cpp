#include "module/own_transaction.h"

#include "module/funcoes_geral.h"

namespace zel {

OwnTransaction::OwnTransaction(TrdmFuncoesGeral& module)
    : module_(module), owned_(!module.InTransaction()) {
  if (owned_) module_.StartTrans();
}

OwnTransaction::~OwnTransaction() {
  if (!owned_) return;
  try {
    if (module_.InTransaction()) module_.RollbackTrans();
  } catch (...) {
    // Guarded step: a destructor runs while an exception is already on its way to the caller,
    // which reports that failure; a second one from the rollback must not replace it.
  }
}

void OwnTransaction::commit() {
  if (owned_) module_.CommitTrans();
}

}  // namespace zel
