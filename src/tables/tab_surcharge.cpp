// Tab surcharge: the surcharge of the paid items comes off the tabs of their restaurant sale.
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "tables/own_transaction.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

Variant setAcrescimoComanda(TrdmFuncoesGeral& module, const std::string& /*CDFILIAL*/,
                            const std::string& /*NRVENDAREST*/, const std::string& /*unused*/) {
  Variant result;
  try {
    ClientDataSet& items = tables::closing_data_set(module, 0);  // cdsItensVenda
    items.First();
    OwnTransaction transaction(module);
    // Each paid item is committed by itself: a surcharge already taken off stays taken off when
    // a later item fails. Every tab of the sale loses the item's surcharge, whatever tab the item
    // was on.
    for (; !items.Eof(); items.Next()) {
      tables::execute(module, "adqLimpaAcrescimo",
                      {{"P_CDFILIAL", items.FieldByName("CDFILIAL").AsString()},
                       {"P_NRVENDAREST", items.FieldByName("NRVENDAREST").AsString()},
                       {"P_VRACRCOMANDA", items.FieldByName("VRACRCOMVEN").AsFloat()}});
      transaction.commit();
    }
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
