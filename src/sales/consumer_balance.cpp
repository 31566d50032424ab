// Consumer balances kept by the database's procedures: the stored balance of a consumer and the
// running balances of its statement.
#include "sales/consumer_balance.h"

#include "core/formats.h"
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"

namespace zel::sales {
namespace {

void run_on_connection(TrdmFuncoesGeral& module, const ProcedureRun& run) {
  module.adcFuncoesGerais().call_procedure(run.procedure, run.params);
}

// One function-local static holds the runner that procedure_runner and set_procedure_runner share.
// It starts as the connection's runner on first use, so a runner set before any procedure runs
// still replaces it.
ProcedureRunner& runner_slot() {
  static ProcedureRunner runner = run_on_connection;
  return runner;
}

}  // namespace

ProcedureVariant procedure_variant(const std::string& database_kind) {
  return database_kind == "ORACLE" ? ProcedureVariant::Oracle : ProcedureVariant::SqlServer;
}

const ProcedureRunner& procedure_runner() {
  return runner_slot();
}

void set_procedure_runner(ProcedureRunner runner) {
  // Calling an empty std::function throws bad_function_call, so an empty runner is swapped for the
  // connection's runner and procedure_runner() always returns a callable one.
  runner_slot() = runner ? std::move(runner) : ProcedureRunner(run_on_connection);
}

// Both components call the same procedure with the same values; the SQL Server one names its
// parameters with "@" and adds a return value nobody reads, which our engines' calls do without.
void update_consumer_balance(TrdmFuncoesGeral& module, const std::string& branch,
                             const std::string& customer, const std::string& consumer,
                             DateTime date, const std::string& operator_code) {
  // The kind is read from the module on each call, so the component follows the database the
  // module uses now and is never cached.
  const bool oracle = procedure_variant(module.UsedDatabase()) == ProcedureVariant::Oracle;
  procedure_runner()(module, ProcedureRun{oracle ? "adsAtuSaldo" : "adsAtuSaldoMSSQL",
                                          "ATUALIZA_SALDO_CONS",
                                          {{"P_CDFILIAL", Variant(branch)},
                                           {"P_CDCLIENTE", Variant(customer)},
                                           {"P_CDCONSUMIDOR", Variant(consumer)},
                                           {"P_DATA", Variant(date)},
                                           {"P_OPERADOR", Variant(operator_code)}}});
}

void EvoluiSaldo(TrdmFuncoesGeral& module, const std::string& customer, const std::string& consumer,
                 const std::string& branch, DateTime start) {
  // The query is opened once and serves twice: its first row names a family for the log line, and
  // the loop below reads every row.
  db::Query& families = module.statement("adqFamiliaSaldo");
  families.set_param("P_CDFILIAL", branch);
  module.OpenADOQuery(families);
  const std::string first_family = families.eof() ? "" : families.as_string("CDFAMILISALD");
  log_line("EvoluiSaldo: " + customer + "_" + consumer + "_" + first_family + "_" +
           DateTimeToStr(start));

  const bool oracle = procedure_variant(module.UsedDatabase()) == ProcedureVariant::Oracle;
  const std::string component =
      oracle ? "ads_Atualiza_Saldo_Cons_Fkb_ORACLE" : "ads_Atualiza_Saldo_Cons_Fkb_MSSQL";
  // first() rewinds to the first row, so the family already read for the log line also gets its
  // run. For families "001" and "002", the log names "001" and the procedure runs for "001", then
  // "002". A throwing run ends the loop.
  for (families.first(); !families.eof(); families.next()) {
    procedure_runner()(module, ProcedureRun{component,
                                            "ATUALIZA_SALDO_CONS_FKB",
                                            {{"P_CDCLIENTE", Variant(customer)},
                                             {"P_CDCONSUMIDOR", Variant(consumer)},
                                             {"P_CDFAMILISALD", families.field("CDFAMILISALD")},
                                             {"P_DTINIEVOLUCAO", Variant(start)}}});
  }
}

}  // namespace zel::sales
