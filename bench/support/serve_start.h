#pragma once

// Starting build/zel serve for a benchmark: on a loopback port of its own, with the benchmark's
// home folder and no token, answering its pid and the port it announced.

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <string>

namespace zel::bench {

// The server's pid, with `port` set from its announcement; -1 when it did not start.
inline pid_t start_server(const std::string& url, int workers, const std::string& home, int& port) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("ZEL_HOME", home.c_str(), 1);
    ::unsetenv("ZEL_SERVE_TOKEN");
    const std::string program = std::string(ZEL_BINARY_DIR) + "/zel";
    const std::string w = std::to_string(workers);
    ::execl(program.c_str(), program.c_str(), "serve", "--db", url.c_str(), "--listen",
            "127.0.0.1:0", "--workers", w.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const auto announced = nlohmann::json::parse(line, nullptr, false);
  if (!announced.is_object()) return -1;
  const std::string address = announced["listening"];
  port = std::stoi(address.substr(address.rfind(':') + 1));
  return pid;
}

}  // namespace zel::bench
