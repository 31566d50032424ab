#include "integrations/https_request.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "core/formats.h"
#include "core/text.h"
#include "core/trace_flush.h"

namespace zel {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct AnswerBuffer {
  std::string body;
  bool too_large = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* buffer = static_cast<AnswerBuffer*>(user);
  const size_t bytes = size * count;
  if (buffer->body.size() + bytes > kMaxAnswerBytes) {
    buffer->too_large = true;
    return 0;  // libcurl stops the transfer with a write error
  }
  buffer->body.append(data, bytes);
  return bytes;
}

// The failure answer: status 0 and the reason, which the integration's log gets too.
std::string transport_failure(const std::string& reason, IntegrationLog log) {
  if (log) log(reason);
  return https_answer(0, reason);
}

const char* content_type_of(const std::string& kind) {
  if (SameText(kind, "xml")) return "Content-Type: application/xml";
  if (SameText(kind, "json")) return "Content-Type: application/json";
  return nullptr;
}

}  // namespace

std::string https_answer(long status, const std::string& body) {
  return "[{\"response_code\":" + std::to_string(status) + "}," + body + "]";
}

std::string RequisicaoHTTPS(const HttpsRequest& request, IntegrationLog log) {
  int64_t seconds = 0;
  if (!TryStrToInt(Trim(request.timeout), seconds) || seconds <= 0) {
    return transport_failure("Time-out inválido: \"" + request.timeout + "\"", log);
  }
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return transport_failure("Falha ao iniciar a requisição HTTP", log);
  CURL* h = curl.get();

  char error_text[CURL_ERROR_SIZE] = {0};
  AnswerBuffer answer;
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown) {
      (void)headers.release();
      headers.reset(grown);
    }
  };
  if (const char* type = content_type_of(request.content_kind)) add_header(type);
  if (!request.authorization.empty()) add_header("Authorization: " + request.authorization);
  // libcurl would otherwise ask for "100-continue" on larger bodies and wait for it.
  add_header("Expect:");

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, request.address.c_str());
  // Only web addresses: an address from the database never reads a file or another protocol.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(seconds));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(seconds));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // An extra trusted certificate (a private authority of the installation). libcurl keeps its
  // default certificate folder beside the file, so the system's store still counts.
  if (const char* ca_file = std::getenv("ZEL_CA_FILE"); ca_file && *ca_file) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file);
  }

  flush_trace();  // the trace on disk runs as far as the request that leaves
  const CURLcode code = curl_easy_perform(h);
  if (answer.too_large) {
    return transport_failure("Resposta maior que " + std::to_string(kMaxAnswerBytes) +
                                 " bytes recusada: " + request.address,
                             log);
  }
  if (code != CURLE_OK) {
    std::string reason = error_text[0] ? error_text : curl_easy_strerror(code);
    return transport_failure(reason, log);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return https_answer(status, answer.body);
}

}  // namespace zel
