// The C door of the shared library (include/zel/zel.h).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "zel/zel.h"

namespace {

// The module has one instance and one connection per process and is not re-entrant: hosts that
// call from several threads are served one call at a time.
std::mutex& call_mutex() {
  static std::mutex m;
  return m;
}

char* copy_out(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

std::string error_answer(const std::string& text, int status) {
  return nlohmann::json{{"error", text}, {"status", status}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" char* zel_call(const char* operation, const char* request_json) {
  std::string answer;
  try {
    if (!operation) {
      answer = error_answer("no operation named", 2);
    } else {
      std::lock_guard<std::mutex> lock(call_mutex());
      answer = zel::api::call_text(operation, request_json ? request_json : "")
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  } catch (const zel::api::RequestError& e) {
    answer = error_answer(e.what(), 2);
  } catch (const std::exception& e) {
    // The operation raised: a C caller cannot receive a C++ exception, so it gets the message.
    answer = error_answer(e.what(), 1);
  } catch (...) {
    // Guarded step: no exception may cross the C boundary, whatever an operation threw.
    answer = error_answer("the operation failed with an unknown exception", 1);
  }
  return copy_out(answer);
}

extern "C" void zel_free(char* answer) {
  std::free(answer);
}
