#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>

namespace zel::serve {

// The open connections of every worker, in memory the supervisor shares with the workers it
// forks. A worker runs one call at a time, so a connection that lands on a worker already
// answering another register waits for that call even while another worker sits idle; the
// workers take turns at the shared listening socket so that a new connection goes to a worker
// with the fewest open connections.
class ConnectionBalance {
 public:
  explicit ConnectionBalance(int workers);
  ~ConnectionBalance();
  ConnectionBalance(const ConnectionBalance&) = delete;
  ConnectionBalance& operator=(const ConnectionBalance&) = delete;

  void opened(int slot);
  void closed(int slot);
  // A worker that ended: its replacement in the same slot starts with no connection.
  void reset(int slot);
  int open(int slot) const;
  // Waits while `slot` has more open connections than the least busy worker, or until `stop`.
  // The worker with the fewest connections never waits, so some worker always accepts.
  void wait_turn(int slot, const std::atomic<bool>& stop) const;
  // Wakes every waiting worker to look again (at shutdown, after setting its stop flag).
  void wake_all();

 private:
  int least() const;
  void changed();

  // [0] counts the changes (what waiting workers sleep on), [1 + slot] the open connections.
  std::atomic<int>* shared_;
  int workers_;
};

// A worker's connection threads: httplib hands every accepted connection to enqueue() on the
// thread that accepts, which counts it and then waits for the worker's turn before the next accept.
class BalancedPool : public httplib::TaskQueue {
 public:
  // `ended` is set once the worker has stopped accepting (the pool itself belongs to httplib).
  BalancedPool(size_t threads, ConnectionBalance& balance, int slot, const std::atomic<bool>& stop,
               std::atomic<bool>& ended);
  void enqueue(std::function<void()> connection) override;
  void shutdown() override;

 private:
  httplib::ThreadPool pool_;
  ConnectionBalance& balance_;
  int slot_;
  const std::atomic<bool>& stop_;
  std::atomic<bool>& ended_;
};

}  // namespace zel::serve
