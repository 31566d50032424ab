// Tab items: a tab keeps only the listed items; items moved in from other tabs are removed at
// their origin too (an open origin tab only), an origin tab left empty goes, and its restaurant
// sale with it when no tab of that sale is left.
#include <vector>

#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "tables/kept_item_list.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

// An item that had been moved into the tab from another one.
struct OriginItem {
  std::string NRVENDAREST;  // of the origin tab
  std::string NRCOMANDAORI;
  std::string NRPRODCOMORI;
};

std::vector<OriginItem> origin_items(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                                     const std::string& NRVENDAREST, const std::string& NRCOMANDA,
                                     const std::string& kept) {
  db::Query& query = tables::open(module, "adqComandaAgrup",
                                  {{"P_CDFILIAL", CDFILIAL},
                                   {"P_NRVENDAREST", NRVENDAREST},
                                   {"P_NRCOMANDA", NRCOMANDA},
                                   {"P_LNRPRODCOMVEN", kept}});
  std::vector<OriginItem> items;
  for (query.first(); !query.eof(); query.next()) {
    items.push_back({query.as_string("NRVENDAREST"), query.as_string("NRCOMANDAORI"),
                     query.as_string("NRPRODCOMORI")});
  }
  return items;
}

// The item numbers on the tab, which say how wide its numbers are and which a kept list may name.
std::vector<std::string> item_numbers(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                                      const std::string& NRVENDAREST,
                                      const std::string& NRCOMANDA) {
  db::Query& query = tables::open(
      module, "adqItensVendaRest",
      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}});
  std::vector<std::string> numbers;
  for (query.first(); !query.eof(); query.next()) {
    numbers.push_back(query.as_string("NRPRODCOMVEN"));
  }
  return numbers;
}

}  // namespace

Variant setApagaItensComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                             const std::string& NRVENDAREST, const std::string& NRCOMANDA,
                             const std::string& kept_items) {
  Variant result;
  try {
    OwnTransaction transaction(module);
    // A list that cannot be read as items of the tab fails here, before anything is deleted.
    const std::string kept = tables::normalised_kept_items(
        kept_items, item_numbers(module, CDFILIAL, NRVENDAREST, NRCOMANDA));
    // Read before anything is deleted: the deletions below remove the rows that say where the
    // items came from.
    const std::vector<OriginItem> origins =
        origin_items(module, CDFILIAL, NRVENDAREST, NRCOMANDA, kept);

    // Remarks and companion rows before the items they belong to.
    for (const char* component : {"acmDelOBSITCOMANDAEST", "acmDelOBSITCOMANDAVEN",
                                  "acmDelITCOMANDAEST", "acmDelITCOMANDAVEN"}) {
      tables::execute(module, component,
                      {{"P_CDFILIAL", CDFILIAL},
                       {"P_NRVENDAREST", NRVENDAREST},
                       {"P_NRCOMANDA", NRCOMANDA},
                       {"P_LNRPRODCOMVEN", kept}});
    }

    for (const OriginItem& origin : origins) {
      for (const char* component : {"acmDelItComandaEstOri", "acmDelItComandaVenOri"}) {
        tables::execute(module, component,
                        {{"P_CDFILIAL", CDFILIAL},
                         {"P_NRVENDAREST", origin.NRVENDAREST},
                         {"P_NRCOMANDA", origin.NRCOMANDAORI},
                         {"P_NRPRODCOMVEN", origin.NRPRODCOMORI}});
      }
      const db::Query& left = tables::open(module, "adqItComandaVenOri",
                                           {{"P_CDFILIAL", CDFILIAL},
                                            {"P_NRVENDAREST", origin.NRVENDAREST},
                                            {"P_NRCOMANDA", origin.NRCOMANDAORI}});
      if (!left.is_empty()) continue;
      tables::execute(module, "acmDelComandaVenOri",
                      {{"P_CDFILIAL", CDFILIAL},
                       {"P_NRVENDAREST", origin.NRVENDAREST},
                       {"P_NRCOMANDA", origin.NRCOMANDAORI}});
      // The other tabs of the origin's visit (the tab being paid may be one) still need it.
      const db::Query& tabs_left =
          tables::open(module, "adqComandaVendaRestOri",
                       {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", origin.NRVENDAREST}});
      if (!tabs_left.is_empty()) continue;
      tables::execute(module, "acmDelVendaRestOri",
                      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", origin.NRVENDAREST}});
    }
    transaction.commit();
    result = Variant("");
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
