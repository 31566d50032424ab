/*
 * Starts `zel serve` as a child process on an ephemeral loopback port and learns the port from the
 * JSON line it prints first on standard output. The constructor forks, points the child's stdout
 * at a pipe, and reads that pipe until a newline arrives; started() reflects whether a port was
 * parsed. Requests open a fresh httplib connection each and copy status, body and selected headers
 * into a ServeReply. stop sends SIGTERM and reaps the child, and the destructor falls back to
 * SIGKILL when that fails. raw_exchange speaks to the port over a bare socket.
 */
#include "support/serve_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace zel::test_support {

std::string zel_program() {
  const char* build = std::getenv("ZEL_TEST_BUILD_DIR");
  // An unset or empty ZEL_TEST_BUILD_DIR falls back to the compiled-in build folder.
  return std::string(build && *build ? build : ZEL_BINARY_DIR) + "/zel";
}

std::string random_token() {
  std::random_device device;
  std::string token;
  const char* hex = "0123456789abcdef";
  // Each character is one of 16 lower-case hexadecimal digits picked by random_device.
  for (int i = 0; i < 32; ++i) token += hex[device() % 16];
  return token;
}

ServeProcess::ServeProcess(const std::string& db_url, int workers,
                           std::map<std::string, std::string> env, const std::string& token)
    : token_(token) {
  int out[2];
  // Without a pipe pid_ stays -1 and port_ 0, so started() is false and the destructor does
  // nothing.
  if (::pipe(out) != 0) return;
  if (!token.empty()) env["ZEL_SERVE_TOKEN"] = token;
  const std::string program = zel_program();
  std::vector<std::string> args = {program, "serve", "--listen", "127.0.0.1:0", "--workers",
                                   std::to_string(workers)};
  if (!db_url.empty()) {
    args.push_back("--db");
    args.push_back(db_url);
  }
  pid_ = ::fork();
  // In the child: the token inherited from the suite's environment is dropped, so the server only
  // gets one from `env`; if execv fails, the child exits with 127.
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::unsetenv("ZEL_SERVE_TOKEN");
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The announcement is one line: {"listening": "127.0.0.1:PORT", …}.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Reads until the first newline, end of file or 60 s, polling in 200 ms slices; bytes after the
  // newline stay in announcement_ too.
  while (announcement_.find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    announcement_.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  // The parse does not throw; a malformed line leaves port_ 0.
  const auto line = nlohmann::json::parse(announcement_, nullptr, false);
  if (line.is_object() && line.contains("listening")) {
    const std::string address = line["listening"];
    port_ = std::stoi(address.substr(address.rfind(':') + 1));
  }
}

ServeProcess::~ServeProcess() {
  // stop answers -1 when the child did not exit by itself within its wait; it is then killed and
  // reaped so no zombie is left.
  if (pid_ > 0 && stop() == -1) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

int ServeProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG lets the loop poll every 20 ms instead of blocking past the deadline.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // A signal death maps to 128 plus its number, e.g. SIGTERM (15) gives 143. pid_ is cleared
      // so a second stop, or the destructor, does nothing.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::unique_ptr<httplib::Client> ServeProcess::client() const {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
  c->set_read_timeout(60, 0);
  if (!token_.empty()) c->set_bearer_token_auth(token_.c_str());
  return c;
}

ServeReply ServeProcess::request(const std::string& method, const std::string& path,
                                 const std::string& body, const std::string& token,
                                 const httplib::Headers& headers) const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(60, 0);
  if (!token.empty()) c.set_bearer_token_auth(token.c_str());
  // Any method other than "GET" is sent as a POST with a JSON content type; a GET ignores `body`.
  const httplib::Result r = method == "GET"
                                ? c.Get(path.c_str(), headers)
                                : c.Post(path.c_str(), headers, body, "application/json");
  ServeReply reply;
  // No result means no HTTP answer at all, and the reply keeps status -1.
  if (!r) return reply;
  reply.status = r->status;
  reply.text = r->body;
  // A body that is not JSON yields a discarded value instead of throwing; `text` keeps the raw
  // bytes.
  reply.body = nlohmann::ordered_json::parse(r->body, nullptr, false);
  // An absent header is read as an empty string.
  reply.rolled_back = r->get_header_value("X-Zel-Rolled-Back");
  reply.repeat = r->get_header_value("X-Zel-Repeat");
  reply.retry_after = r->get_header_value("Retry-After");
  return reply;
}

std::string raw_exchange(int port, const std::string& bytes, int wait_s, bool close_early) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // One send call; a partial send is not retried.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)sent;
    // With close_early the socket is closed right after sending and the answer is empty.
    if (!close_early) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
      while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Stops at the peer's close or an error; otherwise reading goes on until `wait_s` seconds
        // pass.
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  ::close(fd);
  return received;
}

}  // namespace zel::test_support
