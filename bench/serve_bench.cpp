// Closings of 10-item table orders through the network host (zel serve) with 1, 2, 4 and 8
// concurrent clients, and the same closings through the in-process API in the same run, so the
// server's own cost is a ratio of two measurements taken side by side. SQLite always; PostgreSQL
// when ZEL_TEST_PG_URL names a cluster. Each client is one register on a keep-alive connection;
// the server runs one worker per client. Prints one line per case:
//   engine door clients closings closings/s median_ms p99_ms [server CPU ms per closing]
// The server's cost is measured on closings taken in turns, one in-process and one over HTTP, by
// one register: on a shared or virtual machine the speed of the moment (which CPU a process wakes
// on, what else runs) drifts by more than the cost being measured, and turns give both doors the
// same moments.
//
// Settings, for looking into one case: ZEL_BENCH_CLIENTS=N[,M...] runs only those client counts;
// ZEL_BENCH_SKIP_SQLITE=1 runs PostgreSQL only; ZEL_BENCH_ROUNDS=N runs the throughput cases N
// times in turn.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "api/batch.h"
#include "core/rounding.h"
#include "module/funcoes_geral.h"
#include "zel/zel.h"
#include "support/demo_database.h"
#include "support/serve_start.h"
#include "support/table_orders.h"

namespace {

using namespace zel;
using bench::start_server;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 10;
constexpr double kSecondsPerCase = 6.0;
// The first second of each case is not counted: connections, prepared statements and caches are
// made then.
constexpr double kWarmUpSeconds = 1.0;

constexpr int kMaxClients = 8;
// Orders closed before the first case, as a store's history.
constexpr int kHistoryClosings = 400;

// Register `r` (1 to kMaxClients) of the store closes its own table: every register takes its
// sale numbers from a counter of its own and frees a table no other register holds, as in a
// store; they meet only where closings really meet (the branch's parameters, the products).
api::Json order_with_items(int items, int r) {
  api::Json doc = bench::table_order_with_items(items);
  const double price = doc["datasets"]["cdsItensVenda"][0]["VRPRECCOMVEN"].get<double>();
  doc["datasets"]["cdsMovCaixa"][0]["VRMOVIVEND"] = Trunc2(items * price);
  doc["params"][0] = Ajusta(std::to_string(r), 3);  // CDCAIXA
  doc["params"][9] = Ajusta(std::to_string(100 + r), 3);  // NRMESA
  doc["params"][10] = Ajusta(std::to_string(100 + r), 10);  // NRVENDAREST, the table's visit
  return doc;
}

// The answer of a closing that recorded its sale: the result is the 10-character sale number.
bool sale_recorded(const std::string& answer) {
  const api::Json body = api::Json::parse(answer, nullptr, false);
  return body.is_object() && body.contains("result") && body["result"].is_string() &&
         body["result"].get<std::string>().size() == 10;
}

struct Figures {
  double per_second = 0;
  double median_ms = 0;
  double p99_ms = 0;
  size_t closings = 0;
  double server_cpu_ms = -1;  // CPU time of the server's processes per closing, when known
  long worker_peak_kib = -1;   // the largest peak resident size of the server's workers
};

Figures figures_of(std::vector<double> latencies_ms, double wall_s) {
  Figures f;
  if (latencies_ms.empty()) return f;
  std::sort(latencies_ms.begin(), latencies_ms.end());
  f.closings = latencies_ms.size();
  f.per_second = static_cast<double>(latencies_ms.size()) / wall_s;
  f.median_ms = latencies_ms[latencies_ms.size() / 2];
  f.p99_ms = latencies_ms[std::min(latencies_ms.size() - 1, latencies_ms.size() * 99 / 100)];
  return f;
}

void print(const char* engine, const char* door, int clients, const Figures& f) {
  std::printf("%-10s %-10s clients=%d closings=%zu closings/s=%.1f median_ms=%.2f p99_ms=%.2f",
              engine, door, clients, f.closings, f.per_second, f.median_ms, f.p99_ms);
  if (f.server_cpu_ms >= 0) std::printf(" server_cpu_ms=%.2f", f.server_cpu_ms);
  if (f.worker_peak_kib >= 0) std::printf(" worker_peak_rss_mib=%.1f", f.worker_peak_kib / 1024.0);
  std::printf("\n");
  std::fflush(stdout);
}

// CPU seconds (user and system) of the children this process has waited for: the server and,
// through it, its workers.
double children_cpu_s() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The largest peak resident size (VmHWM) of the server's workers, in KiB; -1 when unknown.
long worker_peak_kib(pid_t server) {
  std::ifstream children("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) +
                         "/children");
  long peak = -1;
  pid_t worker = 0;
  while (children >> worker) {
    std::ifstream status("/proc/" + std::to_string(worker) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stol(line.substr(6)));
    }
  }
  return peak;
}

httplib::Client register_client(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  client.set_tcp_nodelay(true);
  return client;
}

// One closing over HTTP: its time in ms, or a negative number when it recorded no sale.
double close_over_http(httplib::Client& client, const std::string& body) {
  const auto t0 = Clock::now();
  const auto answer = client.Post("/v1/close", body, "application/json");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (!answer || answer->status != 200 || !sale_recorded(answer->body)) {
    std::fprintf(stderr, "closing over HTTP failed: %s\n", answer ? answer->body.c_str() : "no answer");
    return -1;
  }
  return ms;
}

// One closing through the in-process door a front end loads (the C library's zel_close): the
// same document text in and answer text out as over HTTP, so the difference is the server's own
// cost. Its time in ms, or a negative number when it recorded no sale.
double close_in_process(const std::string& body) {
  const auto t0 = Clock::now();
  char* answer = zel_close(body.c_str());
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const bool recorded = answer && sale_recorded(answer);
  if (!recorded) std::fprintf(stderr, "in-process closing failed: %s\n", answer ? answer : "");
  zel_free(answer);
  return recorded ? ms : -1;
}

bool warmed_up(Clock::time_point start, Clock::time_point now) {
  return std::chrono::duration<double>(now - start).count() >= kWarmUpSeconds;
}

// One register closes its order in turns through both doors for the length of a case. Each
// door's closings/s is what it would close alone: its closings over the time spent in it.
std::pair<Figures, Figures> in_turns(const std::string& url, int port, const std::string& body) {
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  module.use_database(url);
  httplib::Client client = register_client(port);
  std::vector<double> local;
  std::vector<double> remote;
  const auto start = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - start).count() < 2 * kSecondsPerCase) {
    const bool counted = warmed_up(start, Clock::now());
    const double a = close_in_process(body);
    const double b = a < 0 ? -1 : close_over_http(client, body);
    if (b < 0) break;
    if (counted) {
      local.push_back(a);
      remote.push_back(b);
    }
  }
  module.MtsDataModuleDeactivate();  // no lock of ours in the way of the server's workers
  const auto total_s = [](const std::vector<double>& ms) {
    double sum = 0;
    for (double m : ms) sum += m;
    return sum / 1000;
  };
  return {figures_of(local, total_s(local)), figures_of(remote, total_s(remote))};
}

Figures over_http(int port, int clients, const std::vector<std::string>& bodies, size_t& done) {
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  std::atomic<size_t> all_closings{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client = register_client(port);
      while (std::chrono::duration<double>(Clock::now() - start).count() < kSecondsPerCase) {
        const bool counted = warmed_up(start, Clock::now());
        const double ms = close_over_http(client, bodies[static_cast<size_t>(c)]);
        if (ms < 0) return;
        ++all_closings;
        if (counted) latencies[static_cast<size_t>(c)].push_back(ms);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  done = all_closings;
  return figures_of(all, wall - kWarmUpSeconds);
}

void run_engine(const char* engine, const std::string& url, const std::string& home) {
  bench::use_demo_database(url, home);
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  db::Connection& connection = module.adcFuncoesGerais();
  // A store's database has planner statistics that fit its tables. Here the sale tables grow by
  // thousands of rows a case, and their statistics would be renewed only when the server's
  // autovacuum comes by, in the middle of some case: each case starts from fresh ones.
  const auto renew_statistics = [&url] {
    TrdmFuncoesGeral& m = TrdmFuncoesGeral::instance();
    m.use_database(url);
    if (m.adcFuncoesGerais().engine() == db::Engine::PostgreSQL) {
      m.adcFuncoesGerais().execute_script("ANALYZE");
    }
  };
  for (int r = 3; r <= kMaxClients; ++r) {
    const std::string reg = Ajusta(std::to_string(r), 3);
    connection.execute(
        "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, NMCAIXA, CDLOJA, CDSAT, IDTPEQUSAT, IDHABCAIXAVENDA, "
        "IDUTCXDRIVETHU, IDUTLCOMUDIRMFE, IDUTILSATCOMP) SELECT CDFILIAL, :R, NMCAIXA, CDLOJA, "
        "CDSAT, IDTPEQUSAT, IDHABCAIXAVENDA, IDUTCXDRIVETHU, IDUTLCOMUDIRMFE, IDUTILSATCOMP "
        "FROM CAIXA WHERE CDCAIXA = '001' ON CONFLICT DO NOTHING",
        {{"R", Variant(reg)}});
  }
  for (int r = 1; r <= kMaxClients; ++r) {
    connection.execute(
        "INSERT INTO MESA (CDFILIAL, CDLOJA, NRMESA, NMMESA, CDSALA, IDSTMESAAUX) "
        "VALUES ('0001', '001', :M, 'Bancada', '01', 'O') ON CONFLICT DO NOTHING",
        {{"M", Variant(Ajusta(std::to_string(100 + r), 3))}});
  }
  std::vector<std::string> bodies;
  for (int r = 1; r <= kMaxClients; ++r) bodies.push_back(order_with_items(kItems, r).dump());

  // A store's database holds the sales of its past days. On empty sale tables a server plans
  // its statements for tables of no rows, and the first few hundred closings take several times
  // as long as the rest (on PostgreSQL 20 ms against 4), which would fall on the first case
  // alone: every register closes some orders first. A child process closes them, so that the
  // in-process door starts no warmer than the server's fresh workers (closed here, they made this
  // process's closings about 6 % faster for the rest of the run).
  module.MtsDataModuleDeactivate();
  const pid_t history = ::fork();
  if (history == 0) {
    TrdmFuncoesGeral::instance().use_database(url);
    for (int n = 0; n < kHistoryClosings; ++n) {
      if (close_in_process(bodies[static_cast<size_t>(n % kMaxClients)]) < 0) ::_exit(1);
    }
    ::_exit(0);
  }
  int history_status = 0;
  if (history < 0 || ::waitpid(history, &history_status, 0) != history || history_status != 0) return;

  std::vector<int> client_counts{1, 2, 4, 8};
  if (const char* only = std::getenv("ZEL_BENCH_CLIENTS"); only && *only) {
    client_counts.clear();
    std::istringstream list(only);
    for (std::string count; std::getline(list, count, ',');) {
      client_counts.push_back(std::clamp(std::atoi(count.c_str()), 1, kMaxClients));
    }
  }
  int rounds = 1;
  if (const char* n = std::getenv("ZEL_BENCH_ROUNDS"); n && *n) rounds = std::clamp(std::atoi(n), 1, 20);
  // The server's cost: one register, closings in turns.
  if (client_counts.front() == 1) {
    renew_statistics();
    int port = 0;
    const pid_t server = start_server(url, 1, home, port);
    if (server <= 0) {
      std::fprintf(stderr, "the server did not start\n");
      return;
    }
    const auto [local, remote] = in_turns(url, port, bodies[0]);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    print(engine, "in-process", 1, local);
    print(engine, "http", 1, remote);
    std::printf("%-10s server overhead on the median closing, in turns: %.1f %%\n", engine,
                100.0 * (remote.median_ms - local.median_ms) / local.median_ms);
  }
  // Throughput: every register closes its own orders at once, over HTTP only. The speed of the
  // moment drifts between cases too; with ZEL_BENCH_ROUNDS=N the cases run N times in turn, and
  // each round sets its closings/s against the same round's one client.
  for (int round = 0; round < rounds; ++round) {
    double one_client = 0;
    for (int clients : client_counts) {
      renew_statistics();
      int port = 0;
      const double cpu_before = children_cpu_s();
      const pid_t server = start_server(url, clients, home, port);
      if (server <= 0) {
        std::fprintf(stderr, "the server did not start\n");
        return;
      }
      size_t done = 0;
      Figures http = over_http(port, clients, bodies, done);
      http.worker_peak_kib = worker_peak_kib(server);
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
      if (done > 0) http.server_cpu_ms = 1000 * (children_cpu_s() - cpu_before) / static_cast<double>(done);
      print(engine, "http", clients, http);
      if (clients == 1) {
        one_client = http.per_second;
      } else if (one_client > 0) {
        std::printf("%-10s http       clients=%d closings/s against 1 client: %.2f\n", engine, clients,
                    http.per_second / one_client);
      }
    }
  }
}

}  // namespace

int main() {
  const auto home = std::filesystem::temp_directory_path() / "zel-serve-bench";
  std::filesystem::create_directories(home);
  const auto file = home / "serve-bench.db";
  std::filesystem::remove(file);
  if (const char* skip = std::getenv("ZEL_BENCH_SKIP_SQLITE"); !skip || !*skip) {
    run_engine("SQLite", "sqlite:" + file.string(), home.string());
  }
  if (const char* pg = std::getenv("ZEL_TEST_PG_URL"); pg && *pg) {
    run_engine("PostgreSQL", pg, home.string());
  } else {
    std::printf("PostgreSQL: skipped (ZEL_TEST_PG_URL is not set)\n");
  }
  return 0;
}
