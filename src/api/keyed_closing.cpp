#include "api/keyed_closing.h"

#include "closing/closing_keys.h"
#include "core/messages.h"
#include "dataset/json_reader.h"
#include "module/funcoes_geral.h"

namespace zel::api {
namespace {

// Front ends and the driver recognise a recorded sale by the length of its number.
constexpr size_t kSaleNumberLength = 10;
// How long a register waits before sending a closing again whose first attempt is finishing.
constexpr int kRetryAfterSeconds = 1;

bool records_a_sale(const Json& envelope) {
  const auto result = envelope.find("result");
  return result != envelope.end() && result->is_string() &&
         result->get_ref<const std::string&>().size() == kSaleNumberLength;
}

ClosingAnswer answer_of_recorded(
    const ClosingKey& key, const RecordedClosing& recorded,
    const std::function<Json(const Json&, const std::string&)>& unfinished) {
  if (recorded.digest != key.digest) {
    throw ClosingKeyConflict("the closing key '" + key.key +
                                 "' was used for another closing request: make a new key for "
                                 "a new closing",
                             0);
  }
  if (recorded.answer) return ClosingAnswer{parse_json(*recorded.answer), true, true};
  // Committed, its answer not stored: the attempt is still running its after-commit steps, or
  // it died before it could store the answer. Only time tells them apart.
  if (seconds_now() - recorded.recorded_at < closing_key_settings().answer_wait_s) {
    throw ClosingKeyConflict("the closing with key '" + key.key +
                                 "' is still being finished: send it again shortly",
                             kRetryAfterSeconds);
  }
  HostMessage note;
  note.text = "Venda " + recorded.sale_number +
              " gravada por um envio anterior com a mesma chave; as etapas após a gravação "
              "podem não ter sido executadas.";
  note.kind = 3;
  return ClosingAnswer{unfinished(messages_to_json({note}), recorded.sale_number), true, true};
}

}  // namespace

ClosingAnswer run_keyed_closing(
    const ClosingKey* key, const std::function<Json()>& closing,
    const std::function<Json(const Json&, const std::string&)>& unfinished) {
  if (key == nullptr) {
    Json envelope = closing();
    const bool recorded = records_a_sale(envelope);
    return ClosingAnswer{std::move(envelope), false, recorded};
  }
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  ClosingKeys keys(module);
  try {
    if (keys.prune_due()) keys.prune(closing_key_settings().days);
  } catch (const std::exception&) {
    // Guarded step: expired keys only take room; the closing goes on and a later one prunes.
  }
  if (const auto recorded = keys.find(key->key)) return answer_of_recorded(*key, *recorded, unfinished);

  Json envelope = closing();
  if (records_a_sale(envelope)) {
    try {
      keys.store_answer(key->key, answer_text(envelope));
    } catch (const std::exception&) {
      // Guarded step: the sale and its key are committed; a repeat answers the sale number with
      // the note that the after-commit steps may not have run.
    }
    return ClosingAnswer{std::move(envelope), false, true};
  }
  // Refused: nothing of this attempt was kept. When the key's row of another attempt is what
  // refused it (the two ran at once), that attempt's answer is the one to give.
  if (const auto recorded = keys.find(key->key)) return answer_of_recorded(*key, *recorded, unfinished);
  return ClosingAnswer{std::move(envelope), false, false};
}

ClosingAnswer call_with_key(const std::string& operation, const Json& request,
                            const std::string& key_text, const CallOptions& options) {
  PreparedCall prepared = prepare(operation, request, options);
  if (!prepared.operation->takes_closing_key) {
    throw RequestError("only the closing (setConcluiFechamento) takes a closing key");
  }
  check_closing_key(key_text, "Idempotency-Key");
  const ClosingKey key{key_text, request_digest(answer_text(request))};
  prepared.context.closing_key = &key;
  return run_keyed_closing(
      &key, [&] { return run(prepared); },
      [&](const Json& messages, const std::string& sale_number) {
        // The arguments as the register sent them: what the after-commit steps would have put
        // in the output array is not known.
        Json out;
        out["result"] = sale_number;
        const auto args = request.is_object() ? request.find("args") : request.end();
        out["args"] = request.is_array() ? request : (args != request.end() ? *args : Json::array());
        out["messages"] = messages;
        return out;
      });
}

}  // namespace zel::api
