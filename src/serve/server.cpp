// The network host: one supervisor process and a fixed number of worker processes.
//
// Why processes and not threads: the module keeps process-wide state (the instance
// rdmFuncoesGeral, its connection and single transaction, the exported variables, the log state,
// the loaded partner packages), and the system was built for one caller at a time. A worker
// process has all of it to itself, so isolation between registers does not depend on every global
// being found and made per-thread: two registers' calls can only meet in the database.
//
// The supervisor opens the listening socket and the workers it forks accept on it in turns: a
// worker with more open connections than the least busy one stops accepting until that changes,
// so a register's new connection goes to a worker with the fewest (a worker runs one call at a
// time; the kernel's spreading of SO_REUSEPORT listeners by address hash put two registers of
// four on one worker more often than not, to wait for each other while another worker was idle).
// The supervisor announces the address once all workers run, replaces a worker that dies, and
// on SIGTERM or SIGINT passes the signal on and waits: each worker answers 503 to every request
// still arriving on its open connections until the calls in progress have finished; then it
// stops accepting, rolls back a transaction left open and exits 0.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "api/dispatcher.h"
#include "api/operation_list.h"
#include "module/funcoes_geral.h"
#include "module/settings_file.h"
#include "serve/access_log.h"
#include "serve/connection_balance.h"
#include "serve/credentials.h"
#include "serve/serve_config.h"
#include "serve/worker_door.h"

namespace zel::serve {

namespace {

using Clock = std::chrono::steady_clock;

// A worker that could not start (address taken, bad certificate): the supervisor gives up rather
// than replace it again and again.
constexpr int kExitStartFailed = 3;

// What the access logger needs about the request a connection thread is answering.
struct RequestNote {
  Clock::time_point started;
  bool routed = false;
  std::string operation;
  std::optional<api::Caller> caller{};  // who the request authenticated as
  bool refused = false;               // its authentication failed
};
thread_local RequestNote request_note;

std::atomic<bool> stopping{false};

std::string error_body(const std::string& text) {
  return api::Json{{"error", text}}.dump(-1, ' ', false, api::Json::error_handler_t::replace);
}

void send(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  res.set_content(answer.body, "application/json");
  if (answer.rolled_back) res.set_header("X-Zel-Rolled-Back", "1");
  if (answer.repeat) res.set_header("X-Zel-Repeat", "1");
  if (answer.retry_after_s > 0) res.set_header("Retry-After", std::to_string(answer.retry_after_s));
  request_note.operation = answer.operation;
}

// The register's closing key (Idempotency-Key header), or null when the request has none.
const std::string* closing_key_of(const httplib::Request& req, std::string& key) {
  if (!req.has_header("Idempotency-Key")) return nullptr;
  key = req.get_header_value("Idempotency-Key");
  return &key;
}

void send_error(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(error_body(text), "application/json");
}

// The caller the request on this connection thread authenticated as.
const api::Caller* current_caller() {
  return request_note.caller ? &*request_note.caller : nullptr;
}

const char* reason_of(int status) {
  switch (status) {
    case 400:
      return "the request could not be read";
    case 404:
      return "no such route";
    case 405:
      return "method not allowed on this route";
    case 408:
      return "the request was not received in time";
    case 413:
      return "the request body is larger than the configured limit";
    case 414:
      return "the request line is too long";
    default:
      return "the request failed";
  }
}

// Reads a request's body ourselves rather than through the library, which reads a form-encoded
// body only up to 8 KiB (answering 413 to a closing of some thirty items that a register sent
// without "Content-Type: application/json") and a chunked one without any limit. Every body is
// JSON text whatever type it declares, and no body passes `limit`, however it is sent. False when
// the body could not be read; the answer then says why.
bool read_body(const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader& content, size_t limit, std::string& body) {
  if (req.is_multipart_form_data()) {
    res.set_header("Connection", "close");
    send_error(res, 415, "the request body is JSON text, not a multipart form");
    return false;
  }
  bool too_large = false;
  const bool read = content([&](const char* data, size_t length) {
    if (body.size() + length > limit) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (read) return true;
  // What is left of the body was not read: the connection cannot carry another request.
  res.set_header("Connection", "close");
  const int status = too_large ? 413 : (res.status >= 400 ? res.status : 400);
  send_error(res, status, reason_of(status));
  return false;
}

void configure_routes(httplib::Server& server, WorkerDoor& door, const ServeConfig& config,
                      CredentialStore& credentials, FailedAuthentications& failures) {
  server.set_pre_routing_handler([&credentials](const httplib::Request& req,
                                                httplib::Response& res) {
    request_note = RequestNote{Clock::now(), true, {}};
    if (stopping) {
      res.set_header("Connection", "close");
      send_error(res, 503, "the server is shutting down");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path != "/v1/health") {
      Authentication authentication = credentials.authenticate(req.get_header_value("Authorization"));
      if (!authentication.caller) {
        request_note.refused = true;
        res.set_header("WWW-Authenticate", "Bearer");
        send_error(res, 401, authentication.refusal);
        return httplib::Server::HandlerResponse::Handled;
      }
      request_note.caller = std::move(authentication.caller);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const size_t limit = config.max_body_bytes;
  server.Post(R"(/v1/call/([^/]+))", [&door, limit](const httplib::Request& req, httplib::Response& res,
                                                    const httplib::ContentReader& content) {
    std::string body;
    std::string key;
    if (read_body(req, res, content, limit, body)) {
      send(res, door.call(req.matches[1].str(), body, current_caller(), closing_key_of(req, key)));
    }
  });
  server.Post("/v1/batch", [&door, limit](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& content) {
    std::string body;
    if (!read_body(req, res, content, limit, body)) return;
    if (req.has_header("Idempotency-Key")) {
      send_error(res, 400, "Idempotency-Key is taken by the closing routes only");
      return;
    }
    send(res, door.batch(body, current_caller()));
  });
  server.Post("/v1/close", [&door, limit](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& content) {
    std::string body;
    std::string key;
    if (read_body(req, res, content, limit, body)) {
      send(res, door.close(body, current_caller(), closing_key_of(req, key)));
    }
  });
  server.Get("/v1/health", [&door](const httplib::Request&, httplib::Response& res) {
    send(res, door.health());
  });
  server.Get("/v1/operations", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(api::operations_json().dump(), "application/json");
  });

  // Whatever the library answers by itself (no route, a body over the limit, a request it could
  // not read) still answers {"error"}.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(error_body(reason_of(res.status)), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string text = "the request failed";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          text = e.what();
        } catch (...) {
          // Guarded step: nothing a handler throws may end the worker.
        }
        send_error(res, 500, text);
      });
  server.set_logger([&failures](const httplib::Request& req, const httplib::Response& res) {
    AccessEntry entry;
    if (request_note.caller) entry.credential = request_note.caller->name;
    if (request_note.refused) {
      // Once a minute for each address, with the count: a client trying tokens fills no disk.
      long refused = 0;
      if (!failures.note(req.remote_addr, Clock::now(), refused)) {
        request_note = RequestNote{};
        return;
      }
      entry.detail = "authentication refused from " + req.remote_addr + ": " +
                     std::to_string(refused) + (refused == 1 ? " request" : " requests") +
                     " since the last line";
    }
    entry.method = req.method;
    entry.route = req.path;
    entry.operation = request_note.operation;
    entry.status = res.status;
    if (request_note.routed) {
      entry.duration_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - request_note.started).count();
    }
    request_note = RequestNote{};
    log_access(entry);
  });
}

// httplib's server on a listening socket it did not open. Stopping closes only this worker's
// copy: httplib's own stop() shuts the socket down, for every worker at once.
template <class Base>
class SharedListener : public Base {
 public:
  using Base::Base;
  void adopt(int listener) { this->svr_sock_ = listener; }
  // The accept loop and the keep-alive loops end; the accept that waits now is interrupted by
  // the caller (a signal), the socket itself stays open for the other workers.
  void stop_accepting() { this->svr_sock_ = INVALID_SOCKET; }
};

void interrupt_only(int) {}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

template <class Server>
int serve_on(Server& server, const ServeConfig& config, int listener, ConnectionBalance& balance,
             int slot, int ready_fd) {
  if (!server.is_valid()) {
    std::cerr << error_body("cannot load the TLS certificate or key") << std::endl;
    return kExitStartFailed;
  }
  // Interrupts the accept this thread waits in when the worker stops (no SA_RESTART).
  struct sigaction interrupt {};
  interrupt.sa_handler = &interrupt_only;
  sigemptyset(&interrupt.sa_mask);
  ::sigaction(SIGUSR1, &interrupt, nullptr);
  const pthread_t accepting_thread = ::pthread_self();

  WorkerDoor door(config.database_url);
  std::atomic<bool> accepting_ended{false};
  const size_t threads = static_cast<size_t>(config.connection_threads);
  server.new_task_queue = [threads, &balance, slot, &accepting_ended] {
    return new BalancedPool(threads, balance, slot, stopping, accepting_ended);
  };
  server.set_payload_max_length(config.max_body_bytes);
  server.set_read_timeout(config.timeout_s, 0);
  server.set_write_timeout(config.timeout_s, 0);
  server.set_keep_alive_timeout(std::min(config.timeout_s, 5));
  CredentialStore credentials(SettingsFile::in_home(), config.token, config.token_name,
                              is_loopback(config.host) && !config.has_credentials);
  FailedAuthentications failures;
  configure_routes(server, door, config, credentials, failures);
  server.adopt(listener);

  // The stop signals are blocked in every thread; this one waits for them.
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    const sigset_t set = stop_signals();
    const timespec tick{0, 100'000'000};
    while (!done) {
      const int signal = ::sigtimedwait(&set, nullptr, &tick);
      if (signal != SIGTERM && signal != SIGINT) continue;
      stopping = true;
      balance.wake_all();
      // While calls are in progress the worker still reads its open connections and answers 503:
      // stopping the server now would close them, and a register that had just sent a request
      // on one would get no answer at all. Every request from now on is refused before it
      // reaches a door, so the count only goes down.
      while (!done && door.requests_in_progress() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      while (!done && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      server.stop_accepting();
      // Until the accept loop has seen it: a signal that comes just before the accept starts
      // waiting is lost, so it is sent again.
      while (!done && !accepting_ended) {
        ::pthread_kill(accepting_thread, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return;
    }
  });
  if (ready_fd >= 0) {
    const pid_t self = ::getpid();
    const ssize_t written = ::write(ready_fd, &self, sizeof self);
    (void)written;
    ::close(ready_fd);
  }
  const bool listened = server.listen_after_bind();  // returns once stopped and drained
  done = true;
  watcher.join();
  // Unless the accept loop failed, which closes the socket itself.
  if (listened) ::close(listener);
  door.finish();
  TrdmFuncoesGeral::instance().MtsDataModuleDeactivate();
  return listened || stopping ? 0 : 1;
}

int worker_main(const ServeConfig& config, int listener, ConnectionBalance& balance, int slot,
                int ready_fd) {
  if (!config.tls_cert.empty()) {
    SharedListener<httplib::SSLServer> server(config.tls_cert.c_str(), config.tls_key.c_str());
    return serve_on(server, config, listener, balance, slot, ready_fd);
  }
  SharedListener<httplib::Server> server;
  return serve_on(server, config, listener, balance, slot, ready_fd);
}

// Opens the listening socket every worker accepts on, and tells which port "0" became. Answers
// the socket.
int open_listener(const ServeConfig& config, int& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(config.port);
  if (::getaddrinfo(config.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    throw ServeConfigError("cannot resolve the address " + config.host);
  }
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) {
    ::freeaddrinfo(found);
    throw ServeConfigError("cannot open a socket for " + config.host);
  }
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Accepted connections take it from here: a response goes out as headers then body, and
  // without it the body can wait for the client's delayed acknowledgement of the headers.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  const int bound = ::bind(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (bound != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw ServeConfigError("cannot listen on " + config.host + ":" + service + ": " + why);
  }
  port = ntohs(address.ss_family == AF_INET6
                   ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return fd;
}

class Supervisor {
 public:
  Supervisor(ServeConfig config, int listener)
      : config_(std::move(config)), listener_(listener), balance_(config_.workers) {}

  pid_t spawn(int slot, int ready_fd) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw ServeConfigError(std::string("cannot start a worker: ") + std::strerror(errno));
    if (pid == 0) {
      // A worker never outlives its supervisor, however the supervisor ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(0);
      ::_exit(worker_main(config_, listener_, balance_, slot, ready_fd));
    }
    workers_[pid] = slot;
    return pid;
  }

  // Reaps the workers that ended; answers false when one could not start.
  bool reap(bool replace) {
    int status = 0;
    pid_t pid = 0;
    bool healthy = true;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
      const auto ended = workers_.find(pid);
      if (ended == workers_.end()) continue;
      const int slot = ended->second;
      workers_.erase(ended);
      // Its connections died with it.
      balance_.reset(slot);
      // A worker that died while serving was replaced; only how the workers end at shutdown
      // (or fail to start) decides the exit status.
      const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!clean && !replace) clean_ = false;
      if (WIFEXITED(status) && WEXITSTATUS(status) == kExitStartFailed) {
        healthy = false;
        continue;
      }
      if (replace) {
        std::cerr << error_body("worker " + std::to_string(pid) + " ended (" + describe(status) +
                                "); starting another")
                  << std::endl;
        spawn(slot, -1);
      }
    }
    return healthy;
  }

  void signal_all(int signal) {
    for (const auto& [pid, slot] : workers_) ::kill(pid, signal);
  }

  void wait_all() {
    while (!workers_.empty()) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        break;
      }
      workers_.erase(pid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) clean_ = false;
    }
  }

  size_t running() const { return workers_.size(); }
  bool clean() const { return clean_; }

 private:
  static std::string describe(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }

  ServeConfig config_;
  int listener_;
  ConnectionBalance balance_;
  std::map<pid_t, int> workers_;  // pid → its slot in the balance
  bool clean_ = true;
};

}  // namespace

int run_server(const ServeConfig& config_in, int announce_fd) {
  check_config(config_in);
  ServeConfig config = config_in;
  config.workers = std::max(config.workers, 1);
  const int listener = open_listener(config, config.port);

  // The stop signals and SIGCHLD are taken by sigtimedwait, in the supervisor and (inherited) in
  // every thread of every worker.
  sigset_t handled = stop_signals();
  sigaddset(&handled, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &handled, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw ServeConfigError("cannot create a pipe");
  Supervisor supervisor(config, listener);
  for (int slot = 0; slot < config.workers; ++slot) supervisor.spawn(slot, ready[1]);
  ::close(ready[1]);

  // Announce only once every worker accepts: a client that reads the line can connect at once.
  int ready_count = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  bool started = true;
  while (ready_count < config.workers && Clock::now() < deadline) {
    pollfd p{ready[0], POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      pid_t pid = 0;
      if (::read(ready[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) {
        ++ready_count;
        continue;
      }
    }
    if (!supervisor.reap(false) || supervisor.running() < static_cast<size_t>(config.workers)) {
      started = false;
      break;
    }
  }
  ::close(ready[0]);
  if (!started || ready_count < config.workers) {
    supervisor.signal_all(SIGTERM);
    supervisor.wait_all();
    ::close(listener);
    throw ServeConfigError("the workers did not start on " + config.host + ":" +
                           std::to_string(config.port));
  }
  const bool v6 = config.host.find(':') != std::string::npos;
  const std::string address =
      (v6 ? "[" + config.host + "]" : config.host) + ":" + std::to_string(config.port);
  const std::string line = api::Json{{"listening", address},
                                     {"workers", config.workers},
                                     {"tls", !config.tls_cert.empty()}}
                               .dump() +
                           "\n";
  const ssize_t written = ::write(announce_fd, line.data(), line.size());
  (void)written;

  const timespec tick{1, 0};
  while (true) {
    const int signal = ::sigtimedwait(&handled, nullptr, &tick);
    if (signal == SIGTERM || signal == SIGINT) break;
    if (!supervisor.reap(true)) {
      // A replacement could not start: stop serving rather than run short of workers.
      supervisor.signal_all(SIGTERM);
      supervisor.wait_all();
      ::close(listener);
      return 1;
    }
  }
  supervisor.signal_all(SIGTERM);
  supervisor.wait_all();
  ::close(listener);
  return supervisor.clean() ? 0 : 1;
}

}  // namespace zel::serve
