#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace zel::serve {

inline constexpr const char* kServerVersion = "zel90000 1.0";

// What `zel serve` runs with. The command line gives the database, address and workers; the rest
// comes from the settings file in the home folder (keys below) and the environment, read once at
// start by load_settings().
struct ServeConfig {
  std::string database_url;    // --db; empty: the module's own connection string
  std::string host = "127.0.0.1";
  int port = 8080;              // 0: any free port (announced on start)
  int workers = 0;              // 0: one per core
  // A bearer token with every right: ZEL_SERVE_TOKEN, else the older "serve_token" setting, named
  // after where it came from in the access log. Named credentials ("serve_credentials", see
  // credentials.h) are read by each worker from the settings file as it changes.
  std::string token;
  std::string token_name = "ZEL_SERVE_TOKEN";
  // The settings file held named credentials at start.
  bool has_credentials = false;
  // TLS when both are set: "serve_tls_cert" and "serve_tls_key", PEM file paths.
  std::string tls_cert;
  std::string tls_key;
  // "serve_max_body_bytes": a larger body is refused with 413 before it is read.
  size_t max_body_bytes = 16u * 1024u * 1024u;
  // "serve_timeout_s": how long a worker waits on a client that stops sending or receiving.
  int timeout_s = 30;
  // Connections one worker reads and answers at once; its module still runs one call at a time,
  // so a slow client holds a connection thread, never the module.
  int connection_threads = 8;
};

// A configuration that cannot serve (no token on a non-loopback address, half a TLS pair, a bad
// setting): the command answers {"error"} and does not start.
class ServeConfigError : public Error {
 public:
  using Error::Error;
};

// Fills the token, TLS and limits from ZEL_SERVE_TOKEN and the settings file.
void load_settings(ServeConfig& config);
// Splits "ADDRESS:PORT" ("[::1]:8080" for IPv6).
void parse_listen_address(const std::string& text, ServeConfig& config);
// True for 127.0.0.0/8, ::1 and "localhost".
bool is_loopback(const std::string& host);
// Refuses what must not start: no token off loopback, half a TLS pair, unreadable TLS files.
void check_config(const ServeConfig& config);

// Runs the server until SIGTERM or SIGINT: a supervisor process and `workers` worker processes.
// Writes {"listening": "HOST:PORT", "workers": N, "tls": bool} to `announce` once every worker
// accepts connections. Answers the process exit status: 0 after a graceful shutdown.
int run_server(const ServeConfig& config, int announce_fd);

}  // namespace zel::serve
