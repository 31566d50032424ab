// The C++ interface of libzel90000: the C door (zel/zel.h) with JSON values and exceptions.
//
//   nlohmann::json answer = zel::call("Trunc2", {1.239});     // answer["result"] == 1.23
//   nlohmann::json sale = zel::close(closing_document);        // sale["result"] is the sale number
//
// Everything here is inline over the C functions, so a host compiled with another C++ compiler or
// standard library than the library itself links against the same stable C symbols.
#ifndef ZEL_ZEL_HPP
#define ZEL_ZEL_HPP

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "zel/zel.h"

namespace zel {

// A call that did not answer an envelope: status 2 when the request could not be made (nothing
// ran), 1 when the operation raised. what() is the library's own message.
class CallError : public std::runtime_error {
 public:
  CallError(const std::string& text, int status) : std::runtime_error(text), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

namespace detail {

struct AnswerDeleter {
  void operator()(char* answer) const noexcept { zel_free(answer); }
};

inline nlohmann::json take_answer(char* raw) {
  std::unique_ptr<char, AnswerDeleter> answer(raw);
  if (!answer) throw std::bad_alloc();
  nlohmann::json envelope = nlohmann::json::parse(answer.get());
  if (envelope.contains("error")) {
    throw CallError(envelope["error"].get<std::string>(), envelope.value("status", 1));
  }
  return envelope;
}

}  // namespace detail

// Calls one operation by name. `request` is the array of its arguments, or an object
// {"args": [...], "datasets": {...}}. Answers {"result", "args", "messages"}.
inline nlohmann::json call(const std::string& operation,
                           const nlohmann::json& request = nlohmann::json::array()) {
  return detail::take_answer(zel_call(operation.c_str(), request.dump().c_str()));
}

// Concludes one closing from a closing document {"datasets", "params", "output"}.
inline nlohmann::json close(const nlohmann::json& closing_document) {
  return detail::take_answer(zel_close(closing_document.dump().c_str()));
}

}  // namespace zel

#endif  // ZEL_ZEL_HPP
