#pragma once

#include <string>

namespace zel {

// One outgoing request of an integration, through libcurl.
struct HttpsRequest {
  std::string address;        // http:// or https:// URL; nothing else is accepted
  std::string method;         // "POST", "GET", …
  std::string body;           // sent as it is
  std::string content_kind;   // "xml" → application/xml, "json" → application/json, else none
  std::string timeout;        // whole seconds as text, the way the integrations configure it
  std::string authorization;  // value of the Authorization header; empty: no header
};

// Where an integration traces its requests (LogPagerDig, LogGCOM).
using IntegrationLog = void (*)(const std::string& message);

// Sends the request and answers one text of the shape
//   [{"response_code":STATUS},BODY]
// with STATUS the HTTP status and BODY the response body exactly as received. A request that gets
// no HTTP answer (bad address, refused connection, unknown name, TLS failure, time-out, an answer
// beyond kMaxAnswerBytes) is not an exception: STATUS is 0, BODY the transport's error text, and
// that text goes to `log` as well.
//
// TLS peers are always verified, against the system's certificate store and, when the environment
// variable ZEL_CA_FILE names a file, against the certificates in it as well. No proxy is taken
// from the environment unless libcurl's own proxy variables are set.
std::string RequisicaoHTTPS(const HttpsRequest& request, IntegrationLog log);

// The largest answer body read; the services answer a few hundred bytes.
inline constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// The answer shape above, for callers that build or read it.
std::string https_answer(long status, const std::string& body);
// The marker a successful answer holds.
inline constexpr const char* kSuccessMarker = "\"response_code\":200";

}  // namespace zel
