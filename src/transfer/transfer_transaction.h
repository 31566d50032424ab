#pragma once

namespace zel {

class TrdmFuncoesGeral;

// The transaction of one transfer or cache run. A transfer empties the principal table before it
// refills it; run statement by statement, a failure half-way would leave the store without its
// reference rows. So a run that finds no transaction open holds one of its own, committed when the
// run ends and rolled back when it fails; inside a caller's transaction it joins and leaves the
// decision to the caller.
class TransferTransaction {
 public:
  explicit TransferTransaction(TrdmFuncoesGeral& module);
  // Rolls back a transaction this object began and did not commit.
  ~TransferTransaction();
  TransferTransaction(const TransferTransaction&) = delete;
  TransferTransaction& operator=(const TransferTransaction&) = delete;

  // Commits when this object began the transaction; otherwise does nothing.
  void commit();

 private:
  TrdmFuncoesGeral& module_;
  bool owned_;
};

}  // namespace zel
