#pragma once

#include <functional>
#include <string>

#include "api/dispatcher.h"

namespace zel {
struct ClosingKey;
}

namespace zel::api {

// A closing refused for its key before anything ran: the key came with another request, or the
// attempt that holds it has recorded its sale and is still finishing (then retry_after_s > 0:
// send it again after that many seconds). The network host answers 409.
class ClosingKeyConflict : public RequestError {
 public:
  ClosingKeyConflict(const std::string& text, int retry_after_s)
      : RequestError(text), retry_after_s_(retry_after_s) {}
  int retry_after_s() const { return retry_after_s_; }

 private:
  int retry_after_s_;
};

// What a closing door answers.
struct ClosingAnswer {
  Json envelope;
  // The answer of an earlier attempt with the same key; nothing ran now.
  bool repeat = false;
  // The result is a sale number: the sale is committed (now or by the earlier attempt).
  bool sale_recorded = false;
};

// The closing's key as a register sends it: 1 to 64 printable ASCII characters; else a
// RequestError naming `place`.
void check_closing_key(const std::string& key, const std::string& place);

// Runs a closing under a closing key (or without one, `key` null):
//   - a key already recorded with the same request answers that attempt's answer, byte for byte
//     as it was stored, and runs nothing; when that attempt died after its commit without storing
//     its answer, `unfinished` makes one: the sale number with a kind-3 message;
//   - a key recorded with another request, or whose attempt is still finishing, raises
//     ClosingKeyConflict;
//   - otherwise `closing` runs with the key (the driver writes it with the sale); a recorded
//     sale's answer is stored on the key, a refused closing leaves nothing behind.
// Keys older than the configured days are pruned on the way (at most once an hour).
ClosingAnswer run_keyed_closing(const ClosingKey* key, const std::function<Json()>& closing,
                                const std::function<Json(const Json& messages,
                                                         const std::string& sale_number)>& unfinished);

// The JSON text of an answer as it is stored and sent.
std::string answer_text(const Json& envelope);

// A call of the closing operation (setConcluiFechamento) with the register's key: as call(), under
// run_keyed_closing. Another operation with a key is a RequestError.
ClosingAnswer call_with_key(const std::string& operation, const Json& request,
                            const std::string& key, const CallOptions& options = {});

}  // namespace zel::api
