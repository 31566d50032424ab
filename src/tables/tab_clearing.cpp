// Tab clearing: what represents a paid order in the restaurant tables is removed, by order type.
// Deletion order is always companion item rows, items, tab, seat check-ins, restaurant sale; the
// tabs of a group or of joined tables are cleared one by one, each completely before the next.
#include <optional>
#include <vector>

#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "tables/reservation_list.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

// One item of a tab, as read before any of them is deleted (the working copy of a tab).
struct TabItem {
  std::string NRVENDAREST;
  std::string NRCOMANDA;
  std::string NRPRODCOMVEN;
};

// A tab of a restaurant sale.
struct Tab {
  std::string NRVENDAREST;
  std::string NRCOMANDA;
};

std::vector<TabItem> tab_items(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                               const std::string& NRCOMANDA, const std::string& NRVENDAREST) {
  db::Query& query = tables::open(
      module, "adqItensVendaRest",
      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}});
  std::vector<TabItem> items;
  for (query.first(); !query.eof(); query.next()) {
    items.push_back({query.as_string("NRVENDAREST"), query.as_string("NRCOMANDA"),
                     query.as_string("NRPRODCOMVEN")});
  }
  return items;
}

std::vector<Tab> tabs_of(db::Query& query) {
  std::vector<Tab> tabs;
  for (query.first(); !query.eof(); query.next()) {
    tabs.push_back({query.as_string("NRVENDAREST"), query.as_string("NRCOMANDA")});
  }
  return tabs;
}

// Deletes one item's companion rows and then the item, each statement followed by its log line.
void delete_item(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                 const std::string& NRVENDAREST, const std::string& NRCOMANDA,
                 const std::string& NRPRODCOMVEN, const char* companion_statement,
                 const char* companion_log, const char* item_statement, const char* item_log) {
  const std::initializer_list<db::NamedValue> key = {{"P_CDFILIAL", CDFILIAL},
                                                     {"P_NRVENDAREST", NRVENDAREST},
                                                     {"P_NRCOMANDA", NRCOMANDA},
                                                     {"P_NRPRODCOMVEN", NRPRODCOMVEN}};
  tables::execute_pipelined(module, companion_statement, key);
  LogGeraVenda(companion_log);
  tables::execute_pipelined(module, item_statement, key);
  LogGeraVenda(item_log);
}

// A QR-code order knows its restaurant sale by the sale's auxiliary number.
void clear_qr_code_order(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                         const std::string& NRVENDARESTAUX) {
  const std::initializer_list<db::NamedValue> key = {{"P_CDFILIAL", CDFILIAL},
                                                     {"P_NRVENDAREST", NRVENDARESTAUX}};
  tables::execute_pipelined(module, "adqLimpaItComandaQr", key);
  LogGeraVenda("adqLimpaComanda - ExecSQL - QRCODE");
  tables::execute_pipelined(module, "adqLimpaComandaQr", key);
  LogGeraVenda("adqLimpaComanda - ExecSQL - QRCODE");
  tables::execute_pipelined(module, "acmDeletaVendaRestQr", key);
  LogGeraVenda("acmDeletaVendaRest - Execute - QRCODE");
}

// A tab order, with the tabs grouped under it (they carry its label as their primary tab).
void clear_tab_order(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                     const std::string& NRCOMANDA, const std::string& NRVENDAREST) {
  // A tab number repeats across restaurant sales: the primary label is this sale's tab's.
  db::Query& grouped_query = tables::open(
      module, "adqComandaOri",
      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}});
  const std::vector<Tab> grouped = tabs_of(grouped_query);
  if (!grouped.empty()) LogGeraVenda("Trata comandas agrupadas");
  for (const Tab& tab : grouped) {
    for (const TabItem& item : tab_items(module, CDFILIAL, tab.NRCOMANDA, tab.NRVENDAREST)) {
      delete_item(module, CDFILIAL, tab.NRVENDAREST, tab.NRCOMANDA, item.NRPRODCOMVEN,
                  "adqLimpaItComandaEstCMD",
                  "Comandas agrupadas - adqLimpaItComandaEstCMD - ExecSQL", "adqLimpaItComandaCMD",
                  "Comandas agrupadas - adqLimpaItComanda - ExecSQL");
    }
    tables::execute_pipelined(module, "adqLimpaComandaCMD",
                    {{"P_CDFILIAL", CDFILIAL},
                     {"P_NRVENDAREST", tab.NRVENDAREST},
                     {"P_NRCOMANDA", tab.NRCOMANDA}});
    LogGeraVenda("Comandas agrupadas - adqLimpaComanda - ExecSQL");
    tables::execute_pipelined(module, "acmDeletaVendaRest",
                    {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", tab.NRVENDAREST}});
    LogGeraVenda("Comandas agrupadas - acmDeletaVendaRest - Execute");
  }

  for (const TabItem& item : tab_items(module, CDFILIAL, NRCOMANDA, NRVENDAREST)) {
    delete_item(module, CDFILIAL, NRVENDAREST, NRCOMANDA, item.NRPRODCOMVEN,
                "adqLimpaItComandaEstCMD", "adqLimpaItComandaEstCMD Comandas - ExecSQL",
                "adqLimpaItComandaCMD", "adqLimpaItComanda Comandas - ExecSQL");
  }
  tables::execute_pipelined(
      module, "adqLimpaComandaCMD",
      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}});
  LogGeraVenda("adqLimpaComanda Comandas - ExecSQL");
  tables::execute_pipelined(module, "acmDeletaVendaRest",
                  {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}});
  LogGeraVenda("acmDeletaVendaRest2309 - Execute");
}

// The tabs of a table order named in its tab list, all of one restaurant sale.
void clear_listed_reservation_tabs(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                                   const std::string& CDLOJA, const std::string& NRVENDAREST,
                                   const std::string& tab_list) {
  for (const std::string& NRCOMANDA : tables::reservation_tab_numbers(tab_list)) {
    for (const TabItem& item : tab_items(module, CDFILIAL, NRCOMANDA, NRVENDAREST)) {
      delete_item(module, CDFILIAL, NRVENDAREST, NRCOMANDA, item.NRPRODCOMVEN,
                  "adqLimpaItComandaEstUN", "adqLimpaItComandaEstUN - ExecSQL - RES",
                  "adqLimpaItComandaUN", "adqLimpaItComandaUN - ExecSQL - RES");
    }
    const std::initializer_list<db::NamedValue> tab_key = {
        {"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}};
    tables::execute_pipelined(module, "adqLimpaComandaUN", tab_key);
    LogGeraVenda("adqLimpaComandaUN - ExecSQL - RES");
    tables::execute_pipelined(module, "acmDELCheckInMesPosRES", tab_key);
    LogGeraVenda("acmDELCheckInMesPosRES - Execute - RES");
    // Runs once per listed tab; after the first it finds nothing left to delete.
    tables::execute_pipelined(
        module, "acmDeletaVendaRestRES",
        {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_NRVENDAREST", NRVENDAREST}});
    LogGeraVenda("acmDeletaVendaRestRES - Execute - RES");
  }
}

// The open reservation tabs of every table joined with this one, each of its own restaurant sale.
void clear_joined_reservation_tabs(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                                   const std::vector<Tab>& joined) {
  for (const Tab& tab : joined) {
    for (const TabItem& item : tab_items(module, CDFILIAL, tab.NRCOMANDA, tab.NRVENDAREST)) {
      delete_item(module, CDFILIAL, item.NRVENDAREST, item.NRCOMANDA, item.NRPRODCOMVEN,
                  "adqLimpaItComandaEst", "Mesas agrupadas - adqLimpaItComandaEst - ExecSQL - RES",
                  "adqLimpaItComanda", "Mesas agrupadas - adqLimpaItComanda - ExecSQL - RES");
    }
    const std::initializer_list<db::NamedValue> tab_key = {{"P_CDFILIAL", CDFILIAL},
                                                           {"P_NRVENDAREST", tab.NRVENDAREST},
                                                           {"P_NRCOMANDA", tab.NRCOMANDA}};
    tables::execute_pipelined(module, "adqLimpaComanda", tab_key);
    LogGeraVenda("Mesas agrupadas - adqLimpaComanda - ExecSQL - RES");
    tables::execute_pipelined(module, "acmDELCheckInMesPos", tab_key);
    LogGeraVenda("Mesas agrupadas - acmDELCheckInMesPos - Execute - RES");
    tables::execute_pipelined(module, "acmDeletaVendaRest",
                    {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", tab.NRVENDAREST}});
    LogGeraVenda("Mesas agrupadas - acmDeletaVendaRest - Execute - RES");
  }
}

// A paid table order frees the whole junction its table was part of.
void dissolve_junction(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                       const std::string& CDLOJA, const std::string& NRMESA) {
  db::Query& junction =
      tables::open(module, "adqJuncaoMesa",
                   {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_NRMESA", NRMESA}});
  if (junction.is_empty()) return;
  junction.first();
  const std::string NRJUNMESA = junction.as_string("NRJUNMESA");
  for (const char* component : {"acmDelMesaJuncao", "acmDelJuncaoMesa"}) {
    tables::execute_pipelined(module, component,
                    {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_NRJUNMESA", NRJUNMESA}});
  }
}

void clear_table_order(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                       const std::string& NRCOMANDA, const std::string& CDLOJA,
                       const std::string& NRVENDAREST, const std::string& NRMESA) {
  db::Query& joined_query =
      tables::open(module, "adqVendasSec",
                   {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_NRMESA", NRMESA}});
  const std::vector<Tab> joined = tabs_of(joined_query);
  // With joined tables the open reservation tabs say what to clear; the tab list is not read.
  if (joined.empty()) {
    clear_listed_reservation_tabs(module, CDFILIAL, CDLOJA, NRVENDAREST, NRCOMANDA);
  } else {
    clear_joined_reservation_tabs(module, CDFILIAL, joined);
  }
  dissolve_junction(module, CDFILIAL, CDLOJA, NRMESA);
}

}  // namespace

Variant setLimpaMesaComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                            const std::string& NRCOMANDA, const std::string& CDLOJA,
                            const std::string& NRVENDAREST, const std::string& NRMESA,
                            const std::string& order_type, const std::string& own_transaction) {
  Variant result;
  try {
    LogGeraVenda("Inicio da setLimpaMesaComanda");
    std::optional<OwnTransaction> transaction;
    if (own_transaction == "S") transaction.emplace(module);

    if (order_type == "POS") {
      clear_qr_code_order(module, CDFILIAL, NRVENDAREST);
    } else if (order_type == "CMD") {
      clear_tab_order(module, CDFILIAL, NRCOMANDA, NRVENDAREST);
    } else if (order_type == "RES") {
      clear_table_order(module, CDFILIAL, NRCOMANDA, CDLOJA, NRVENDAREST, NRMESA);
    }

    // The deletions travel together with the reads between them; the first that failed was
    // undone alone, the ones after it did not run, and it is raised here, inside the guard.
    tables::settle(module);
    if (transaction) transaction->commit();
    result = Variant("");
    LogGeraVenda("Fim da setLimpaMesaComanda");
  } catch (const std::exception& e) {
    // With "S" the transaction this call began is already rolled back; otherwise what was
    // deleted is the caller's to keep or undo.
    LogGeraVenda(std::string("Except setLimpaMesaComanda: ") + e.what());
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
