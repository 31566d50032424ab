#pragma once

// `zel serve` as a store runs it: the real program on a free loopback port, stopped with SIGTERM.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace zel::test_support {

// The zel program the suite runs: ZEL_TEST_BUILD_DIR's (the sanitizer build's), else this build's.
std::string zel_program();

// A token of 32 random hexadecimal characters, made at run time.
std::string random_token();

struct ServeReply {
  int status = -1;  // -1: no answer (refused, reset, timed out)
  nlohmann::ordered_json body;
  std::string text;
  std::string rolled_back;  // the X-Zel-Rolled-Back header
  std::string repeat;       // the X-Zel-Repeat header
  std::string retry_after;  // the Retry-After header
};

class ServeProcess {
 public:
  // Starts build/zel serve --listen 127.0.0.1:0 with the given arguments and environment
  // variables, and waits for its announcement (at most 60 s).
  ServeProcess(const std::string& db_url, int workers, std::map<std::string, std::string> env,
               const std::string& token);
  // Stops the server if still running (SIGTERM, then SIGKILL after 30 s).
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& announcement() const { return announcement_; }

  // One request on a connection of its own; `token` empty: no Authorization header.
  ServeReply request(const std::string& method, const std::string& path,
                     const std::string& body = "", const std::string& token = "",
                     const httplib::Headers& headers = {}) const;
  // The same with the server's own token.
  ServeReply post(const std::string& path, const std::string& body) const {
    return request("POST", path, body, token_);
  }
  // A POST with the server's token and a closing key (Idempotency-Key).
  ServeReply post_keyed(const std::string& path, const std::string& body,
                        const std::string& key) const {
    return request("POST", path, body, token_, {{"Idempotency-Key", key}});
  }
  // A client of the caller's own (keep-alive), with the token set.
  std::unique_ptr<httplib::Client> client() const;

  // SIGTERM, then waits (at most 60 s); answers the exit status, -1 if it did not exit by itself.
  int stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
  std::string announcement_;
};

// Answers when what a raw socket receives holds a complete HTTP response: sends `bytes`, then
// waits up to `wait_s` seconds for the response (or the close). Answers what came back.
std::string raw_exchange(int port, const std::string& bytes, int wait_s, bool close_early = false);

}  // namespace zel::test_support
