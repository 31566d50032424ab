#include "serve/worker_door.h"

#include <unistd.h>

#include "api/batch.h"
#include "api/dispatcher.h"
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

Answer error_answer(int status, const std::string& text) {
  return Answer{status, dump(Json{{"error", text}}), {}, false};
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

template <class Work>
Answer WorkerDoor::with_module(Work work) {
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
  forget_previous_call(module);
  Answer answer;
  try {
    answer = work(module);
  } catch (const api::AccessError& e) {
    answer = error_answer(403, e.what());
  } catch (const api::RequestError& e) {
    answer = error_answer(400, e.what());
  } catch (const std::exception& e) {
    answer = error_answer(422, e.what());
  }
  answer.rolled_back = roll_back_open_transaction(TrdmFuncoesGeral::instance());
  return answer;
}

Answer WorkerDoor::call(const std::string& operation, const std::string& body,
                        const api::Caller* caller) {
  Answer answer = with_module([&](TrdmFuncoesGeral&) {
    api::CallOptions options;
    options.caller = caller;
    return Answer{200, dump(api::call_text(operation, body, options)), {}, false};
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
    return Answer{result.failed ? 422 : 200, dump(result.answers), {}, false};
  });
  answer.operation = operations;
  return answer;
}

Answer WorkerDoor::close(const std::string& body, const api::Caller* caller) {
  Answer answer = with_module([&](TrdmFuncoesGeral&) {
    const Json document = parse_body(body, "closing document");
    api::ClosingDocument closing = api::parse_closing_document(document);
    if (caller) api::check_closing_access(closing, *caller);
    if (!api::closing_runner()) throw api::RequestError("the closing is not available yet");
    return Answer{200, dump(api::closing_runner()(closing, {})), {}, false};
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
    return Answer{200, dump(out), {}, false};
  });
}

void WorkerDoor::finish() {
  std::lock_guard<std::mutex> lock(module_mutex_);
  roll_back_open_transaction(TrdmFuncoesGeral::instance());
}

}  // namespace zel::serve
