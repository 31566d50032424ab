/*
 * Gives the table operations one-call access to the module's named statements: set the parameters,
 * then run, pipeline, open or settle them on the module's connection. Every call goes through
 * with_params, which fetches the module's statement for the component. Pipelined commands need
 * settle before commit so their failures surface. Failures become answer texts through error_text,
 * and report sends a line to both the sale log and the host.
 */
#include "tables/statement_support.h"

#include "core/error.h"
#include "core/messages.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "module/host_library.h"
#include "module/module_state.h"

namespace zel::tables {

db::Query& with_params(TrdmFuncoesGeral& module, const std::string& component,
                       std::initializer_list<db::NamedValue> params) {
  db::Query& query = module.statement(component);
  for (const db::NamedValue& p : params) query.set_param(p.name, p.value);
  return query;
}

long execute(TrdmFuncoesGeral& module, const std::string& component,
             std::initializer_list<db::NamedValue> params) {
  // Callers can use the row count to spot a statement that matched nothing, such as a surcharge
  // whose tab is gone.
  return with_params(module, component, params).execute(module.adcFuncoesGerais());
}

void execute_pipelined(TrdmFuncoesGeral& module, const std::string& component,
                       std::initializer_list<db::NamedValue> params) {
  with_params(module, component, params)
      .execute_pipelined(module.adcFuncoesGerais(), db::Connection::Failure::UndoesItself);
}

void settle(TrdmFuncoesGeral& module) {
  module.adcFuncoesGerais().settle();
}

db::Query& open(TrdmFuncoesGeral& module, const std::string& component,
                std::initializer_list<db::NamedValue> params) {
  db::Query& query = with_params(module, component, params);
  // The reference is the module's own statement, so opening the same component again replaces its
  // rows; this is why callers copy rows out before the next open.
  module.OpenADOQuery(query);
  return query;
}

std::string error_text(TrdmFuncoesGeral& module, const std::exception& e) {
  return ADOExceptionMessage(e, module.connected() ? &module.adcFuncoesGerais() : nullptr, "");
}

void report(const std::string& operation, const std::string& cause) {
  // For example, operation "setStatusMesa" and cause "X" give "setStatusMesa ->X", with no space
  // after the arrow.
  const std::string text = operation + " ->" + cause;
  LogGeraVenda(text);
  Mensagem(text, 3);
}

ClientDataSet& closing_data_set(TrdmFuncoesGeral& module, int slot) {
  ClientDataSet* data_set = module.datasets.get(slot);
  if (data_set == nullptr) {
    throw Error(std::string("Data set ") + ClosingDataSets::kNames[static_cast<size_t>(slot)] +
                " was not supplied");
  }
  return *data_set;
}

}  // namespace zel::tables
