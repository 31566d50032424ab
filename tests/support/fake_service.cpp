#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "support/fake_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zel::test_support {
namespace {

namespace fs = std::filesystem;

// The certificate and key of the test run, made once with the openssl command and removed when
// the test program ends.
struct TestCertificate {
  fs::path folder;
  std::string cert;
  std::string key;
  TestCertificate() {
    // The folder name carries the pid, so test programs running at the same time do not overwrite
    // each other's key and certificate.
    folder = fs::temp_directory_path() / ("zel_fake_service_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    cert = (folder / "cert.pem").string();
    key = (folder / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(cert)) {
      throw std::runtime_error("openssl could not make the test certificate");
    }
  }
  ~TestCertificate() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const TestCertificate& certificate() {
  // A function-local static is made on first use and destroyed at program exit, which removes the
  // folder; if the constructor throws, the next call tries again.
  static const TestCertificate made;
  return made;
}

std::string lower(std::string text) {
  // std::tolower must get a value representable as unsigned char, so the char is cast first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

FakeService::FakeService(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::Https) {
    server_ = std::make_unique<httplib::SSLServer>(certificate().cert.c_str(),
                                                   certificate().key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("the fake service could not start");
  // A connection serves a single request and is then closed.
  server_->set_keep_alive_max_count(1);
  server_->set_payload_max_length(4 * 1024 * 1024);
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    // When the script is empty, this is the answer: 404 with an empty body.
    ScriptedAnswer answer{404, "", 0, false};
    {
      std::unique_lock lock(mutex_);
      // handled_ also counts rejected requests, so request 51 and every later one get 503 and are
      // not recorded.
      if (++handled_ > kMaxRequests || stopping_) {
        response.status = 503;
        return;
      }
      ReceivedRequest seen{request.method, request.path, request.body, {}};
      for (const auto& [name, value] : request.headers) seen.headers[lower(name)] = value;
      received_.push_back(std::move(seen));
      if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
      }
      // wait_for releases the mutex while it waits, so other requests and answer() calls go on
      // meanwhile. The predicate ends the wait early once stopping_ is set, and the delay is
      // capped: a 30-second delay waits 5 seconds.
      if (answer.delay_seconds > 0) {
        released_.wait_for(lock, std::chrono::seconds(std::min(answer.delay_seconds,
                                                                kMaxDelaySeconds)),
                           [this] { return stopping_; });
      }
      // released_answers_ is never reset, so once release() has run, later held answers return at
      // once.
      if (answer.held) {
        released_.wait_for(lock, std::chrono::seconds(kMaxHoldSeconds),
                           [this] { return stopping_ || released_answers_; });
      }
    }
    // The response is filled in after the lock is dropped, from the answer copied out of the
    // script.
    response.status = answer.status;
    response.set_content(answer.body, "text/plain");
  };
  server_->Post(".*", handle);
  server_->Get(".*", handle);
  server_->Put(".*", handle);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake service found no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeService::~FakeService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::base_url() const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(port_);
}

const std::string& FakeService::ca_file() { return certificate().cert; }

void FakeService::answer(int status, std::string body, int delay_seconds) {
  std::lock_guard lock(mutex_);
  // Answers are queued in order; each request takes the one at the front.
  script_.push_back({status, std::move(body), delay_seconds, false});
}

void FakeService::answer_when_released(int status, std::string body) {
  std::lock_guard lock(mutex_);
  script_.push_back({status, std::move(body), 0, true});
}

void FakeService::release() {
  {
    std::lock_guard lock(mutex_);
    released_answers_ = true;
  }
  released_.notify_all();
}

std::vector<ReceivedRequest> FakeService::received() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can read it while the server thread keeps
  // appending.
  return received_;
}

int closed_port() {
  // A port the system just handed out and that was closed again without listening.
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back. The result is 0
  // if either call fails.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(socket_fd);
  return port;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // The earlier value is saved before the change, so the destructor can restore it, or unset the
  // variable if it was not set before.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace zel::test_support
