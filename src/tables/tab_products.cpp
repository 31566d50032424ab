// Paid products leave their tabs; so do the cancelled ones. Only the items paid (or cancelled)
// go: other items of the same product on the tab are still owed.
#include <map>
#include <tuple>
#include <vector>

#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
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

// Every row is read before anything is deleted. A row that does not say its tab matches no item
// of any tab: it is left out, and the sale log says so. The item number is optional (the
// cancelled items of a closing carry it only when the front end sends it).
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
      LogGeraVenda("setLimpaProdNatMesa: Row " + std::to_string(row) + " of " + data_set +
                   " has no tab number (NRCOMANDA) and was skipped (product " + item.CDPRODUTO +
                   ", item " + item.NRPRODCOMVEN + ")");
      continue;
    }
    items.push_back(std::move(item));
  }
}

void delete_item(TrdmFuncoesGeral& module, const ClosedItem& item,
                 const std::string& NRPRODCOMVEN) {
  tables::execute(module, "adqLimpaProdNatMesa",
                  {{"P_CDFILIAL", item.CDFILIAL},
                   {"P_NRVENDAREST", item.NRVENDAREST},
                   {"P_NRCOMANDA", item.NRCOMANDA},
                   {"P_NRPRODCOMVEN", NRPRODCOMVEN}});
}

// The items of a product still on a tab, by number.
std::vector<std::string> items_of_product(TrdmFuncoesGeral& module, const ClosedItem& item) {
  db::Query& query = tables::open(module, "adqItensProdComanda",
                                  {{"P_CDFILIAL", item.CDFILIAL},
                                   {"P_NRVENDAREST", item.NRVENDAREST},
                                   {"P_NRCOMANDA", item.NRCOMANDA},
                                   {"P_CDPRODUTO", item.CDPRODUTO}});
  std::vector<std::string> numbers;
  for (query.first(); !query.eof(); query.next()) {
    numbers.push_back(query.as_string("NRPRODCOMVEN"));
  }
  return numbers;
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
    using ProductOfTab = std::tuple<std::string, std::string, std::string, std::string>;
    std::map<ProductOfTab, std::vector<const ClosedItem*>> unnamed;
    for (const ClosedItem& item : items) {
      if (!item.NRPRODCOMVEN.empty()) {
        delete_item(module, item, item.NRPRODCOMVEN);
      } else {
        unnamed[{item.CDFILIAL, item.NRVENDAREST, item.NRCOMANDA, item.CDPRODUTO}].push_back(&item);
      }
    }
    // Rows without their number take the items of their product that are left, when there are
    // no more of them than rows. With more, any choice could take an item still owed: none goes,
    // and the cashier is told which tab and product to look at.
    std::vector<std::string> reports;
    for (const auto& [key, rows] : unnamed) {
      const ClosedItem& item = *rows.front();
      const std::vector<std::string> left = items_of_product(module, item);
      if (left.size() <= rows.size()) {
        for (const std::string& number : left) delete_item(module, item, number);
      } else {
        reports.push_back("Tab " + item.NRCOMANDA + " of restaurant sale " + item.NRVENDAREST +
                          " holds " + std::to_string(left.size()) + " items of product " +
                          item.CDPRODUTO + " and the closing names " + std::to_string(rows.size()) +
                          " without their item number (NRPRODCOMVEN): none of them was removed");
      }
    }
    transaction.commit();
    for (const std::string& cause : reports) tables::report("setLimpaProdNatMesa", cause);
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
