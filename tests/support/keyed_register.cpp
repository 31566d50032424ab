/*
 * Builds table orders that differ only in item count and price, closes each through `zel serve`
 * with a fixed closing key until a sale number comes back, and checks the database afterwards.
 * run_registers starts one thread per register list; each thread builds an order with
 * table_order_of and hands it to close_with_retries, which stores its tally in the order's
 * `closing`. The calling thread can run a disturbance once enough closings are answered.
 * exactly_once_faults then matches each order to the VENDA rows by total, so it must run after
 * run_registers has joined every thread.
 */
#include "support/keyed_register.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "db/connection.h"
#include "support/examples.h"

namespace zel::test_support {

// Every item row is a copy of the example's first item, so any field not overwritten here keeps
// the example's value.
nlohmann::ordered_json table_order_of(int items, int cents) {
  nlohmann::ordered_json doc = example_json("table_order.json");
  const nlohmann::ordered_json first = doc["datasets"]["cdsItensVenda"][0];
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 1; i <= items; ++i) {
    nlohmann::ordered_json row = first;
    char seq[16];
    // The sequence is zero-padded to three digits, e.g. item 7 becomes "007"; past 999 it simply
    // grows wider.
    std::snprintf(seq, sizeof seq, "%03d", i);
    row["NRSEQ"] = seq;
    row["NRPRODCOMVEN"] = seq;
    row["QTPRODCOMVEN"] = 1;
    // The unit price is in currency units: 1001 cents gives 10.01.
    row["VRPRECCOMVEN"] = cents / 100.0;
    rows.push_back(row);
  }
  doc["datasets"]["cdsItensVenda"] = rows;
  // The cash movement is set to the whole order's total so it is paid to the cent. The
  // multiplication is done in int before dividing, e.g. 3 items of 1001 cents give 3003 / 100.0 =
  // 30.03.
  doc["datasets"]["cdsMovCaixa"][0]["VRMOVIVEND"] = items * cents / 100.0;
  return doc;
}

KeyedClosing close_with_retries(const ServeProcess& server, const nlohmann::ordered_json& document,
                                const std::string& key,
                                std::chrono::steady_clock::time_point deadline) {
  KeyedClosing out;
  // The body is serialised once, so every retry sends exactly the same bytes with the same key.
  const std::string body = document.dump();
  while (std::chrono::steady_clock::now() < deadline) {
    ++out.sends;
    out.final = server.post_keyed("/v1/close", body, key);
    const ServeReply& r = out.final;
    // Only a 200 whose JSON `result` is a string of exactly 10 characters counts as a sale number;
    // any other 200 is retried after the short 50 ms wait.
    if (r.status == 200 && r.body.is_object() && r.body["result"].is_string() &&
        r.body["result"].get<std::string>().size() == 10) {
      out.sale = r.body["result"];
      return out;
    }
    // These counters only tally the answers; whether to go on is decided on the following lines.
    if (r.status == -1) ++out.unanswered;
    if (r.status == 503) ++out.unavailable;
    if (r.status == 409 && !r.retry_after.empty()) ++out.finishing;
    // A 400, or a 409 without Retry-After, ends the retries at once and leaves `sale` empty, with
    // the answer kept in `final`.
    if (r.status == 400 || (r.status == 409 && r.retry_after.empty())) return out;  // never passes
    std::this_thread::sleep_for(std::chrono::milliseconds(r.status == 200 ? 50 : 200));
  }
  return out;
}

// `registers` is captured by reference in the threads, so the vectors must not be resized until
// this returns. Each thread writes only its own orders' `closing`.
void run_registers(const ServeProcess& server, std::vector<std::vector<RegisterOrder>>& registers,
                   int after, const std::function<void()>& disturb,
                   std::chrono::steady_clock::time_point deadline) {
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (std::vector<RegisterOrder>& orders : registers) {
    threads.emplace_back([&server, &orders, &answered, deadline] {
      for (RegisterOrder& order : orders) {
        order.closing =
            close_with_retries(server, table_order_of(order.items, order.cents), order.key, deadline);
        // Counted once per order whether or not a sale came back, so `after` counts finished
        // closing attempts.
        ++answered;
      }
    });
  }
  // With `after` 0 the loop is skipped and `disturb` runs straight away; if the deadline passes
  // first, it runs anyway.
  while (answered < after && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (disturb) disturb();
  for (std::thread& t : threads) t.join();
}

std::vector<std::vector<RegisterOrder>> distinct_orders(int registers, int per_register,
                                                        const std::string& key_prefix) {
  // Register r's orders have r + 1 items of 10.00 + i cents: totals never meet across registers.
  std::vector<std::vector<RegisterOrder>> out(static_cast<size_t>(registers));
  for (int r = 0; r < registers; ++r) {
    for (int i = 0; i < per_register; ++i) {
      RegisterOrder order;
      order.items = r + 1;
      order.cents = 1000 + i;
      // With prefix "k", register 1's third order gets the key "k-r1-o2".
      order.key = key_prefix + "-r" + std::to_string(r) + "-o" + std::to_string(i);
      out[static_cast<size_t>(r)].push_back(order);
    }
  }
  return out;
}

std::vector<std::string> exactly_once_faults(
    db::Connection& connection, const std::vector<std::vector<RegisterOrder>>& registers) {
  std::vector<std::string> faults;
  for (const auto& orders : registers) {
    for (const RegisterOrder& order : orders) {
      // The total goes into the SQL as std::to_string of a double, e.g. 30.03 becomes "30.030000";
      // orders are told apart only by this total.
      const std::string total = std::to_string(order.total());
      const db::RowSet sales = connection.query(
          "SELECT NRSEQVENDA FROM VENDA WHERE VRTOTVENDA = " + total, {});
      if (order.closing.sale.empty()) {
        faults.push_back(order.key + ": never answered with a sale (last status " +
                         std::to_string(order.closing.final.status) + ": " +
                         order.closing.final.text + ")");
      }
      if (sales.rows.size() != 1) {
        faults.push_back(order.key + ": " + std::to_string(sales.rows.size()) +
                         " sales of total " + total);
        // Without exactly one matching sale there is nothing to compare the answer or the items
        // against.
        continue;
      }
      const std::string recorded = sales.rows[0][0].as_string();
      if (!order.closing.sale.empty() && order.closing.sale != recorded) {
        faults.push_back(order.key + ": answered sale " + order.closing.sale + ", recorded " +
                         recorded);
      }
      // Counts the recorded sale's item rows; each order made by table_order_of has `items` of
      // them.
      const int64_t items =
          connection
              .query("SELECT COUNT(*) FROM ITEMVENDA WHERE NRSEQVENDA = :S", {{"S", Variant(recorded)}})
              .rows[0][0]
              .as_integer();
      if (items != order.items) {
        faults.push_back(order.key + ": sale " + recorded + " has " + std::to_string(items) +
                         " items of " + std::to_string(order.items));
      }
    }
  }
  return faults;
}

}  // namespace zel::test_support
