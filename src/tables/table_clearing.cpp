// Table and tab clearing: the one entry through which a closing releases what its order
// occupied. It only chooses and orders the table and tab operations; each of them answers its
// own failures as a message text, which either becomes the entry's result or is reported to the
// host and the sale log.
#include "core/messages.h"
#include "core/text.h"
#include "module/funcoes_geral.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

constexpr const char* kFreeTable = "D";

// A delivery tab that leaves the house is marked as passed on.
void mark_delivery_passed_on(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                             const std::string& NRVENDAREST, const std::string& NRCOMANDA) {
  tables::execute(
      module, "acmUpdataPedido",
      {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}});
}

// Runs a clearing whose result does not become the entry's: the surcharge and kept items of a
// tab paid in part, and a clearing of the tab alone. Its failure must not undo the sale that a
// closing has recorded, yet the tab then still holds what was paid (or keeps a surcharge that
// was), so the user is told why through the host and the sale log keeps the cause. Inside a
// caller's transaction the clearing is undone as a whole when it fails: the tab stays as it was
// rather than half cleared, and can be cleared again.
template <typename Clearing>
void run_reported(TrdmFuncoesGeral& module, const char* operation, Clearing clearing) {
  const bool joined = module.InTransaction();
  if (joined) tables::execute(module, "acmSavepointLimpaMesa", {});
  const std::string failure = clearing().as_string();
  if (failure.empty()) {
    if (joined) tables::execute(module, "acmReleaseLimpaMesa", {});
    return;
  }
  if (joined) {
    tables::execute(module, "acmRollbackLimpaMesa", {});
    tables::execute(module, "acmReleaseLimpaMesa", {});
  }
  tables::report(operation, failure);
}

// Frees the table (and every table joined with it). A table that stays occupied cannot be seated
// again, so its failure is told at once, like the clearings that are not answered, and it stays
// the answer whatever the order's clearing answers after it.
Variant free_table(TrdmFuncoesGeral& module, const std::string& CDFILIAL, const std::string& CDLOJA,
                   const std::string& NRMESA) {
  const Variant result = setStatusMesa(module, CDFILIAL, CDLOJA, NRMESA, kFreeTable);
  if (!result.as_string().empty()) tables::report("setStatusMesa", result.as_string());
  return result;
}

// The entry answers the first failure of the steps whose result it answers: a later step's
// success must not hide it, or a closing would commit with its table still occupied.
void answer(Variant& result, const Variant& next) {
  if (result.as_string().empty()) result = next;
}

}  // namespace

Variant setLimpaMesaGeral(TrdmFuncoesGeral& module, int kind, const std::string& NRVENDAREST,
                          const std::string& NRCOMANDA, const std::string& NRMESA,
                          const std::string& order_type, const std::string& CDFILIAL,
                          const std::string& CDLOJA, const std::string& surcharge_argument,
                          const std::string& CDCAIXA, const std::string& NRSEQVENDA,
                          const std::string& kept_items, bool seat_closing) {
  Variant result;
  try {
    const bool has_table = !EmptyString(NRMESA);
    const bool has_sale = !EmptyString(NRVENDAREST);
    const bool has_tab = !EmptyString(NRCOMANDA);
    const bool is_delivery = order_type == "DLV";

    if (kind == 3) {
      // The tab alone; its failure is reported, not answered.
      run_reported(module, "setLimpaMesaComanda", [&] {
        return setLimpaMesaComanda(module, CDFILIAL, NRCOMANDA, CDLOJA, NRVENDAREST, NRMESA,
                                   order_type, "N");
      });
    } else if (kind == 2) {
      if (has_sale || has_tab) result = setLimpaProdNatMesa(module);
    } else if (kind == 1) {
      // A seat closing leaves the table occupied by the people still at it.
      if (has_table && !seat_closing) result = free_table(module, CDFILIAL, CDLOJA, NRMESA);
      if (is_delivery) {
        if (has_sale && has_tab) mark_delivery_passed_on(module, CDFILIAL, NRVENDAREST, NRCOMANDA);
      } else if (has_sale || has_tab) {
        run_reported(module, "setAcrescimoComanda", [&] {
          return setAcrescimoComanda(module, CDFILIAL, NRVENDAREST, surcharge_argument);
        });
        answer(result, setLimpaPosicaoMesa(module, CDFILIAL, CDCAIXA, NRVENDAREST, NRSEQVENDA,
                                           seat_closing));
      }
    } else {
      // A tab order may name the table it sat at, but the table is not the tab's to free.
      if (has_table && order_type != "CMD") result = free_table(module, CDFILIAL, CDLOJA, NRMESA);
      if (is_delivery) {
        if (has_sale && has_tab) mark_delivery_passed_on(module, CDFILIAL, NRVENDAREST, NRCOMANDA);
      } else if (order_type == "CMD" && !EmptyString(kept_items)) {
        // Part of the tab stays open: only the paid items leave it.
        run_reported(module, "setAcrescimoComanda", [&] {
          return setAcrescimoComanda(module, CDFILIAL, NRVENDAREST, surcharge_argument);
        });
        run_reported(module, "setApagaItensComanda", [&] {
          return setApagaItensComanda(module, CDFILIAL, NRVENDAREST, NRCOMANDA, kept_items);
        });
      } else if (has_sale || has_tab) {
        answer(result, Variant(setLimpaMesaComanda(module, CDFILIAL, NRCOMANDA, CDLOJA, NRVENDAREST,
                                                   NRMESA, order_type, "N")
                                   .as_string()));
      }
    }
  } catch (const std::exception& e) {
    // Guarded step: table clearing never fails the closing that called it; the host shows the
    // message to the user and the result stands as it was.
    ShowMessage(std::string("setLimpaMesaGeral ->") + e.what());
  }
  return result;
}

}  // namespace zel
