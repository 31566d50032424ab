#pragma once

// A register of a store closing orders through `zel serve` with closing keys, as register
// software should: one key per closing attempt, made before the first send, sent again with
// every retry until an answer arrives, whatever happens to the server or the database meanwhile.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/serve_process.h"

namespace zel::db {
class Connection;
}

namespace zel::test_support {

// The demo table order with `items` items of `cents` each, paid in cash to the cent: told apart
// from every other order of a test by its total.
nlohmann::ordered_json table_order_of(int items, int cents);

struct KeyedClosing {
  std::string sale;       // the sale number answered; empty: no sale within the deadline
  ServeReply final;       // the answer that ended the retries
  int sends = 0;
  int unavailable = 0;    // 503 answers (the database was away)
  int unanswered = 0;     // no answer at all (the worker died, the server was unreachable)
  int finishing = 0;      // 409 with Retry-After (an earlier attempt was finishing)
};

// Sends `document` to POST /v1/close with `key` until it is answered with a sale number: again
// after no answer, a 503 or a 409 with Retry-After (waiting a little), and after a closing
// refused with a message too (a refused closing keeps nothing, and the demo order's refusals here
// come from the database going away). Stops at `deadline`.
KeyedClosing close_with_retries(const ServeProcess& server, const nlohmann::ordered_json& document,
                                const std::string& key,
                                std::chrono::steady_clock::time_point deadline);

// One order of a register: its shape, its key, and how its closing went.
struct RegisterOrder {
  int items = 1;
  int cents = 100;
  std::string key;
  KeyedClosing closing;
  double total() const { return items * cents / 100.0; }
};

// `registers` lists of orders, each closed in turn by a thread of its own (a register) with
// close_with_retries; `disturb` runs on the calling thread once `after` closings have been
// answered (or at once when `after` is 0). Ends when every register has finished.
void run_registers(const ServeProcess& server, std::vector<std::vector<RegisterOrder>>& registers,
                   int after, const std::function<void()>& disturb,
                   std::chrono::steady_clock::time_point deadline);

// Orders for `registers` registers with `per_register` orders each, all of different totals.
std::vector<std::vector<RegisterOrder>> distinct_orders(int registers, int per_register,
                                                        const std::string& key_prefix);

// What breaks "exactly once": an order without a sale or with two, an answer naming a sale that is
// not there or is another order's, a sale without its items. One line each; empty: none.
std::vector<std::string> exactly_once_faults(db::Connection& connection,
                                             const std::vector<std::vector<RegisterOrder>>& registers);

}  // namespace zel::test_support
