#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// The table and tab service: what a paid order leaves on the restaurant floor is released here.
// Every operation answers empty text (or leaves its result unassigned, where a front end only
// looks for a message) on success and the message text of a failure of its work otherwise.
// An operation that begins a transaction commits or rolls back only that one; called inside a
// caller's transaction (a closing's) it joins it and the caller decides.

// The one entry a closing uses to release the table or tab of an order. `kind` chooses the
// clearing (3: the tab only; 2: the paid products; 1: the paid seats; any other value, 0 for an
// ordinary closing: the table and the whole order), on the module the caller hands down. It
// never raises: a failure that reaches it is
// handed to the host as "setLimpaMesaGeral ->" and the message, and the result stands as it was.
// The clearings whose result it does not answer (the surcharge and kept items of a tab paid in
// part, the tab-only clearing of kind 3) hand their failure to the host as a message of kind 3,
// "<operation> ->" and the cause, and write it to the sale log; inside a caller's transaction such
// a clearing is undone as a whole when it fails, and the caller's work stands. A table that could
// not be freed is reported the same way, and its failure stays the answer whatever the order's
// clearing answers after it: a closing does not commit with its table still occupied.
Variant setLimpaMesaGeral(TrdmFuncoesGeral& module, int kind, const std::string& NRVENDAREST,
                          const std::string& NRCOMANDA, const std::string& NRMESA,
                          const std::string& order_type, const std::string& CDFILIAL,
                          const std::string& CDLOJA, const std::string& surcharge_argument,
                          const std::string& CDCAIXA, const std::string& NRSEQVENDA,
                          const std::string& kept_items, bool seat_closing);

// Removes a paid order's tabs, items, seat check-ins and restaurant sale by order type: "POS"
// (NRVENDAREST is the sale's auxiliary number), "CMD" (with the tabs grouped under it) and "RES"
// (NRCOMANDA is the list "_" + each tab number in 10 characters + "_", unless the table is joined
// with others that hold open reservation tabs; the junction is dissolved). Any other type clears
// nothing. `own_transaction` "S" makes the clearing one transaction of its own; any other value
// leaves the transaction to the caller.
Variant setLimpaMesaComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                            const std::string& NRCOMANDA, const std::string& CDLOJA,
                            const std::string& NRVENDAREST, const std::string& NRMESA,
                            const std::string& order_type, const std::string& own_transaction);

// Sets the status of a table and of every table joined with it. "S" stamps the table's closing
// time; any other status clears it.
Variant setStatusMesa(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                      const std::string& CDLOJA, const std::string& NRMESA,
                      const std::string& status);

// Clears the seats (or, for products with a nature, only the items of the row's tab) paid in the
// closing's cdsItensVenda, lowers the table's head count and marks the recorded sale as one
// person's. A row without a seat (or, item by item, without its tab) clears nothing; its paid
// item stays on the tab and the host and the sale log are told (tables::report).
Variant setLimpaPosicaoMesa(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                            const std::string& CDCAIXA, const std::string& NRVENDAREST,
                            const std::string& NRSEQVENDA, bool seat_closing);

// Takes the surcharge of every paid item of cdsItensVenda off the tab the item was on (its
// NRCOMANDA), to the cent. A row without a tab number or with a surcharge that is no number is
// answered as a message before any tab changes; a row whose tab is not there is reported to the
// host and the sale log. The three texts are part of the operation's signature and are not read.
Variant setAcrescimoComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                            const std::string& NRVENDAREST, const std::string& unused);

// Deletes the paid (cdsItensVenda) and cancelled (cdsItensCanc) items from their tabs, each by
// its item number (NRPRODCOMVEN, optional on cancelled rows). Rows without one take the items of
// their product left on the tab once the named ones are gone, only when there are no more of them
// than such rows; otherwise none goes and the host and the sale log are told the tab and product.
// A row without a tab number matches no item: it is skipped with a line in the sale log.
Variant setLimpaProdNatMesa(TrdmFuncoesGeral& module);

// Deletes every item of a tab that `kept_items` does not list, then the items they had been moved
// from on open tabs, and every such origin tab left empty (with its restaurant sale, when no tab
// of that sale is left). The list holds whole item numbers of the tab, written one after the
// other at the width of the tab's numbers or with separators (see kept_item_list.h); a list that
// cannot be read, or names a number that is no item of the tab, is answered as a message and
// nothing is deleted.
Variant setApagaItensComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                             const std::string& NRVENDAREST, const std::string& NRCOMANDA,
                             const std::string& kept_items);

// Marks a tab as sold ("X").
Variant setVendaComanda(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                        const std::string& NRCOMANDA, const std::string& NRVENDAREST);

}  // namespace zel
