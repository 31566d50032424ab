// The C door of the shared library (include/zel/zel.h).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "api/keyed_closing.h"
#include "module/funcoes_geral.h"
#include "dataset/json_reader.h"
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

// Runs one call of the C door: the answer text, or {"error", "status"} for whatever it raised.
template <typename Call>
char* answer_of(Call&& call) {
  std::string answer;
  try {
    answer = call();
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

std::string dump(const zel::api::Json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" char* zel_call(const char* operation, const char* request_json) {
  return answer_of([&] {
    if (!operation) return error_answer("no operation named", 2);
    std::lock_guard<std::mutex> lock(call_mutex());
    zel::TrdmFuncoesGeral::instance().recover_lost_connection();
    return dump(zel::api::call_text(operation, request_json ? request_json : ""));
  });
}

extern "C" char* zel_close(const char* document_json) {
  return answer_of([&] {
    zel::api::Json document;
    try {
      document = zel::parse_json(document_json ? document_json : "");
    } catch (const nlohmann::json::parse_error& e) {
      return error_answer(std::string("malformed JSON closing document: ") + e.what(), 2);
    }
    zel::api::ClosingDocument closing = zel::api::parse_closing_document(document);
    if (!zel::api::closing_runner()) return error_answer("the closing is not available yet", 2);
    std::lock_guard<std::mutex> lock(call_mutex());
    zel::TrdmFuncoesGeral::instance().recover_lost_connection();
    return dump(zel::api::closing_runner()(closing, {}).envelope);
  });
}

extern "C" void zel_free(char* answer) {
  std::free(answer);
}
