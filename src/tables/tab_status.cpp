// Tab status: a tab handed over as sold.
#include "module/funcoes_geral.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

Variant setVendaComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                        const std::string& NRCOMANDA, const std::string& NRVENDAREST) {
  Variant result;
  try {
    tables::execute(
        module, "acmUpdStatComand",
        {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}});
  } catch (const std::exception& e) {
    // No transaction of its own, so nothing to roll back here.
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
