// What the request readers check of a closing key and how an answer is written, apart from the
// keyed run so that they link without the database.
#include "api/keyed_closing.h"
#include "closing/closing_keys.h"

namespace zel::api {

void check_closing_key(const std::string& key, const std::string& place) {
  if (!valid_closing_key(key)) {
    throw RequestError(place + ": a closing key is 1 to 64 printable ASCII characters");
  }
}

std::string answer_text(const Json& envelope) {
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zel::api
