#include "serve/worker_door.h"

#include <unistd.h>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "api/keyed_closing.h"
#include "core/error.h"
#include "dataset/json_reader.h"
#include "db/query.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "serve/serve_config.h"

namespace zel::serve {

namespace {

using api::Json;

std::string dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// How long a register waits before sending again a request the database could not serve.
constexpr int kRetryAfterLostDatabaseSeconds = 2;

Answer error_answer(int status, const std::string& text) {
  Answer answer;
  answer.status = status;
  answer.body = dump(Json{{"error", text}});
  return answer;
}

Answer closing_answer(const api::ClosingAnswer& closing) {
  Answer answer;
  answer.body = api::answer_text(closing.envelope);
  answer.repeat = closing.repeat;
  answer.sale_recorded = closing.sale_recorded;
  return answer;
}

// Leaves the module as a fresh process would find it, but keeps the connection and the prepared
// statements: what one register's call left behind is never seen by the next register's call.
void forget_previous_call(TrdmFuncoesGeral& module) {
  module.datasets = {};
  module.current_sale = {};
  module.nfce = {};
  module.nfce_result = {};
  module.nfce_replies = {};
  oleRetornoFid = Variant();
  oleRetornoNFCe1 = Variant();
  oleRetornoNFCe2 = Variant();
  boUtilGCOM = false;
  boAtualiza = false;
  stDadosChave.clear();
  stCaracter.clear();
}

// A transaction a request left open (StartTrans alone, a batch that stopped before CommitTrans)
// would hold its locks against every other worker; it ends with the request, as it would when a
// `zel` process exits.
bool roll_back_open_transaction(TrdmFuncoesGeral& module) {
  if (!module.InTransaction()) return false;
  try {
    module.RollbackTrans();
  } catch (const std::exception&) {
    // Guarded step: a rollback that fails leaves a broken connection; closing it makes the
    // database drop the transaction, and the next request connects again.
    module.MtsDataModuleDeactivate();
  }
  return true;
}

Json parse_body(const std::string& body, const char* what) {
  try {
    return parse_json(body);
  } catch (const Json::parse_error& e) {
    throw api::RequestError(std::string("malformed JSON ") + what + ": " + e.what());
  }
}

}  // namespace

namespace {

// The database's own words of a failed request's answer (its "error", or the last answer's of a
// batch), so that a 503 still says why: a file that cannot be opened, a server that went away.
std::string failure_cause(const std::string& body) {
  const Json answer = Json::parse(body, nullptr, false);
  const Json* failed = &answer;
  if (answer.is_array() && !answer.empty()) failed = &answer.back();
  if (!failed->is_object() || !failed->contains("error") || !(*failed)["error"].is_string()) {
    return "";
  }
  return ": " + (*failed)["error"].get<std::string>();
}

}  // namespace

template <class Work>
Answer WorkerDoor::with_module(Work work, bool database_work) {
  struct Counted {
    explicit Counted(std::atomic<int>& count) : count_(count) { ++count_; }
    ~Counted() { --count_; }
    std::atomic<int>& count_;
  } counted(in_progress_);
  std::lock_guard<std::mutex> lock(module_mutex_);
  // The tax estimate destroys the instance when it ends; the next one is pointed again.
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  if (!database_url_.empty() && module.database_override() != database_url_) {
    module.use_database(database_url_);
  }
  roll_back_open_transaction(module);
  // A connection the database cut since the last request is replaced now, before anything runs.
  module.recover_lost_connection();
  module.forget_database_loss();
  forget_previous_call(module);
  Answer answer;
  try {
    answer = work(module);
  } catch (const api::AccessError& e) {
    answer = error_answer(403, e.what());
  } catch (const api::ClosingKeyConflict& e) {
    answer = error_answer(409, e.what());
    answer.retry_after_s = e.retry_after_s();
  } catch (const api::RequestError& e) {
    answer = error_answer(400, e.what());
  } catch (const std::exception& e) {
    answer = error_answer(422, e.what());
  }
  TrdmFuncoesGeral& after = TrdmFuncoesGeral::instance();
  answer.rolled_back = roll_back_open_transaction(after);
  if (database_work && after.database_lost() && !answer.sale_recorded) {
    // The transaction went with the connection: nothing of it is half written, and the register
    // can send the request again (a closing with its key) once the database is back.
    const bool rolled_back = answer.rolled_back;
    answer = error_answer(503,
                          "the connection to the database was lost and the request did not "
                          "complete; what it had not committed was undone: send it again" +
                              failure_cause(answer.body));
    answer.retry_after_s = kRetryAfterLostDatabaseSeconds;
    answer.rolled_back = rolled_back;
  }
  return answer;
}

Answer WorkerDoor::call(const std::string& operation, const std::string& body,
                        const api::Caller* caller, const std::string* closing_key) {
  Answer answer = with_module([&](TrdmFuncoesGeral&) {
    api::CallOptions options;
    options.caller = caller;
    if (closing_key != nullptr) {
      return closing_answer(api::call_with_key(
          operation, parse_body(body.empty() ? "[]" : body, "request"), *closing_key, options));
    }
    Answer plain;
    plain.body = dump(api::call_text(operation, body, options));
    return plain;
  });
  answer.operation = operation;
  return answer;
}

Answer WorkerDoor::batch(const std::string& body, const api::Caller* caller) {
  std::string operations;
  Answer answer = with_module([&](TrdmFuncoesGeral&) {
    const Json calls = parse_body(body.empty() ? "[]" : body, "calls");
    if (calls.is_array()) {
      for (const Json& c : calls) {
        if (!operations.empty()) operations += '+';
        operations += c.is_object() && c.contains("op") && c["op"].is_string()
                          ? c["op"].get<std::string>()
                          : "?";
      }
    }
    api::CallOptions options;
    options.caller = caller;
    const api::BatchResult result = api::run_batch(calls, options);
    Answer ran;
    ran.status = result.failed ? 422 : 200;
    ran.body = dump(result.answers);
    return ran;
  });
  answer.operation = operations;
  return answer;
}

Answer WorkerDoor::close(const std::string& body, const api::Caller* caller,
                         const std::string* closing_key) {
  Answer answer = with_module([&](TrdmFuncoesGeral&) {
    Json document = parse_body(body, "closing document");
    if (closing_key != nullptr) {
      // The header and the document's own member name one key; two different ones are a mistake
      // of the register's, not a choice to make here.
      api::check_closing_key(*closing_key, "Idempotency-Key");
      if (document.is_object() && document.contains("closing_key") &&
          document["closing_key"] != *closing_key) {
        throw api::RequestError(
            "the Idempotency-Key header and the document's closing_key name different keys");
      }
      if (document.is_object()) document["closing_key"] = *closing_key;
    }
    api::ClosingDocument closing = api::parse_closing_document(document);
    if (caller) api::check_closing_access(closing, *caller);
    if (!api::closing_runner()) throw api::RequestError("the closing is not available yet");
    return closing_answer(api::closing_runner()(closing, {}));
  });
  answer.operation = "setConcluiFechamento";
  return answer;
}

Answer WorkerDoor::health() {
  return with_module([](TrdmFuncoesGeral& module) {
    Json out;
    try {
      db::Query& alive = module.statement("adqServeHealth");
      module.OpenADOQuery(alive);
      alive.close();
      out["engine"] = module.UsedDatabase();
      out["database"] = true;
    } catch (const std::exception& e) {
      out["engine"] = nullptr;
      out["database"] = false;
      out["error"] = e.what();
    }
    out["version"] = kServerVersion;
    out["worker"] = static_cast<int>(::getpid());
    Answer answer;
    answer.body = dump(out);
    return answer;
  }, false);
}

void WorkerDoor::finish() {
  std::lock_guard<std::mutex> lock(module_mutex_);
  roll_back_open_transaction(TrdmFuncoesGeral::instance());
}

}  // namespace zel::serve
