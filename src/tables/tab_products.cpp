// Paid products leave their tabs; so do the cancelled ones. Only the items paid (or cancelled)
// go: other items of the same product on the tab are still owed.
#include <vector>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

// One row of the closing's paid or cancelled items.
struct ClosedItem {
  std::string CDFILIAL;
  std::string NRVENDAREST;
  std::string NRCOMANDA;
  std::string NRPRODCOMVEN;  // empty when the row does not say which item it was
  std::string CDPRODUTO;
};

// Every row is read and checked before anything is deleted: a row that does not say its tab stops
// the operation with nothing deleted. The item number is optional (cancelled items may come
// without it).
void read_items(ClientDataSet& rows, const char* data_set, std::vector<ClosedItem>& items) {
  int row = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    ++row;
    const Field* number = rows.FindField("NRPRODCOMVEN");
    ClosedItem item{rows.FieldByName("CDFILIAL").AsString(),
                    rows.FieldByName("NRVENDAREST").AsString(),
                    rows.FieldByName("NRCOMANDA").AsString(),
                    number == nullptr ? std::string() : number->AsString(),
                    rows.FieldByName("CDPRODUTO").AsString()};
    if (item.NRCOMANDA.empty()) {
      throw Error("Row " + std::to_string(row) + " of " + data_set +
                  " has no tab number (NRCOMANDA): no item was removed from the tabs");
    }
    items.push_back(std::move(item));
  }
}

void delete_item(TrdmFuncoesGeral& module, const ClosedItem& item) {
  tables::execute(module, "adqLimpaProdNatMesa",
                  {{"P_CDFILIAL", item.CDFILIAL},
                   {"P_NRVENDAREST", item.NRVENDAREST},
                   {"P_NRCOMANDA", item.NRCOMANDA},
                   {"P_NRPRODCOMVEN", item.NRPRODCOMVEN}});
}

// A row without its item number paid for one item of its product: one goes, the first by number.
void delete_one_of_product(TrdmFuncoesGeral& module, const ClosedItem& item) {
  tables::execute(module, "adqLimpaUmProdNatMesa",
                  {{"P_CDFILIAL", item.CDFILIAL},
                   {"P_NRVENDAREST", item.NRVENDAREST},
                   {"P_NRCOMANDA", item.NRCOMANDA},
                   {"P_CDPRODUTO", item.CDPRODUTO}});
}

}  // namespace

Variant setLimpaProdNatMesa(TrdmFuncoesGeral& module) {
  Variant result;
  try {
    std::vector<ClosedItem> items;
    read_items(tables::closing_data_set(module, 0), "cdsItensVenda", items);
    read_items(tables::closing_data_set(module, 2), "cdsItensCanc", items);
    OwnTransaction transaction(module);
    // Rows that name their item go first, so that a row without a number can only take an item
    // that no row of the closing named.
    for (const ClosedItem& item : items) {
      if (!item.NRPRODCOMVEN.empty()) delete_item(module, item);
    }
    for (const ClosedItem& item : items) {
      if (item.NRPRODCOMVEN.empty()) delete_one_of_product(module, item);
    }
    transaction.commit();
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
