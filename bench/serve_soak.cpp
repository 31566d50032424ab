// A long run of one server worker: 20,000 closings of a 10-item table order through `zel serve`
// with one worker and one register, half of them with a closing key (a new key each), in pairs
// whose order alternates, so the key's cost is a difference of medians taken side by side.
// Prints the worker's resident size and open file descriptors after the first 1,000 closings and
// at the end, and the median closing with and without a key:
//   engine closings rss_1000_mib rss_end_mib rss_growth_% fds_1000 fds_end
//   engine median_ms_without_key median_ms_with_key key_cost_%
// SQLite (a file in the temporary folder) always; PostgreSQL too when ZEL_TEST_PG_URL names a
// cluster. ZEL_SOAK_CLOSINGS changes the count (at least 2,000).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/batch.h"
#include "core/rounding.h"
#include "db/connection.h"
#include "module/funcoes_geral.h"
#include "support/demo_database.h"
#include "support/serve_start.h"
#include "support/table_orders.h"

namespace {

using namespace zel;
using bench::start_server;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 10;
constexpr int kFirstMark = 1000;

struct Worker {
  long rss_kib = -1;
  long fds = -1;
};

// The one worker of the server: its resident size (VmRSS) and open descriptors.
Worker worker_of(pid_t server) {
  std::ifstream children("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) +
                         "/children");
  pid_t pid = 0;
  Worker w;
  if (!(children >> pid)) return w;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) w.rss_kib = std::stol(line.substr(6));
  }
  std::error_code ec;
  w.fds = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++w.fds;
  }
  return w;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One closing; its time in ms, or a negative number when it recorded no sale.
double close_once(httplib::Client& client, const std::string& body, const std::string& key) {
  httplib::Headers headers;
  if (!key.empty()) headers.emplace("Idempotency-Key", key);
  const auto t0 = Clock::now();
  const auto answer = client.Post("/v1/close", headers, body, "application/json");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!answer || answer->status != 200) {
    std::fprintf(stderr, "closing failed: %s\n", answer ? answer->body.c_str() : "no answer");
    return -1;
  }
  const auto body_json = api::Json::parse(answer->body, nullptr, false);
  if (!body_json.is_object() || !body_json["result"].is_string() ||
      body_json["result"].get<std::string>().size() != 10) {
    std::fprintf(stderr, "closing refused: %s\n", answer->body.c_str());
    return -1;
  }
  return ms;
}

void run_engine(const char* engine, const std::string& url, const std::string& home, int closings) {
  bench::use_demo_database(url, home);
  TrdmFuncoesGeral::instance().MtsDataModuleDeactivate();
  api::Json doc = bench::table_order_with_items(kItems);
  const double price = doc["datasets"]["cdsItensVenda"][0]["VRPRECCOMVEN"].get<double>();
  doc["datasets"]["cdsMovCaixa"][0]["VRMOVIVEND"] = Trunc2(kItems * price);
  const std::string body = doc.dump();

  int port = 0;
  const pid_t server = start_server(url, 1, home, port);
  if (server <= 0) {
    std::fprintf(stderr, "the server did not start\n");
    return;
  }
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  client.set_tcp_nodelay(true);

  std::vector<double> plain;
  std::vector<double> keyed;
  Worker at_mark;
  const std::string run_id = std::to_string(::getpid()) + "-" + engine;
  bool failed = false;
  for (int n = 0; n < closings && !failed; n += 2) {
    // Pairs: without and with a key, the first of the pair alternating.
    for (int half = 0; half < 2; ++half) {
      const bool with_key = (half == 0) == ((n / 2) % 2 == 1);
      const std::string key = with_key ? "soak-" + run_id + "-" + std::to_string(n + half) : "";
      const double ms = close_once(client, body, key);
      if (ms < 0) {
        failed = true;
        break;
      }
      (with_key ? keyed : plain).push_back(ms);
    }
    if (n + 2 == kFirstMark) at_mark = worker_of(server);
  }
  const Worker at_end = worker_of(server);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  const size_t done = plain.size() + keyed.size();
  std::printf("%-10s closings=%zu rss_1000_mib=%.1f rss_end_mib=%.1f rss_growth_%%=%.1f "
              "fds_1000=%ld fds_end=%ld\n",
              engine, done, at_mark.rss_kib / 1024.0, at_end.rss_kib / 1024.0,
              100.0 * static_cast<double>(at_end.rss_kib - at_mark.rss_kib) /
                  static_cast<double>(std::max(1L, at_mark.rss_kib)),
              at_mark.fds, at_end.fds);
  const double without = median(plain);
  const double with = median(keyed);
  std::printf("%-10s median_ms_without_key=%.2f median_ms_with_key=%.2f key_cost_%%=%.1f\n", engine,
              without, with, 100.0 * (with - without) / std::max(without, 1e-9));
  std::fflush(stdout);
}

}  // namespace

int main() {
  int closings = 20000;
  if (const char* n = std::getenv("ZEL_SOAK_CLOSINGS"); n && *n) {
    closings = std::max(2000, std::atoi(n));
  }
  const auto home = std::filesystem::temp_directory_path() / "zel-serve-soak";
  std::filesystem::create_directories(home);
  const auto file = home / "serve-soak.db";
  std::filesystem::remove(file);
  run_engine("SQLite", "sqlite:" + file.string(), home.string(), closings);
  if (const char* pg = std::getenv("ZEL_TEST_PG_URL"); pg && *pg) {
    // A database of its own on the cluster, dropped at the end: tens of thousands of sales are
    // no one else's history.
    const std::string name = "zel_soak_" + std::to_string(::getpid());
    const std::string url(pg);
    const size_t path = url.find('/', url.find("://") + 3);
    const size_t query = url.find('?', path);
    const std::string soak_url = url.substr(0, path + 1) + name +
                                 (query == std::string::npos ? "" : url.substr(query));
    db::Connection::open(url)->execute_script("CREATE DATABASE " + name);
    run_engine("PostgreSQL", soak_url, home.string(), closings);
    TrdmFuncoesGeral::instance().MtsDataModuleDeactivate();
    db::Connection::open(url)->execute_script("DROP DATABASE " + name);
  } else {
    std::printf("PostgreSQL: skipped (ZEL_TEST_PG_URL is not set)\n");
  }
  return 0;
}
