// Table status: a table and every table joined with it share one status.
#include "module/funcoes_geral.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {
// The status a closed-and-billed table takes; only it stamps the closing time.
constexpr const char* kClosedStatus = "S";
}  // namespace

Variant setStatusMesa(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                      const std::string& CDLOJA, const std::string& NRMESA,
                      const std::string& status) {
  Variant result;
  try {
    // The two updates travel together; a failed one is undone alone, the stamp does not run
    // after a failed status, and the failure is raised here, inside the guard.
    tables::execute_pipelined(module, "acmStatusMesa",
                              {{"P_CDFILIAL", CDFILIAL},
                               {"P_CDLOJA", CDLOJA},
                               {"P_NRMESA", NRMESA},
                               {"P_IDSTMESAAUX", status}});
    // Any other status clears the stamp, so a freed table ("D") shows no closing time.
    tables::execute_pipelined(
        module, status == kClosedStatus ? "acmDtHrFechMesa1" : "acmDtHrFechMesa2",
        {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_NRMESA", NRMESA}});
    tables::settle(module);
    result = Variant("");
  } catch (const std::exception& e) {
    // No transaction of its own: a status already written stays written.
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
