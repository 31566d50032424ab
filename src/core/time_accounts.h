#pragma once

#include <chrono>
#include <cstdint>

namespace zel::time_accounts {

// Where the time of an operation goes: the benchmarks split a closing's time between the
// database, the daily logs and the rest. Accounting is two clock reads per statement or log line,
// always on; the totals are process-wide and only ever grow until reset.
enum class Account { kDatabase, kLogs };

void add(Account account, std::chrono::nanoseconds spent);
std::chrono::nanoseconds total(Account account);
void reset();

// Adds the time from construction to destruction to an account.
class Scope {
 public:
  explicit Scope(Account account)
      : account_(account), start_(std::chrono::steady_clock::now()) {}
  ~Scope() { add(account_, std::chrono::steady_clock::now() - start_); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Account account_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace zel::time_accounts
