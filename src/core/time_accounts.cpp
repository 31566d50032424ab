/*
 * Keeps one process-wide nanosecond total per Account, held in atomics indexed by the enum's
 * value. Scope feeds add, total reads a total, and reset clears them all.
 */
#include "core/time_accounts.h"

#include <array>
#include <atomic>

namespace zel::time_accounts {

namespace {
std::array<std::atomic<int64_t>, 2> totals{};
}

void add(Account account, std::chrono::nanoseconds spent) {
  // Relaxed order is enough: each total is an independent counter that orders no other data.
  totals[static_cast<size_t>(account)].fetch_add(spent.count(), std::memory_order_relaxed);
}

std::chrono::nanoseconds total(Account account) {
  return std::chrono::nanoseconds(
      totals[static_cast<size_t>(account)].load(std::memory_order_relaxed));
}

void reset() {
  for (auto& t : totals) t.store(0, std::memory_order_relaxed);
}

}  // namespace zel::time_accounts
