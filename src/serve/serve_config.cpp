/*
 * Reads and checks what the network host starts with. load_settings fills the all-rights token,
 * whether named credentials exist, the TLS paths and the limits from the environment and the home
 * settings file. parse_listen_address splits the command line's address into host and port.
 * check_config then refuses what must not start, reading the host, token and has_credentials the
 * other two set, so it runs after them; every problem surfaces as ServeConfigError.
 */
#include "serve/serve_config.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "module/settings_file.h"
#include "serve/credentials.h"

namespace zel::serve {

namespace {

// An absent key keeps `fallback`; a present one must be wholly a decimal number above zero, so
// "30s", "" or "0" throw instead of falling back.
long positive_setting(const SettingsFile& settings, const char* key, long fallback) {
  const auto text = settings.get(key);
  if (!text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != '\0' || value <= 0) {
    throw ServeConfigError(std::string("setting ") + key + " in " + settings.path() +
                           " must be a positive whole number, got " + *text);
  }
  return value;
}

}  // namespace

void load_settings(ServeConfig& config) {
  const SettingsFile settings = SettingsFile::in_home();
  // An empty ZEL_SERVE_TOKEN counts as unset, so the older setting is used; token_name records
  // which source won, for the access log.
  if (const char* token = std::getenv("ZEL_SERVE_TOKEN"); token && *token) {
    config.token = token;
    config.token_name = "ZEL_SERVE_TOKEN";
  } else {
    config.token = settings.get("serve_token").value_or("");
    config.token_name = "serve_token";
  }
  try {
    // The whole file is parsed here only to learn whether any named credential exists; a read
    // failure keeps its own message, while a malformed entry gets the file's path in front.
    config.has_credentials = !credentials_from(settings.read()).empty();
  } catch (const IoError& e) {
    throw ServeConfigError(e.what());
  } catch (const Error& e) {
    throw ServeConfigError(std::string("the credentials in ") + settings.path() + ": " + e.what());
  }
  config.tls_cert = settings.get("serve_tls_cert").value_or("");
  config.tls_key = settings.get("serve_tls_key").value_or("");
  // Each limit passes its current value as the fallback, so the ServeConfig defaults stay unless
  // the setting is present.
  config.max_body_bytes = static_cast<size_t>(
      positive_setting(settings, "serve_max_body_bytes", static_cast<long>(config.max_body_bytes)));
  config.timeout_s = static_cast<int>(positive_setting(settings, "serve_timeout_s", config.timeout_s));
  if (config.workers <= 0) {
    // hardware_concurrency may answer 0; the max keeps at least one worker.
    config.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
}

void parse_listen_address(const std::string& text, ServeConfig& config) {
  std::string host;
  std::string port;
  // "[::1]:8080" gives host "::1" and port "8080"; otherwise the split is at the last colon.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) throw ServeConfigError("--listen: expected [ADDRESS]:PORT");
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw ServeConfigError("--listen: expected ADDRESS:PORT");
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  char* end = nullptr;
  const long number = std::strtol(port.c_str(), &end, 10);
  // port.empty() is needed because strtol on "" leaves *end at '\0' and would pass as port 0.
  if (host.empty() || port.empty() || *end != '\0' || number < 0 || number > 65535) {
    throw ServeConfigError("--listen: expected ADDRESS:PORT with a port from 0 to 65535, got " +
                           text);
  }
  config.host = host;
  config.port = static_cast<int>(number);
}

bool is_loopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    // Only the exact address ::1 counts.
    return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr), std::begin(loopback.s6_addr));
  }
  return false;
}

void check_config(const ServeConfig& config) {
  // Off loopback, either the all-rights token or a named credential present at start is required.
  if (!is_loopback(config.host) && config.token.empty() && !config.has_credentials) {
    throw ServeConfigError("refusing to listen on " + config.host +
                           " without a token: add a credential with zel token add, set "
                           "ZEL_SERVE_TOKEN, or listen on 127.0.0.1");
  }
  if (config.tls_cert.empty() != config.tls_key.empty()) {
    throw ServeConfigError(
        "TLS needs both \"serve_tls_cert\" and \"serve_tls_key\" in the settings file");
  }
  for (const std::string& file : {config.tls_cert, config.tls_key}) {
    if (!file.empty() && !std::ifstream(file)) {
      throw ServeConfigError("cannot read the TLS file " + file);
    }
  }
  if (config.workers < 1) throw ServeConfigError("--workers must be at least 1");
}

}  // namespace zel::serve
