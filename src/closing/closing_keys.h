#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel {

class TrdmFuncoesGeral;

// A closing key: made by the register once per closing attempt, before its first send, and sent
// again with every retry of that attempt, so that a closing whose answer was lost can be sent
// again without recording the sale twice.
struct ClosingKey {
  std::string key;
  // SHA-256 of the request the key came with (hexadecimal): the same key with another request
  // is refused, never answered with another order's sale.
  std::string digest;
};

// 1 to 64 printable ASCII characters (space to tilde).
bool valid_closing_key(const std::string& key);
// Lower-case hexadecimal SHA-256 of `text`.
std::string request_digest(const std::string& text);

// How long keys live and how long an attempt is taken to be still running after its commit.
// Read from the settings file ("closing_key_days", "closing_key_answer_wait_s").
struct ClosingKeySettings {
  int days = 7;
  int answer_wait_s = 60;
};
ClosingKeySettings closing_key_settings();

// What an earlier attempt with the key recorded: its sale, and its answer once it had one.
struct RecordedClosing {
  std::string digest;
  std::string branch;
  std::string cash_register;
  std::string sale_number;
  int64_t recorded_at = 0;  // seconds since 1970, when the sale was recorded
  std::optional<std::string> answer;
};

// The table of closing keys (ZELCHAVEFECH) through the module's connection.
class ClosingKeys {
 public:
  explicit ClosingKeys(TrdmFuncoesGeral& module) : module_(module) {}

  std::optional<RecordedClosing> find(const std::string& key);
  // Written in the open transaction of the sale, so it is committed or undone with it. Sent
  // without waiting on PostgreSQL: a second attempt's row for the same key waits there until the
  // first attempt's transaction ends and then fails the second attempt at its next statement
  // or its commit.
  void record(const ClosingKey& key, const std::string& branch, const std::string& cash_register,
              const std::string& sale_number);
  // Adds the closing's answer to the key's row (a commit of its own).
  void store_answer(const std::string& key, const std::string& answer);
  // Expired keys are deleted at most once an hour per module instance: pruning is due.
  bool prune_due() const;
  // Deletes the keys of sales recorded more than `days` days ago; answers the rows deleted.
  long prune(int days);

 private:
  TrdmFuncoesGeral& module_;
};

// Seconds since 1970 (UTC).
int64_t seconds_now();

}  // namespace zel
