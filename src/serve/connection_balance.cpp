/*
 * Keeps shared counters in an anonymous mapping that forked workers inherit, so the supervisor and
 * every worker read the same ints. Index 0 counts changes, and each worker's slot counts its open
 * connections. Every change bumps the change counter and wakes the futex waiters. wait_turn sleeps
 * on that counter until its worker is among the least busy. BalancedPool counts a connection
 * before handing it to its threads and uncounts it when the handler returns. Meanwhile it holds
 * the accepting thread in wait_turn.
 */
#include "serve/connection_balance.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>

namespace zel::serve {

namespace {

// The futex calls treat each atomic as the 32-bit int the kernel waits on.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the counters are shared between processes as plain ints");

int* futex_word(std::atomic<int>& a) { return reinterpret_cast<int*>(&a); }

}  // namespace

ConnectionBalance::ConnectionBalance(int workers) : workers_(workers) {
  // One change counter plus one counter per worker: 4 workers take 5 ints.
  const size_t size = sizeof(std::atomic<int>) * static_cast<size_t>(workers + 1);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  shared_ = static_cast<std::atomic<int>*>(memory);
  // Placement new starts every counter at 0 in the fresh mapping.
  for (int i = 0; i <= workers; ++i) new (&shared_[i]) std::atomic<int>(0);
}

ConnectionBalance::~ConnectionBalance() {
  ::munmap(shared_, sizeof(std::atomic<int>) * static_cast<size_t>(workers_ + 1));
}

void ConnectionBalance::changed() {
  ++shared_[0];
  // Not FUTEX_PRIVATE_FLAG: the waiters are other processes.
  ::syscall(SYS_futex, futex_word(shared_[0]), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void ConnectionBalance::opened(int slot) {
  ++shared_[1 + slot];
  changed();  // a worker that was waiting may now be among the least busy
}

void ConnectionBalance::closed(int slot) {
  --shared_[1 + slot];
  changed();
}

void ConnectionBalance::reset(int slot) {
  shared_[1 + slot] = 0;
  changed();
}

void ConnectionBalance::wake_all() { changed(); }

int ConnectionBalance::open(int slot) const { return shared_[1 + slot].load(); }

// The least count is taken over every worker, the caller's own included, so the least busy worker
// finds itself equal to it and returns.
int ConnectionBalance::least() const {
  int least = INT_MAX;
  for (int i = 0; i < workers_; ++i) least = std::min(least, shared_[1 + i].load());
  return least;
}

void ConnectionBalance::wait_turn(int slot, const std::atomic<bool>& stop) const {
  while (!stop) {
    // The counter is read before the check, so a change made between the check and the wait makes
    // FUTEX_WAIT return at once instead of sleeping.
    const int seen = shared_[0].load();
    if (open(slot) <= least()) return;
    // A change wakes the wait; the time-out only bounds what a lost wake-up could cost.
    const timespec bound{0, 200'000'000};
    ::syscall(SYS_futex, futex_word(shared_[0]), FUTEX_WAIT, seen, &bound, nullptr, 0);
  }
}

BalancedPool::BalancedPool(size_t threads, ConnectionBalance& balance, int slot,
                           const std::atomic<bool>& stop, std::atomic<bool>& ended)
    : pool_(threads), balance_(balance), slot_(slot), stop_(stop), ended_(ended) {}

void BalancedPool::enqueue(std::function<void()> connection) {
  balance_.opened(slot_);
  pool_.enqueue([this, connection = std::move(connection)] {
    connection();
    // The connection stays counted until its handler returns.
    balance_.closed(slot_);
  });
  // With counts 2, 1 and 1, the worker at 2 stops accepting until its count falls to 1 or the
  // others reach 2.
  balance_.wait_turn(slot_, stop_);
}

void BalancedPool::shutdown() {
  // The flag is raised before the threads are stopped.
  ended_ = true;
  pool_.shutdown();
}

}  // namespace zel::serve
