#pragma once

namespace zel {

class TrdmFuncoesGeral;

// The transaction of one operation that must not be left half done: a table or tab clearing, a
// reference data transfer (which empties the principal table before it refills it), a run of the
// deleted-row cache. The module has one connection and at most one open transaction: StartTrans
// joins an open one and CommitTrans commits whatever is open. An operation that committed through
// those alone would, when a closing calls it, commit the closing's transaction before the closing
// has decided; a later failure of the closing would then be answered to the front end with the
// sale already stored, and the front end closing again would record it twice. So an operation
// begins a transaction only when none is open and ends only the one it began; inside a caller's
// transaction it joins and leaves the decision to the caller.
class OwnTransaction {
 public:
  explicit OwnTransaction(TrdmFuncoesGeral& module);
  // Rolls back a transaction this object began and that is still open: an exception left the
  // operation before it decided, or it had nothing to commit.
  ~OwnTransaction();
  OwnTransaction(const OwnTransaction&) = delete;
  OwnTransaction& operator=(const OwnTransaction&) = delete;

  // Commits only when this object began the transaction. After a commit the operation runs
  // without a transaction (each statement stands alone) and a further commit does nothing, as
  // with the module's own commit.
  void commit();

  // True when no transaction was open when the operation began.
  bool owned() const { return owned_; }

 private:
  TrdmFuncoesGeral& module_;
  const bool owned_;
};

}  // namespace zel
