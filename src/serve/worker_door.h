#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "api/access.h"

namespace zel::serve {

// What a route answers: the HTTP status and the JSON body, with what the access log names.
struct Answer {
  int status = 200;
  std::string body;
  std::string operation;     // the operation(s) run, for the access log
  bool rolled_back = false;  // an open transaction was rolled back when the request ended
  // The answer of an earlier attempt with the same closing key (X-Zel-Repeat: 1).
  bool repeat = false;
  // Seconds after which the request may be sent again (Retry-After); 0: none.
  int retry_after_s = 0;
  // The answer names a committed sale: it stands whatever happened to the connection afterwards.
  bool sale_recorded = false;
};

// The doors of `zel call`, `zel batch` and `zel close` for one worker process, which owns its
// module instance, connection, transaction and exported variables (all process-wide). Requests
// arrive on several connection threads; the module is not re-entrant, so one request at a time
// holds it. Each request starts from a module with nothing of the previous one: no closing data
// sets, no current sale, no NFC-e state, cleared exported variables and no open transaction.
class WorkerDoor {
 public:
  explicit WorkerDoor(std::string database_url) : database_url_(std::move(database_url)) {}

  // Statuses: 200 the operation returned; 422 it raised ({"error"}, or the batch's answers ending
  // in one); 400 the request could not be made ({"error"}), nothing ran; 403 the call is beyond
  // the caller's role or branches ({"error"} naming the operation and what it needs), nothing
  // ran. `caller` nullptr: a server without credentials, every call allowed.
  // 409 a closing key used with another request ({"error"}), or whose first attempt is still
  // finishing (with retry_after_s); 503 the connection to the database was lost and the request
  // did not record what it was sent for (with retry_after_s): the worker connects again for the
  // next request. `closing_key`: the Idempotency-Key header, null when not given.
  Answer call(const std::string& operation, const std::string& body, const api::Caller* caller,
              const std::string* closing_key = nullptr);
  Answer batch(const std::string& body, const api::Caller* caller);
  Answer close(const std::string& body, const api::Caller* caller,
               const std::string* closing_key = nullptr);
  // {"engine", "database": reachable, "version", "worker"}; "error" when unreachable.
  Answer health();
  // Rolls back what the last request left open (at shutdown).
  void finish();
  // Requests inside a door now, running or waiting for the module. A stopping worker keeps its
  // connections answered until this is 0.
  int requests_in_progress() const { return in_progress_.load(); }

 private:
  // `database_work`: a lost database connection makes the answer 503 unless it names a sale.
  template <class Work>
  Answer with_module(Work work, bool database_work = true);

  std::mutex module_mutex_;
  std::atomic<int> in_progress_{0};
  std::string database_url_;
};

}  // namespace zel::serve
