// Clearing the tabs of a paid order: QR-code orders, tab orders with grouped tabs, table orders
// with their tab list or their joined tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "tables/table_service.h"
#include "tables_fixture.h"

namespace zel::tables_test {
namespace {

using Lines = std::vector<std::string>;

// Runs setLimpaMesaComanda against floors built through the inherited floor(), and checks the rows
// left behind and the sale log. Cases after the first in a loop call restart() before building
// their floor again.
class TabClearing : public TablesTest {
 protected:
  // Forwards the arguments in the order setLimpaMesaComanda takes them: branch, tab, store, sale,
  // table, order type and own-transaction flag. For "RES" orders the tab argument carries the tab
  // list instead. By default there is no table and "N", so the clearing does not own a
  // transaction. Success returns empty text.
  Variant clear(const std::string& order_type, const std::string& sale, const std::string& tab,
                const std::string& table = "", const std::string& own_transaction = "N") {
    return setLimpaMesaComanda(module(), kBranch, tab, kStore, sale, table, order_type,
                               own_transaction);
  }

  // A visit with one tab.
  void tab_with_an_item(const std::string& sale, const std::string& tab, const std::string& label,
                        const std::string& table = "", const std::string& primary_label = "") {
    // The visit is written before its tab, so the tab's sale exists. primary_label passes through
    // to group the tab.
    floor().visit({.sale = sale, .table = table});
    add_tab(sale, tab, label, primary_label);
  }

  // A tab of a visit, holding one item with a companion row, and its seat check-in.
  void add_tab(const std::string& sale, const std::string& tab, const std::string& label,
               const std::string& primary_label = "") {
    // Each tab gets item "001" of product P1 with one companion row, and a seat check-in. A
    // cleared tab must therefore leave nothing in COMANDAVEN, ITCOMANDAVEN, ITCOMANDAEST or
    // CHECKINMESPOS.
    floor()
        .tab({.sale = sale, .tab = tab, .label = label, .primary_label = primary_label})
        .item({.sale = sale, .tab = tab, .item = "001", .product = "P1", .companions = 1})
        .check_in(sale, tab);
  }
};

// The sale argument is the auxiliary number "QR77", not NRVENDAREST. Sale 0000000200 with QR78
// must survive, along with its tab.
TEST_P(TabClearing, AQrCodeOrderIsFoundByItsAuxiliaryNumber) {
  floor()
      .visit({.sale = "0000000100", .qr_code_number = "QR77"})
      .tab({.sale = "0000000100", .tab = "0000000001", .label = "QR"})
      .item({.sale = "0000000100", .tab = "0000000001", .item = "001"})
      .visit({.sale = "0000000200", .qr_code_number = "QR78"})
      .tab({.sale = "0000000200", .tab = "0000000002", .label = "QR"});
  EXPECT_EQ(clear("POS", "QR77", "0000000001"), Variant(""));
  EXPECT_EQ(floor().count("ITCOMANDAVEN"), 0);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRVENDAREST", "0000000100"}}), 0);
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", "0000000100"}}), 0);
  EXPECT_EQ(floor().count("VENDAREST"), 1);  // the other QR-code order stays
  EXPECT_EQ(sale_log(),
            (Lines{"Inicio da setLimpaMesaComanda", "adqLimpaComanda - ExecSQL - QRCODE",
                   "adqLimpaComanda - ExecSQL - QRCODE", "acmDeletaVendaRest - Execute - QRCODE",
                   "Fim da setLimpaMesaComanda"}));
}

// Both visits numbered QR77 go, with their tabs and items. Sale 0000000300 under QR78 keeps
// exactly one row in each table.
TEST_P(TabClearing, QrCodeOrdersSharingAnAuxiliaryNumberLeaveNoTabBehind) {
  for (const char* sale : {"0000000100", "0000000200"}) {
    floor()
        .visit({.sale = sale, .qr_code_number = "QR77"})
        .tab({.sale = sale, .tab = "0000000001", .label = "QR"})
        .item({.sale = sale, .tab = "0000000001", .item = "001"});
  }
  floor()
      .visit({.sale = "0000000300", .qr_code_number = "QR78"})
      .tab({.sale = "0000000300", .tab = "0000000001", .label = "QR"})
      .item({.sale = "0000000300", .tab = "0000000001", .item = "001"});
  EXPECT_EQ(clear("POS", "QR77", "0000000001"), Variant(""));
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDARESTAUX", "QR77"}}), 0);
  for (const char* table : {"VENDAREST", "COMANDAVEN", "ITCOMANDAVEN"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(floor().count(table), 1);
    EXPECT_EQ(floor().count(table, {{"NRVENDAREST", "0000000300"}}), 1);
  }
}

// Without grouped tabs the log has no "Trata comandas agrupadas" step. Sale 0000000200 keeps its
// one row in each table.
TEST_P(TabClearing, ATabOrderWithoutGroupedTabsClearsOnlyItself) {
  tab_with_an_item("0000000100", "0000000001", "C1");
  tab_with_an_item("0000000200", "0000000002", "C2");
  EXPECT_EQ(clear("CMD", "0000000100", "0000000001"), Variant(""));
  EXPECT_EQ(floor().count("COMANDAVEN"), 1);
  EXPECT_EQ(floor().count("ITCOMANDAVEN"), 1);
  EXPECT_EQ(floor().count("ITCOMANDAEST"), 1);
  EXPECT_EQ(floor().count("VENDAREST"), 1);
  EXPECT_EQ(sale_log(),
            (Lines{"Inicio da setLimpaMesaComanda", "adqLimpaItComandaEstCMD Comandas - ExecSQL",
                   "adqLimpaItComanda Comandas - ExecSQL", "adqLimpaComanda Comandas - ExecSQL",
                   "acmDeletaVendaRest2309 - Execute", "Fim da setLimpaMesaComanda"}));
}

// C2 is grouped under C1 through its primary label, and the log shows it cleared before C1's own
// steps. C3 is grouped under nothing and keeps its tab, item and visit.
TEST_P(TabClearing, ATabOrderClearsTheTabsGroupedUnderItFirst) {
  tab_with_an_item("0000000100", "0000000001", "C1");
  tab_with_an_item("0000000200", "0000000002", "C2", "", /*primary_label=*/"C1");
  tab_with_an_item("0000000300", "0000000003", "C3");
  EXPECT_EQ(clear("CMD", "0000000100", "0000000001"), Variant(""));
  EXPECT_EQ(floor().count("COMANDAVEN"), 1);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000003"}}), 1);
  EXPECT_EQ(floor().count("ITCOMANDAVEN"), 1);
  EXPECT_EQ(floor().count("VENDAREST"), 1);
  EXPECT_EQ(sale_log(),
            (Lines{"Inicio da setLimpaMesaComanda", "Trata comandas agrupadas",
                   "Comandas agrupadas - adqLimpaItComandaEstCMD - ExecSQL",
                   "Comandas agrupadas - adqLimpaItComanda - ExecSQL",
                   "Comandas agrupadas - adqLimpaComanda - ExecSQL",
                   "Comandas agrupadas - acmDeletaVendaRest - Execute",
                   "adqLimpaItComandaEstCMD Comandas - ExecSQL",
                   "adqLimpaItComanda Comandas - ExecSQL", "adqLimpaComanda Comandas - ExecSQL",
                   "acmDeletaVendaRest2309 - Execute", "Fim da setLimpaMesaComanda"}));
}

// Tab number 0000000001 exists in sales 0000000050 and 0000000100. Only C2, grouped under the
// label of the sale being cleared, goes; D1 and D6 under it keep their tab, item and visit.
TEST_P(TabClearing, ATabOrderClearsOnlyTheTabsGroupedUnderItsOwnSalesTab) {
  // An older sale still holds a tab of the same number, with a tab grouped under its label.
  tab_with_an_item("0000000050", "0000000001", "D1");
  tab_with_an_item("0000000060", "0000000006", "D6", "", /*primary_label=*/"D1");
  tab_with_an_item("0000000100", "0000000001", "C1");
  tab_with_an_item("0000000200", "0000000002", "C2", "", /*primary_label=*/"C1");
  EXPECT_EQ(clear("CMD", "0000000100", "0000000001"), Variant(""));
  for (const char* sale : {"0000000100", "0000000200"}) {
    SCOPED_TRACE(sale);
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRVENDAREST", sale}}), 0);
    EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", sale}}), 0);
  }
  for (const char* sale : {"0000000050", "0000000060"}) {
    SCOPED_TRACE(sale);
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRVENDAREST", sale}}), 1);
    EXPECT_EQ(floor().count("ITCOMANDAVEN", {{"NRVENDAREST", sale}}), 1);
    EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", sale}}), 1);
  }
}

// Tab cards are reused: tabs of earlier visits grouped under the same label were sold ("X") or
// passed on ("P"), and their rows are the record of those sales.
TEST_P(TabClearing, ATabOrderLeavesFinishedTabsUnderItsLabelAlone) {
  tab_with_an_item("0000000100", "0000000001", "C1");
  tab_with_an_item("0000000200", "0000000002", "C2", "", /*primary_label=*/"C1");
  // The tabs grouped under C1 with status "X" and "P" have no check-in. They must keep their item,
  // companion row, tab and visit, while the open C2 goes with its visit.
  for (const auto& [sale, status] : {std::pair<std::string, std::string>{"0000000300", "X"},
                                     {"0000000400", "P"}}) {
    floor()
        .visit({.sale = sale})
        .tab({.sale = sale, .tab = "0000000003", .label = "C3", .primary_label = "C1",
              .status = status})
        .item({.sale = sale, .tab = "0000000003", .item = "001", .product = "P1",
               .companions = 1});
  }
  EXPECT_EQ(clear("CMD", "0000000100", "0000000001"), Variant(""));
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", "0000000200"}}), 0);
  for (const char* sale : {"0000000300", "0000000400"}) {
    SCOPED_TRACE(sale);
    EXPECT_EQ(floor().items_on(sale, "0000000003"), std::vector<std::string>{"001"});
    EXPECT_EQ(floor().count("ITCOMANDAEST", {{"NRVENDAREST", sale}}), 1);
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRVENDAREST", sale}}), 1);
    EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", sale}}), 1);
  }
}

// Trace of the cases. "_0000000001_0000000002_" clears tabs 1 and 2 and leaves 3, while "_" and ""
// clear none. "_0000000002" still reads tab 2 without the closing underscore. In every case
// junction J1 and both of its member rows are gone.
TEST_P(TabClearing, ATableOrderClearsTheListedTabsAndDissolvesTheJunction) {
  struct Case {
    std::string list;
    Lines tabs_left;
  };
  const Case cases[] = {
      {"_0000000001_0000000002_", {"0000000003"}},
      {"_", {"0000000001", "0000000002", "0000000003"}},
      {"_0000000002", {"0000000001", "0000000003"}},  // no closing underscore: still ends
      {"", {"0000000001", "0000000002", "0000000003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("list '" + c.list + "'");
    // Each case after the first starts from an emptied floor, so rows left by the previous case do
    // not add to the counts.
    if (&c != &cases[0]) restart();
    // All three tabs are on sale 0000000100 at table 05, labelled "MESA 05". That is no
    // reservation label, so only the list decides which tabs go.
    floor().table("05").table("06").junction("J1", {"05", "06"});
    tab_with_an_item("0000000100", "0000000001", "MESA 05", "05");
    add_tab("0000000100", "0000000002", "MESA 05");
    add_tab("0000000100", "0000000003", "MESA 05");

    // The table argument is "05", and the tab argument carries the list.
    EXPECT_EQ(clear("RES", "0000000100", c.list, "05"), Variant(""));
    Lines left;
    for (const char* tab : {"0000000001", "0000000002", "0000000003"}) {
      // A tab counts as left when its COMANDAVEN row stays. Its item and its check-in must follow
      // the tab either way.
      if (floor().count("COMANDAVEN", {{"NRCOMANDA", tab}}) == 1) left.push_back(tab);
      EXPECT_EQ(floor().count("ITCOMANDAVEN", {{"NRCOMANDA", tab}}),
                floor().count("COMANDAVEN", {{"NRCOMANDA", tab}}));
      EXPECT_EQ(floor().count("CHECKINMESPOS", {{"NRCOMANDA", tab}}),
                floor().count("COMANDAVEN", {{"NRCOMANDA", tab}}));
    }
    EXPECT_EQ(left, c.tabs_left);
    EXPECT_EQ(floor().count("JUNCAOMESA"), 0);
    EXPECT_EQ(floor().count("MESAJUNCAO"), 0);
  }
}

// Table 05 is joined with 06, so the RES05 and PKR06 tabs go even though the list names only tab
// 4. RES07 on the unjoined table 07 stays although it is listed, and so does the BAR tab, which is
// no reservation tab. The two remaining items are BAR's and RES07's, yet the VENDAREST row of sale
// 0000000200 goes. The joined-table deletion is logged once per reservation tab.
TEST_P(TabClearing, JoinedTablesClearTheirOpenReservationTabsAndIgnoreTheList) {
  floor().table("05").table("06").table("07").junction("J1", {"05", "06"});
  tab_with_an_item("0000000100", "0000000001", "RES05", "05");
  tab_with_an_item("0000000200", "0000000002", "PKR06", "06");
  add_tab("0000000200", "0000000003", "BAR");                   // not a reservation tab
  tab_with_an_item("0000000300", "0000000004", "RES07", "07");  // not joined
  EXPECT_EQ(clear("RES", "0000000100", "_0000000004_", "05"), Variant(""));

  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000001"}}), 0);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000002"}}), 0);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000003"}}), 1);
  EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000004"}}), 1);
  EXPECT_EQ(floor().count("ITCOMANDAVEN"), 2);
  EXPECT_EQ(floor().count("CHECKINMESPOS"), 2);
  EXPECT_EQ(floor().count("VENDAREST", {{"NRVENDAREST", "0000000300"}}), 1);
  EXPECT_EQ(floor().count("VENDAREST"), 1);
  EXPECT_EQ(floor().count("MESAJUNCAO"), 0);
  const Lines log = sale_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Mesas agrupadas - adqLimpaComanda - ExecSQL - RES"),
            2);
}

TEST_P(TabClearing, OnlyAnUpperCaseRESOrPKRLabelMakesAReservationTab) {
  struct Case {
    std::string label;
    bool reservation;
  };
  // Only labels starting with upper-case RES or PKR are reservation tabs. Lower case and a
  // free-text name are not.
  const Case cases[] = {
      {"RES05", true}, {"PKR06", true}, {"res06", false}, {"Reserva Ana", false}, {"pkr06", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("label '" + c.label + "'");
    // Each case after the first starts from an emptied floor, so tabs of the previous case do not
    // count.
    if (&c != &cases[0]) restart();
    floor().table("05").table("06").junction("J1", {"05", "06"});
    tab_with_an_item("0000000100", "0000000001", "MESA 05", "05");
    tab_with_an_item("0000000200", "0000000002", c.label, "06");
    // A reservation tab of the joined table is cleared; otherwise the empty list clears nothing.
    EXPECT_EQ(clear("RES", "0000000100", "_", "05"), Variant(""));
    // With the list "_" nothing is named, so only a reservation tab on joined table 06 can go. Tab
    // 1, "MESA 05", always stays.
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000002"}}), c.reservation ? 0 : 1);
    EXPECT_EQ(floor().count("COMANDAVEN", {{"NRCOMANDA", "0000000001"}}), 1);
  }
}

// Table 07 is outside J1. Its listed tab goes, since COMANDAVEN ends empty, yet J1 keeps its
// junction row and both member rows.
TEST_P(TabClearing, ATableOutsideAnyJunctionLeavesTheJunctionsAlone) {
  floor().table("05").table("06").table("07").junction("J1", {"05", "06"});
  tab_with_an_item("0000000300", "0000000004", "RES07", "07");
  EXPECT_EQ(clear("RES", "0000000300", "_0000000004_", "07"), Variant(""));
  EXPECT_EQ(floor().count("COMANDAVEN"), 0);
  EXPECT_EQ(floor().count("JUNCAOMESA"), 1);
  EXPECT_EQ(floor().count("MESAJUNCAO"), 2);
}

// "DLV" and lower-case "cmd" both give only the start and end log lines, so the order type is
// matched case by case. Each call logs its own pair.
TEST_P(TabClearing, AnotherOrderTypeClearsNothing) {
  tab_with_an_item("0000000100", "0000000001", "C1", "05");
  EXPECT_EQ(clear("DLV", "0000000100", "0000000001", "05"), Variant(""));
  EXPECT_EQ(clear("cmd", "0000000100", "0000000001", "05"), Variant(""));
  EXPECT_EQ(floor().count("ITCOMANDAVEN"), 1);
  EXPECT_EQ(sale_log(), (Lines{"Inicio da setLimpaMesaComanda", "Fim da setLimpaMesaComanda",
                               "Inicio da setLimpaMesaComanda", "Fim da setLimpaMesaComanda"}));
}

TEST_P(TabClearing, AFailureRollsBackOnlyAClearingThatOwnsItsTransaction) {
  struct Case {
    std::string own_transaction;
    long items_left;
  };
  // With "S" the clearing owns its transaction, and the failure undoes the item deletion, so one
  // item stays committed. With "N" the deletion made before the failure stays committed.
  const Case cases[] = {{"S", 1}, {"N", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own_transaction);
    if (&c != &cases[0]) restart();
    tab_with_an_item("0000000100", "0000000001", "MESA 05", "05");
    // Deleting from CHECKINMESPOS fails only after the items and the tab are deleted, so the two
    // cases differ in what is committed.
    break_table("CHECKINMESPOS");  // fails after the items and the tab are deleted

    const Variant result = clear("RES", "0000000100", "_0000000001_", "05", c.own_transaction);
    // Both cases return a non-empty message and leave no transaction open.
    EXPECT_FALSE(result.as_string().empty());
    EXPECT_FALSE(module().InTransaction());
    EXPECT_EQ(committed().count("ITCOMANDAVEN"), c.items_left);
    // The engine's message may run over several lines; the log line carries it as it is.
    const std::string first_line = result.as_string().substr(0, result.as_string().find('\n'));
    const Lines log = sale_log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Except setLimpaMesaComanda: " + first_line),
              log.end());
    // After a failure the end line is never logged.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Fim da setLimpaMesaComanda"), 0);
  }
}

// The deletions travel without waiting for their answers: one the database refuses while it
// runs (a trigger stands in for a lock time-out) is still answered by the clearing inside the
// caller's transaction, undone alone, with the caller left to decide on the rest.
TEST_P(TabClearing, ADeletionRefusedWhileItRunsIsAnsweredBeforeTheClearingReturns) {
  tab_with_an_item("0000000100", "0000000001", "C1");
  // The trigger is created through the module's own connection. The SQLite branch raises an abort,
  // and the other branch uses a plpgsql function for PostgreSQL.
  db::Connection& c = module().adcFuncoesGerais();
  if (engine() == db::Engine::SQLite) {
    c.execute_script(
        "CREATE TRIGGER zel_refuse BEFORE DELETE ON VENDAREST "
        "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
  } else {
    c.execute_script(
        "CREATE FUNCTION zel_refuse() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'row refused'; END $$; "
        "CREATE TRIGGER zel_refuse BEFORE DELETE ON VENDAREST FOR EACH ROW "
        "EXECUTE FUNCTION zel_refuse()");
  }
  // The caller opens the transaction, and clear's default "N" leaves it to the caller.
  module().StartTrans();
  const Variant result = clear("CMD", "0000000100", "0000000001");
  EXPECT_NE(result.as_string().find("row refused"), std::string::npos) << result.as_string();
  // ASSERT stops the test if no transaction is open, so the checks and the rollback below never
  // run without one.
  ASSERT_TRUE(module().InTransaction());
  // Inside the open transaction, the refused VENDAREST row stays while the tab already deleted
  // reads as gone.
  EXPECT_EQ(floor().count("VENDAREST"), 1);
  EXPECT_EQ(floor().count("COMANDAVEN"), 0);
  module().RollbackTrans();
  // Rolling back the caller's transaction brings the deleted tab back in the committed data.
  EXPECT_EQ(committed().count("COMANDAVEN"), 1);
}

ZEL_ENGINE_TEST_SUITE(TabClearing);

}  // namespace
}  // namespace zel::tables_test
