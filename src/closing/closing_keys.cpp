/*
 * Reads the closing keys' lifetime settings and runs the closing-key table's statements through
 * the module's named queries. find reads a key's row. record writes it through the connection the
 * module answers from adcFuncoesGerais, with execute_pipelined. store_answer fills in the answer
 * later, and prune deletes expired rows. prune_due and prune share the module's
 * closing_keys_pruned_at, so pruning runs at most once per interval on each module instance. All
 * times are whole seconds from the system clock.
 */
#include "closing/closing_keys.h"


#include <chrono>
#include <cstdlib>

#include "core/error.h"
#include "db/query.h"
#include "module/funcoes_geral.h"
#include "module/settings_file.h"

namespace zel {
namespace {

// Pruning is a scan of the table's oldest rows; once an hour keeps it off the closings' way.
constexpr int64_t kPruneEverySeconds = 3600;
// Turns a number of days into the prune cutoff.
constexpr int64_t kSecondsPerDay = 86400;

// A missing key gives the fallback. A present value must parse whole as 1 to 100000, or the error
// names the setting and the file. "7" gives 7, while "7d", "", "0" and "100001" are refused.
// strtol skips leading spaces and takes a sign, so " +5" gives 5.
int positive_setting(const SettingsFile& settings, const char* key, int fallback) {
  const auto text = settings.get(key);
  if (!text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || value <= 0 || value > 100000) {
    throw Error(std::string("setting ") + key + " in " + settings.path() +
                " must be a positive whole number, got " + *text);
  }
  return static_cast<int>(value);
}

}  // namespace

// The fallbacks are ClosingKeySettings' own defaults. A malformed value throws and is not replaced
// by them.
ClosingKeySettings closing_key_settings() {
  const SettingsFile settings = SettingsFile::in_home();
  ClosingKeySettings out;
  out.days = positive_setting(settings, "closing_key_days", out.days);
  out.answer_wait_s = positive_setting(settings, "closing_key_answer_wait_s", out.answer_wait_s);
  return out;
}

int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<RecordedClosing> ClosingKeys::find(const std::string& key) {
  db::Query& q = module_.statement("adqChaveFechamento");
  q.set_param("CDCHAVEFECH", key);
  module_.OpenADOQuery(q);
  // With no row, the query is closed before answering, the same as on the found path.
  if (q.eof()) {
    q.close();
    return std::nullopt;
  }
  RecordedClosing found;
  found.digest = q.as_string("DSRESUMOPED");
  found.branch = q.as_string("CDFILIAL");
  found.cash_register = q.as_string("CDCAIXA");
  found.sale_number = q.as_string("NRSEQVENDA");
  found.recorded_at = q.as_integer("NRSEGGRAVACAO");
  // A null DSRESPOSTA leaves answer empty: the earlier attempt recorded its sale but has not yet
  // answered.
  if (!q.is_null("DSRESPOSTA")) found.answer = q.as_string("DSRESPOSTA");
  q.close();
  return found;
}

void ClosingKeys::record(const ClosingKey& key, const std::string& branch,
                         const std::string& cash_register, const std::string& sale_number) {
  db::Query& q = module_.statement("acmGravaChaveFechamento");
  q.set_param("CDCHAVEFECH", key.key);
  q.set_param("DSRESUMOPED", key.digest);
  q.set_param("CDFILIAL", branch);
  q.set_param("CDCAIXA", cash_register);
  q.set_param("NRSEQVENDA", sale_number);
  // The recording second that prune's cutoff is compared with.
  q.set_param("NRSEGGRAVACAO", Variant(seconds_now()));
  q.execute_pipelined(module_.adcFuncoesGerais(), db::Connection::Failure::FailsTransaction);
}

void ClosingKeys::store_answer(const std::string& key, const std::string& answer) {
  db::Query& q = module_.statement("acmRespostaChaveFechamento");
  q.set_param("CDCHAVEFECH", key);
  q.set_param("DSRESPOSTA", answer);
  // A plain execute, unlike record's pipelined send.
  q.execute(module_.adcFuncoesGerais());
}

// Zero means this module instance has never pruned, so the first check is always due.
bool ClosingKeys::prune_due() const {
  return module_.closing_keys_pruned_at == 0 ||
         seconds_now() - module_.closing_keys_pruned_at >= kPruneEverySeconds;
}

long ClosingKeys::prune(int days) {
  const int64_t now = seconds_now();
  db::Query& q = module_.statement("acmApagaChavesFechamento");
  // days becomes int64_t before the multiply, so even 100000 days does not overflow. With days 7
  // the cutoff is now − 604800.
  q.set_param("NRSEGGRAVACAO", Variant(now - days * kSecondsPerDay));
  const long deleted = q.execute(module_.adcFuncoesGerais());
  // Set only after execute returns. If the delete throws, pruning stays due at the next check.
  module_.closing_keys_pruned_at = now;
  return deleted;
}

}  // namespace zel
