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
  Answer call(const std::string& operation, const std::string& body, const api::Caller* caller);
  Answer batch(const std::string& body, const api::Caller* caller);
  Answer close(const std::string& body, const api::Caller* caller);
  // {"engine", "database": reachable, "version", "worker"}; "error" when unreachable.
  Answer health();
  // Rolls back what the last request left open (at shutdown).
  void finish();
  // Requests inside a door now, running or waiting for the module. A stopping worker keeps its
  // connections answered until this is 0.
  int requests_in_progress() const { return in_progress_.load(); }

 private:
  template <class Work>
  Answer with_module(Work work);

  std::mutex module_mutex_;
  std::atomic<int> in_progress_{0};
  std::string database_url_;
};

}  // namespace zel::serve
