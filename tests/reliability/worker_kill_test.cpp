// Server workers killed with SIGKILL at random moments of keyed closings: before the commit,
// after it, after the answer was stored, between closings. The supervisor replaces each worker;
// the registers send every closing again with its key until it is answered. At the end every
// order is recorded exactly once and every answer names the order's sale.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "db/connection.h"
#include "reliability/sale_invariants.h"
#include "support/engines.h"
#include "support/keyed_register.h"
#include "support/serve_process.h"
#include "support/temporary_home.h"

namespace zel::test_support {
namespace {

using namespace std::chrono_literals;

// The processes whose parent is `parent` (the server's workers).
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid …: the name may hold spaces, so read after its closing parenthesis.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

class WorkerKillTest : public EngineTest {
 protected:
  bool with_demo() const override { return true; }
};

TEST_P(WorkerKillTest, KeyedClosingsRetriedThroughKilledWorkersAreRecordedExactlyOnce) {
  TemporaryHome home("worker_kill");
  // An attempt that committed is taken to be finishing for one second at most.
  std::ofstream(home.path() / "settings.json") << R"({"closing_key_answer_wait_s": 1})";
  ServeProcess server(database().url(), 2, {{"ZEL_HOME", home.path().string()}}, random_token());
  ASSERT_TRUE(server.started()) << server.announcement();

  // Enough orders that the kills, a few dozen milliseconds apart, cut closings off on a fast engine
  // too.
  auto registers = distinct_orders(2, 60, "kill");
  std::atomic<bool> done{false};
  int kills = 0;
  std::thread killer([&] {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> pause_ms(5, 40);
    while (!done && kills < 40) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
      const std::vector<pid_t> workers = children_of(server.pid());
      if (workers.empty()) continue;
      if (::kill(workers[random() % workers.size()], SIGKILL) == 0) ++kills;
    }
  });
  run_registers(server, registers, 0, nullptr, std::chrono::steady_clock::now() + 150s);
  done = true;
  killer.join();

  EXPECT_GT(kills, 0);
  int unanswered = 0;
  for (const auto& orders : registers) {
    for (const RegisterOrder& o : orders) unanswered += o.closing.unanswered;
  }
  EXPECT_GT(unanswered, 0) << "no closing was ever cut off by a kill";
  auto checker = database().connect();
  const auto faults = exactly_once_faults(*checker, registers);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  const auto numbering = numbering_faults(*checker);
  EXPECT_TRUE(numbering.empty()) << ::testing::PrintToString(numbering);
  const auto storage = storage_faults(*checker);
  EXPECT_TRUE(storage.empty()) << ::testing::PrintToString(storage);
  std::printf("[ kill     ] %s: %d workers killed, %d closings cut off\n",
              engine_label(engine()).c_str(), kills, unanswered);
}

ZEL_ENGINE_TEST_SUITE(WorkerKillTest);

}  // namespace
}  // namespace zel::test_support
