#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "db/connection.h"

namespace zel {
class TrdmFuncoesGeral;
}

namespace zel::sales {

// The database's balance procedures come in one component per database kind: the Oracle one and
// the SQL Server one, which serves every other kind (our engines included).
enum class ProcedureVariant { Oracle, SqlServer };
// Exactly "ORACLE" selects the Oracle component; any other text, "oracle" too, the other one.
ProcedureVariant procedure_variant(const std::string& database_kind);

// One run of a balance procedure: the component that runs it, the database procedure and its
// values by parameter name.
struct ProcedureRun {
  std::string component;
  std::string procedure;
  std::vector<db::NamedValue> params;
};

// Runs a procedure on the module's connection. Tests set their own to watch the runs; an empty
// runner returns to the connection's.
using ProcedureRunner = std::function<void(TrdmFuncoesGeral&, const ProcedureRun&)>;
const ProcedureRunner& procedure_runner();
void set_procedure_runner(ProcedureRunner runner);

// ATUALIZA_SALDO_CONS: brings the consumer's stored balance up to date with its customer-account
// movements. Errors propagate.
void update_consumer_balance(TrdmFuncoesGeral& module, const std::string& branch,
                             const std::string& customer, const std::string& consumer,
                             DateTime date, const std::string& operator_code);

// Recomputes the running balances of the consumer's statement from `start` on, once per balance
// family the branch keeps, in family order, and writes one line to the sale log. A branch without
// families only writes the line. Errors propagate; families after a failing one are left alone.
void EvoluiSaldo(TrdmFuncoesGeral& module, const std::string& customer, const std::string& consumer,
                 const std::string& branch, DateTime start);

}  // namespace zel::sales
