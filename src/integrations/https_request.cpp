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

// A header value with a control character would end the header early, and one with CR LF would
// add headers of whoever wrote the value (a token pasted with its line end, a crafted setting).
bool has_control_character(const std::string& value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// The scheme libcurl itself reads from the address ("http" for an address without one), empty
// when it cannot read the address at all (the request then fails in libcurl with its reason).
std::string scheme_of(const std::string& address) {
  CURLU* url = curl_url();
  if (!url) return "";
  std::string scheme;
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
      scheme = part;
      curl_free(part);
    }
  }
  curl_url_cleanup(url);
  return scheme;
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
  const bool with_credentials = !request.authorization.empty();
  if (has_control_character(request.authorization)) {
    // The value itself is a credential and never reaches the log.
    return transport_failure(
        "Requisição não enviada: o valor do cabeçalho Authorization tem caractere de controle: " +
            request.address,
        log);
  }
  if (with_credentials && !SameText(scheme_of(request.address), "https")) {
    return transport_failure(
        "Requisição não enviada: credenciais só seguem por HTTPS, endereço sem TLS: " +
            request.address,
        log);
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

  // Every option is checked: a libcurl that refused one (peer verification above all) would
  // otherwise send the request without it.
  const char* refused = nullptr;
  auto set = [h, &refused](CURLoption option, auto value, const char* name) {
    if (!refused && curl_easy_setopt(h, option, value) != CURLE_OK) refused = name;
  };
  set(CURLOPT_ERRORBUFFER, error_text, "ERRORBUFFER");
  set(CURLOPT_URL, request.address.c_str(), "URL");
  // Only web addresses: an address from the database never reads a file or another protocol.
  // With credentials only HTTPS, should anything lead the request elsewhere.
  const char* protocols = with_credentials ? "https" : "http,https";
  set(CURLOPT_PROTOCOLS_STR, protocols, "PROTOCOLS_STR");
  set(CURLOPT_REDIR_PROTOCOLS_STR, protocols, "REDIR_PROTOCOLS_STR");
  set(CURLOPT_CUSTOMREQUEST, request.method.c_str(), "CUSTOMREQUEST");
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    set(CURLOPT_POSTFIELDS, request.body.data(), "POSTFIELDS");
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()),
        "POSTFIELDSIZE_LARGE");
  }
  set(CURLOPT_HTTPHEADER, headers.get(), "HTTPHEADER");
  set(CURLOPT_TIMEOUT, static_cast<long>(seconds), "TIMEOUT");
  set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(seconds), "CONNECTTIMEOUT");
  set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  set(CURLOPT_WRITEFUNCTION, &collect, "WRITEFUNCTION");
  set(CURLOPT_WRITEDATA, &answer, "WRITEDATA");
  set(CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
  set(CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
  // An extra trusted certificate (a private authority of the installation). libcurl keeps its
  // default certificate folder beside the file, so the system's store still counts.
  if (const char* ca_file = std::getenv("ZEL_CA_FILE"); ca_file && *ca_file) {
    set(CURLOPT_CAINFO, ca_file, "CAINFO");
  }
  if (refused) {
    return transport_failure(std::string("Requisição não enviada: a libcurl recusou a opção ") +
                                 refused + ": " + request.address,
                             log);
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
