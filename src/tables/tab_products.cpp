// Paid products leave their tabs; so do the cancelled ones.
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "tables/own_transaction.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

// Every item of the row's tab with the row's product goes, also items of that product that were
// not paid in this closing.
void delete_products_of(TrdmFuncoesGeral& module, ClientDataSet& rows) {
  for (rows.First(); !rows.Eof(); rows.Next()) {
    tables::execute(module, "adqLimpaProdNatMesa",
                    {{"P_CDFILIAL", rows.FieldByName("CDFILIAL").AsString()},
                     {"P_NRVENDAREST", rows.FieldByName("NRVENDAREST").AsString()},
                     {"P_NRCOMANDA", rows.FieldByName("NRCOMANDA").AsString()},
                     {"P_CDPRODUTO", rows.FieldByName("CDPRODUTO").AsString()}});
  }
}

}  // namespace

Variant setLimpaProdNatMesa(TrdmFuncoesGeral& module) {
  Variant result;
  try {
    OwnTransaction transaction(module);
    delete_products_of(module, tables::closing_data_set(module, 0));  // cdsItensVenda
    delete_products_of(module, tables::closing_data_set(module, 2));  // cdsItensCanc
    transaction.commit();
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
