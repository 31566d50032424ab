#pragma once

#include <memory>
#include <vector>

#include "closing/closing_keys.h"
#include "closing/closing_params.h"
#include "closing/closing_steps.h"
#include "core/variant.h"

namespace zel {

class ClientDataSet;
class TrdmFuncoesGeral;

// Concludes the closing of one order: duplicate check, sale recording with a bounded retry,
// delivery re-check, table and tab clearing, the online statement export, tax adjustment, the
// commit, the card-payment file and the post-closing integrations. Answers the sale number once
// the sale is committed, or the message of the first failure before the commit, after rolling
// back.
class ClosingDriver {
 public:
  ClosingDriver(TrdmFuncoesGeral& module, ClosingSteps& steps);

  // `datasets` holds the 13 closing input data sets by slot; slots 7 to 12 may be null (not
  // supplied). `output` is the caller's output array (0..3 at least).
  Variant run(const std::vector<std::shared_ptr<ClientDataSet>>& datasets, const Variant& params,
              Variant& output);
  // The register's key of this closing attempt: written with the sale, in its transaction, so a
  // second attempt with the key can never record the order again. Null: a closing without key.
  void set_closing_key(const ClosingKey* key) { key_ = key; }

 private:
  void store_datasets(const std::vector<std::shared_ptr<ClientDataSet>>& datasets);
  void load_nfce_configuration();
  void prepare_log_folders();
  bool already_recorded();
  // Answers the sale number, or a message in `message`.
  std::string record_with_retry(std::string& message);
  bool recorded_on_another_register();
  bool clearing_runs() const;
  void export_statement(const std::string& sale_number, Variant& output);
  void mark_card_payments();
  // The card-payment file, the post-closing integrations and the closing's log lines. Raises
  // nothing: a failure is reported and the sale stands.
  void finish_after_commit(const std::string& sale_number, Variant& output);

  TrdmFuncoesGeral& module_;
  ClosingSteps& steps_;
  ClosingParams params_;
  // The sale's consumer-statement rows read before the commit and sent after it.
  std::shared_ptr<ClientDataSet> statement_rows_;
  const ClosingKey* key_ = nullptr;
};

// The closing as the host calls it (`setConcluiFechamento`), on the module instance the door
// chose, with the system's own steps. `key`: the register's closing key, or null.
Variant setConcluiFechamento(TrdmFuncoesGeral& module,
                             const std::vector<std::shared_ptr<ClientDataSet>>& datasets,
                             const Variant& params, Variant& output,
                             const ClosingKey* key = nullptr);

}  // namespace zel
