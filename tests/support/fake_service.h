#pragma once

// An outside web service for the integration tests: a real HTTP or HTTPS server on 127.0.0.1 that
// records every request it receives and answers from a script. HTTPS serves a self-signed
// certificate made for the test run; ca_file() names it so that ZEL_CA_FILE can trust it.
//
// The server handles at most kMaxRequests requests and stops with the object; a delayed answer
// waits at most kMaxDelaySeconds and a held one kMaxHoldSeconds, or less when the object goes.

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace zel::test_support {

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::optional<std::string> header(const std::string& lower_name) const;
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;
  int delay_seconds = 0;  // answer only after this long (for time-outs)
  bool held = false;      // answer only once released (a call kept in progress)
};

class FakeService {
 public:
  enum class Scheme { Http, Https };
  static constexpr int kMaxRequests = 50;
  static constexpr int kMaxDelaySeconds = 5;
  static constexpr int kMaxHoldSeconds = 60;

  explicit FakeService(Scheme scheme = Scheme::Https);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "https://127.0.0.1:PORT" (no trailing slash).
  std::string base_url() const;
  // The certificate the HTTPS server presents (PEM).
  static const std::string& ca_file();

  // The next requests get these answers in order; once the script is used up, 404 with an empty
  // body.
  void answer(int status, std::string body, int delay_seconds = 0);
  // The next request gets this answer only once release() is called (or after kMaxHoldSeconds,
  // or when the object goes): the caller's call stays in progress for as long as a test needs.
  void answer_when_released(int status, std::string body);
  void release();
  std::vector<ReceivedRequest> received() const;

 private:
  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  bool released_answers_ = false;
  std::deque<ScriptedAnswer> script_;
  std::vector<ReceivedRequest> received_;
  int handled_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// Sets (or, with nullopt, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace zel::test_support
