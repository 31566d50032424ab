// The one entry a closing uses to release a table or tab: the dispatch by kind and order type.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/messages.h"
#include "core/text.h"
#include "tables/table_service.h"
#include "tables_fixture.h"

namespace zel::tables_test {
namespace {

const std::string kSale = "0000000100";
const std::string kTab = "0000000001";

class TableClearing : public TablesTest {
 protected:
  // Table 05, occupied by two people at seats 1 and 2 of one reservation tab; the sale recorded
  // for the visit; the paid item is the one at seat 1.
  void SetUp() override {
    TablesTest::SetUp();
    floor()
        .table("05")
        .visit({.sale = kSale, .table = "05", .people = 2, .qr_code_number = "QR77"})
        .tab({.sale = kSale, .tab = kTab, .label = "RES05", .surcharge = 5.0})
        .item({.sale = kSale,
               .tab = kTab,
               .item = "001",
               .product = "P1",
               .seat = "1",
               .companions = 1})
        .item({.sale = kSale, .tab = kTab, .item = "002", .product = "P2", .seat = "2"})
        .check_in(kSale, kTab)
        .recorded_sale("001", "0000000010", kSale, "2");
    paid({{.sale = kSale,
           .tab = kTab,
           .item = "001",
           .product = "P1",
           .seat = "1",
           .surcharge = 1.5}});
  }

  Variant clear(int kind, const std::string& sale, const std::string& tab, const std::string& table,
                const std::string& order_type, const std::string& kept_items = "",
                bool seat_closing = false) {
    return setLimpaMesaGeral(module(), kind, sale, tab, table, order_type, kBranch, kStore, "",
                             "001", "0000000010", kept_items, seat_closing);
  }
};

TEST_P(TableClearing, AnOrdinaryClosingFreesTheTableThenClearsTheOrderByItsType) {
  struct Case {
    std::string order_type;
    std::string sale;  // the auxiliary number for a QR-code order
    std::string tab;   // the tab list for a table order
    std::string table_status;
    long tabs_left;
  };
  const Case cases[] = {
      {"RES", kSale, "_" + kTab + "_", "D", 0},
      {"POS", "QR77", kTab, "D", 0},
      {"CMD", kSale, kTab, "O", 0},  // a tab never frees the table it sat at
      {"BAL", kSale, kTab, "D", 1},  // other types free the table and remove nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order_type);
    if (&c != &cases[0]) restart();
    EXPECT_EQ(clear(0, c.sale, c.tab, "05", c.order_type), Variant(""));
    EXPECT_EQ(floor().table_status("05"), c.table_status);
    EXPECT_EQ(floor().count("COMANDAVEN"), c.tabs_left);
    EXPECT_EQ(floor().count("ITCOMANDAVEN"), 2 * c.tabs_left);
    EXPECT_EQ(floor().count("VENDAREST"), c.tabs_left);
  }
}

// A table that could not be freed stays occupied: the failure is the answer (a closing then
// does not commit), the host and the sale log hear of it, and the order is still cleared.
TEST_P(TableClearing, AFailedTableStatusIsKeptAndReported) {
  struct Case {
    int kind;
    std::string tab;
    std::vector<std::string> items_left;
  };
  const Case cases[] = {{0, "_" + kTab + "_", {}}, {1, kTab, {"002"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    if (&c != &cases[0]) restart();
    break_table("MESA");
    CollectingMessageSink host;
    const std::string result = clear(c.kind, kSale, c.tab, "05", "RES").as_string();
    EXPECT_NE(LowerCase(result).find("mesa"), std::string::npos) << result;
    ASSERT_EQ(host.messages().size(), 1u);
    const HostMessage& message = host.messages()[0];
    EXPECT_EQ(message.text, "setStatusMesa ->" + result);
    EXPECT_EQ(message.kind, 3);
    const std::vector<std::string> log = sale_log();
    EXPECT_NE(std::find(log.begin(), log.end(), message.text), log.end()) << message.text;
    EXPECT_EQ(floor().items_on(kSale, kTab), c.items_left);
  }
}

TEST_P(TableClearing, ADeliveryTabIsPassedOnOnlyWithBothNumbers) {
  struct Case {
    int kind;
    std::string tab;
    std::string status;
  };
  const Case cases[] = {{0, kTab, "P"}, {0, "", "A"}, {1, kTab, "P"}, {1, "", "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " tab '" + c.tab + "'");
    if (&c != &cases[0]) restart();
    clear(c.kind, kSale, c.tab, "", "DLV");
    EXPECT_EQ(floor().value("COMANDAVEN", "IDSTCOMANDA", {{"NRCOMANDA", kTab}}), Variant(c.status));
    EXPECT_EQ(floor().count("ITCOMANDAVEN"), 2);  // nothing else of the order is touched
  }
}

TEST_P(TableClearing, ASeatClosingLeavesTheTableOccupiedAndStillClearsTheSeat) {
  struct Case {
    bool seat_closing;
    std::string table_status;
  };
  const Case cases[] = {{false, "D"}, {true, "O"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seat_closing ? "seat closing" : "table closing");
    if (&c != &cases[0]) restart();
    clear(1, kSale, kTab, "05", "RES", "", c.seat_closing);
    EXPECT_EQ(floor().table_status("05"), c.table_status);
    EXPECT_EQ(floor().items_on(kSale, kTab), std::vector<std::string>{"002"});
    EXPECT_EQ(floor().count("ITCOMANDAEST"), 0);
    EXPECT_EQ(floor().value("VENDAREST", "NRPESMESAVEN", {}).as_integer(), 1);
    EXPECT_EQ(floor().value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), 3.5);
  }
}

TEST_P(TableClearing, PaidProductsLeaveOnlyWhenTheOrderNamesASaleOrATab) {
  struct Case {
    std::string sale;
    std::string tab;
    std::vector<std::string> items_left;
  };
  const Case cases[] = {{"", "", {"001", "002"}}, {kSale, "", {"002"}}, {"", kTab, {"002"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sale '" + c.sale + "' tab '" + c.tab + "'");
    if (&c != &cases[0]) restart();
    cancelled({});
    EXPECT_EQ(clear(2, c.sale, c.tab, "05", "RES").as_string(), "");
    EXPECT_EQ(floor().items_on(kSale, kTab), c.items_left);
    EXPECT_EQ(floor().table_status("05"), "O");
  }
}

TEST_P(TableClearing, ATabOrderKeepingItemsLosesOnlyThePaidOnes) {
  EXPECT_EQ(clear(0, kSale, kTab, "05", "CMD", "002"), Variant());
  EXPECT_EQ(floor().items_on(kSale, kTab), std::vector<std::string>{"002"});
  EXPECT_EQ(floor().count("COMANDAVEN"), 1);
  EXPECT_EQ(floor().value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), 3.5);
  EXPECT_EQ(floor().table_status("05"), "O");
}

TEST_P(TableClearing, AFailureReachingTheEntryGoesToTheHostAndTheCallReturns) {
  break_table("COMANDAVEN");
  CollectingMessageSink host;
  EXPECT_EQ(clear(0, kSale, kTab, "", "DLV"), Variant());
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text.rfind("setLimpaMesaGeral ->", 0), 0u)
      << host.messages()[0].text;
  EXPECT_GT(host.messages()[0].text.size(), std::string("setLimpaMesaGeral ->").size());
  EXPECT_TRUE(host.messages()[0].modal_dialog);
}

// The clearings whose result the entry does not answer: their failure must not undo the sale a
// closing recorded, so it reaches the user through the host and the sale log, and the failed
// clearing is undone as a whole inside the closing's transaction.
TEST_P(TableClearing, AFailedClearingThatIsNotAnsweredIsReportedAndUndoneAsAWhole) {
  struct Case {
    const char* operation;
    int kind;
    std::string order_type;
    std::string tab;
    std::string kept;
    std::vector<PaidItem> paid;
    std::string broken_table;
    std::string cause;  // part of the message, in lower case
    std::vector<std::string> items_left;
    double surcharge_left;
  };
  const PaidItem seat_1 = {.sale = kSale, .tab = kTab, .item = "001", .product = "P1",
                           .seat = "1", .surcharge = 1.5};
  const Case cases[] = {
      // The tab list's items and tab are deleted before the check-ins fail: all come back.
      {"setLimpaMesaComanda", 3, "RES", "_" + kTab + "_", "", {seat_1}, "CHECKINMESPOS",
       "checkinmespos", {"001", "002"}, 5.0},
      // The surcharge cannot go (the row names no tab); the seat is still cleared.
      {"setAcrescimoComanda", 1, "RES", kTab, "",
       {{.sale = kSale, .tab = "", .item = "001", .product = "P1", .seat = "1", .surcharge = 1.5}},
       "", "nrcomanda", {"002"}, 5.0},
      // The kept list cannot be read: no item goes; the paid surcharge does.
      {"setApagaItensComanda", 0, "CMD", kTab, "00201", {seat_1}, "", "'00201'", {"001", "002"},
       3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    if (&c != &cases[0]) restart();
    paid(c.paid);
    if (!c.broken_table.empty()) break_table(c.broken_table);
    CollectingMessageSink host;
    module().StartTrans();
    setVendaComanda(module(), kBranch, kTab, kSale);  // the closing's own work
    const Variant result = clear(c.kind, kSale, c.tab, "05", c.order_type, c.kept);
    EXPECT_TRUE(result.as_string().empty()) << result.as_string();
    ASSERT_TRUE(module().InTransaction());
    module().CommitTrans();

    ASSERT_EQ(host.messages().size(), 1u);
    const HostMessage& message = host.messages()[0];
    const std::string prefix = std::string(c.operation) + " ->";
    EXPECT_EQ(message.text.rfind(prefix, 0), 0u) << message.text;
    EXPECT_NE(LowerCase(message.text).find(c.cause), std::string::npos) << message.text;
    EXPECT_EQ(message.kind, 3);
    EXPECT_FALSE(message.modal_dialog);
    const std::vector<std::string> log = sale_log();
    EXPECT_NE(std::find(log.begin(), log.end(), message.text), log.end()) << message.text;

    EXPECT_EQ(committed().items_on(kSale, kTab), c.items_left);
    EXPECT_EQ(committed().value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), c.surcharge_left);
    EXPECT_EQ(committed().value("COMANDAVEN", "IDSTCOMANDA", {}), Variant("X"));
  }
}

TEST_P(TableClearing, AClearingThatSucceedsReportsNothing) {
  CollectingMessageSink host;
  module().StartTrans();
  EXPECT_EQ(clear(3, kSale, "_" + kTab + "_", "05", "RES"), Variant());
  module().CommitTrans();
  EXPECT_EQ(committed().count("COMANDAVEN"), 0);
  EXPECT_TRUE(host.messages().empty());
}

TEST_P(TableClearing, UnknownKindsAndOrderTypesChangeNothingButTheirTable) {
  const int kinds[] = {0, 4, -1};
  for (const int& kind : kinds) {
    SCOPED_TRACE(kind);
    if (&kind != &kinds[0]) restart();
    EXPECT_EQ(clear(kind, kSale, kTab, "", "XYZ"), Variant(""));
    EXPECT_EQ(floor().count("ITCOMANDAVEN"), 2);
    EXPECT_EQ(floor().count("COMANDAVEN"), 1);
  }
}

ZEL_ENGINE_TEST_SUITE(TableClearing);

}  // namespace
}  // namespace zel::tables_test
