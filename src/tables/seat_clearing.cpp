// Seat clearing: the seats (or the single items) a closing paid for leave the table.
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

// The paid item of a row that cannot be matched stays on its tab, where the front end still shows
// it as owed: the cashier is told which one, so that it is taken off by hand and not charged
// again.
void report_left_on_tab(const std::string& NRPRODCOMVEN, const std::string& NRCOMANDA,
                        const std::string& why) {
  tables::report("setLimpaPosicaoMesa", "Paid item " + NRPRODCOMVEN + " of tab " + NRCOMANDA + " " +
                                            why + ": it was left on the tab");
}

// Whole seats: the seat's companion rows go first, while its items still say which they are.
void clear_whole_seats(TrdmFuncoesGeral& module, ClientDataSet& items) {
  const Field* tab = items.FindField("NRCOMANDA");
  const Field* number = items.FindField("NRPRODCOMVEN");
  for (; !items.Eof(); items.Next()) {
    const std::string CDFILIAL = items.FieldByName("CDFILIAL").AsString();
    const std::string NRVENDAREST = items.FieldByName("NRVENDAREST").AsString();
    const std::string NRLUGARMESA = items.FieldByName("NRLUGARMESA").AsString();
    // A row without a seat names no seat to clear. Read as "the items without a seat" it would
    // take every seat-less item of the visit, the unpaid ones too; the paid item of such a row
    // stays on the tab instead.
    if (NRLUGARMESA.empty()) {
      report_left_on_tab(number == nullptr ? std::string() : number->AsString(),
                         tab == nullptr ? std::string() : tab->AsString(),
                         "has no seat (NRLUGARMESA)");
      continue;
    }
    tables::execute(
        module, "adqLimpaItComandaEstPos",
        {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRLUGARMESA", NRLUGARMESA}});
    tables::execute(
        module, "adqLimpaPosicao",
        {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRLUGARMESA", NRLUGARMESA}});
  }
}

// Item by item: the other items of the same seat stay on the table. Item numbers count within a
// tab, so the paid item is the one of the row's tab; a row that does not say its tab could mean
// the item of that number on any tab at the seat, and clears none.
void clear_paid_items(TrdmFuncoesGeral& module, ClientDataSet& items) {
  const Field* tab = items.FindField("NRCOMANDA");
  for (; !items.Eof(); items.Next()) {
    const std::string NRCOMANDA = tab == nullptr ? std::string() : tab->AsString();
    const std::string NRPRODCOMVEN = items.FieldByName("NRPRODCOMVEN").AsString();
    if (NRCOMANDA.empty()) {
      report_left_on_tab(NRPRODCOMVEN, NRCOMANDA, "does not say its tab (NRCOMANDA)");
      continue;
    }
    tables::execute(module, "adqLimpaPosicaoNat",
                    {{"P_CDFILIAL", items.FieldByName("CDFILIAL").AsString()},
                     {"P_NRVENDAREST", items.FieldByName("NRVENDAREST").AsString()},
                     {"P_NRCOMANDA", NRCOMANDA},
                     {"P_NRLUGARMESA", items.FieldByName("NRLUGARMESA").AsString()},
                     {"P_NRPRODCOMVEN", NRPRODCOMVEN}});
  }
}

}  // namespace

Variant setLimpaPosicaoMesa(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                            const std::string& CDCAIXA, const std::string& NRVENDAREST,
                            const std::string& NRSEQVENDA, bool seat_closing) {
  Variant result;
  try {
    ClientDataSet& items = tables::closing_data_set(module, 0);  // cdsItensVenda
    items.First();
    OwnTransaction transaction(module);  // a failure below rolls back what this call began
    // The path is chosen once, from the first item: an order whose first product has a
    // nature is cleared item by item, unless only seats were closed.
    const bool by_seat = items.FieldByName("CDNATPRODUTO").AsString().empty() || seat_closing;
    if (by_seat) {
      clear_whole_seats(module, items);
    } else {
      clear_paid_items(module, items);
    }

    db::Query& people = tables::open(module, "adqVerifQtdePessoas",
                                     {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}});
    const int64_t head_count = people.eof() ? 0 : people.as_integer("NRPESMESAVEN");
    // A table closed whole keeps its last person; a closed seat always takes one away.
    if (seat_closing || head_count > 1) {
      tables::execute(module, "acmUpdQtdePessoas",
                      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}});
    }
    tables::execute(module, "acmUpdPessoasVenda",
                    {{"P_CDFILIAL", CDFILIAL},
                     {"P_CDCAIXA", CDCAIXA},
                     {"P_NRVENDAREST", NRVENDAREST},
                     {"P_NRSEQVENDA", NRSEQVENDA}});
    transaction.commit();
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
