#pragma once

// Registers closing orders in processes of their own, as several hosts (or a host that crashes
// and comes back) would: each child forks from the test process, opens its own connection and
// closes the example table order again and again, reporting every answer on a pipe.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zel::db {
class Connection;
}

namespace zel::test_support {

// The example table order of the demo database (examples/table_order.json).
const nlohmann::ordered_json& example_table_order();

// Puts the demo's table order back on table 001 as if the guests had just sat down again: the
// visit, its tab and items and the occupied table, all in one transaction, and counts the visit
// in the test's own table ZELTESTVISITA. Only when the table is free, so a child restarted
// after a crash never opens a second visit on top of one it did not close.
void reopen_table_order(db::Connection& connection);
// Creates ZELTESTVISITA with the demo's one open visit.
void create_visit_counter(db::Connection& connection);

struct ChildOptions {
  std::string url;
  std::string home;            // the child's home folder (logs)
  int closings = 1000000;      // how many closings before it exits by itself
  bool reopen_table = false;   // reopen the table order before each closing
};

// One line per closing: "sale NRSEQVENDA" or "fail MESSAGE".
class ClosingChild {
 public:
  explicit ClosingChild(const ChildOptions& options);
  ~ClosingChild();  // kills the child if it still runs
  ClosingChild(const ClosingChild&) = delete;
  ClosingChild& operator=(const ClosingChild&) = delete;

  // The next line the child reported; nullopt when it ended or nothing came within `timeout`.
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);
  // SIGKILL, then waits for it; the lines it wrote before it died stay readable.
  void kill_now();
  // Waits for the child to end by itself; its exit status (-1 when it did not exit normally).
  int wait();
  // Every complete line still in the pipe (after the child ended).
  std::vector<std::string> remaining_lines();

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string buffer_;
};

}  // namespace zel::test_support
