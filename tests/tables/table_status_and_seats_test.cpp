// Table status across junctions, the closing-time stamp, and clearing the paid seats.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/messages.h"
#include "tables/table_service.h"
#include "tables_fixture.h"

namespace zel::tables_test {
namespace {

const std::string kSale = "0000000100";
const std::string kTab = "0000000001";
const DateTime kOpenedStamp = DateTime::encode(2026, 12, 1, 21, 30);

class TableStatus : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    floor()
        .table("05")
        .table("06")
        .table("07")
        .junction("J1", {"05", "06"})
        .visit({.sale = kSale, .table = "05"})
        .visit({.sale = "0000000700", .table = "07"});
  }
  Variant closing_stamp(const std::string& table) {
    return floor().value("VENDAREST", "DTHRMESAFECH", {{"NRMESA", table}});
  }
};

TEST_P(TableStatus, AJoinedTableSharesItsStatusWithTheWholeJunction) {
  EXPECT_EQ(setStatusMesa(module(), kBranch, kStore, "06", "S"), Variant(""));
  EXPECT_EQ(floor().table_status("05"), "S");
  EXPECT_EQ(floor().table_status("06"), "S");
  EXPECT_EQ(floor().table_status("07"), "O");

  EXPECT_EQ(setStatusMesa(module(), kBranch, kStore, "07", "D"), Variant(""));
  EXPECT_EQ(floor().table_status("07"), "D");
  EXPECT_EQ(floor().table_status("05"), "S");
}

TEST_P(TableStatus, ATableInTwoJunctionsSharesItsStatusWithBoth) {
  floor().table("08").junction("J2", {"06", "08"});
  EXPECT_EQ(setStatusMesa(module(), kBranch, kStore, "06", "S"), Variant(""));
  for (const char* table : {"05", "06", "08"}) EXPECT_EQ(floor().table_status(table), "S") << table;
  EXPECT_EQ(floor().table_status("07"), "O");
}

TEST_P(TableStatus, OnlyTheClosedStatusStampsTheClosingTime) {
  setStatusMesa(module(), kBranch, kStore, "05", "S");
  const Variant stamp = closing_stamp("05");
  ASSERT_EQ(stamp.type(), Variant::Type::DateTime) << stamp.describe();
  EXPECT_NE(stamp.as_date_time(), kOpenedStamp);
  EXPECT_EQ(closing_stamp("07").as_date_time(), kOpenedStamp);

  for (const char* status : {"D", "O", "X"}) {
    SCOPED_TRACE(status);
    setStatusMesa(module(), kBranch, kStore, "07", status);
    EXPECT_TRUE(closing_stamp("07").is_null());
  }
}

TEST_P(TableStatus, AFailureIsAnsweredAsTheDatabaseMessage) {
  break_table("VENDAREST");
  const Variant result = setStatusMesa(module(), kBranch, kStore, "05", "S");
  EXPECT_FALSE(result.as_string().empty());
  EXPECT_EQ(floor().table_status("05"), "S");  // no transaction of its own: the status stays
}

class SeatClearing : public TablesTest {
 protected:
  // Table 05 with `people` at it, items at seats 1 (two, each with a companion row) and 2, and
  // the sale recorded for the visit.
  void at_table(int people) {
    floor()
        .visit({.sale = kSale, .table = "05", .people = people})
        .tab({.sale = kSale, .tab = kTab, .label = "RES05"})
        .item({.sale = kSale,
               .tab = kTab,
               .item = "001",
               .product = "P1",
               .seat = "1",
               .companions = 1})
        .item({.sale = kSale,
               .tab = kTab,
               .item = "002",
               .product = "P2",
               .seat = "1",
               .companions = 1})
        .item({.sale = kSale,
               .tab = kTab,
               .item = "003",
               .product = "P3",
               .seat = "2",
               .companions = 1})
        .recorded_sale("001", "0000000010", kSale, "3");
  }
  Variant clear_seats(bool seat_closing) {
    return setLimpaPosicaoMesa(module(), kBranch, "001", kSale, "0000000010", seat_closing);
  }
  int64_t people_at_table() {
    return floor().value("VENDAREST", "NRPESMESAVEN", {{"NRVENDAREST", kSale}}).as_integer();
  }
  long companions() { return floor().count("ITCOMANDAEST"); }
  // What the host was told, each message also in the sale log.
  void expect_reports(const CollectingMessageSink& host, const std::vector<std::string>& items) {
    ASSERT_EQ(host.messages().size(), items.size());
    const std::vector<std::string> log = sale_log();
    for (size_t i = 0; i < items.size(); ++i) {
      const HostMessage& message = host.messages()[i];
      EXPECT_EQ(message.text.rfind("setLimpaPosicaoMesa ->", 0), 0u) << message.text;
      EXPECT_NE(message.text.find(items[i]), std::string::npos) << message.text;
      EXPECT_EQ(message.kind, 3);
      EXPECT_NE(std::find(log.begin(), log.end(), message.text), log.end()) << message.text;
    }
  }
};

TEST_P(SeatClearing, TheHeadCountDropsByOneButATableClosedWholeKeepsItsLastPerson) {
  struct Case {
    int people;
    bool seat_closing;
    int64_t people_after;
  };
  const Case cases[] = {{1, false, 1}, {2, false, 1}, {3, false, 2}, {1, true, 0}, {3, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.people) + (c.seat_closing ? " seat closing" : " whole table"));
    if (&c != &cases[0]) restart();
    at_table(c.people);
    paid({{.sale = kSale, .tab = kTab, .item = "003", .product = "P3", .seat = "2"}});
    EXPECT_TRUE(clear_seats(c.seat_closing).is_unassigned());
    EXPECT_EQ(people_at_table(), c.people_after);
    EXPECT_EQ(floor().value("VENDA", "NRPESMESAVENDA", {{"NRSEQVENDA", "0000000010"}}),
              Variant("1"));
  }
}

TEST_P(SeatClearing, TheFirstPaidItemChoosesWholeSeatsOrSingleItems) {
  struct Case {
    std::string first_nature;
    bool seat_closing;
    std::vector<std::string> items_left;
    long companions_left;
  };
  const Case cases[] = {
      {"", false, {"003"}, 1},           // whole seat 1, companions first
      {"N1", false, {"002", "003"}, 3},  // only the paid item; companions are not touched
      {"N1", true, {"003"}, 1},          // a seat closing always clears whole seats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("nature '" + c.first_nature + "'" + (c.seat_closing ? " seat closing" : ""));
    if (&c != &cases[0]) restart();
    at_table(2);
    // The second row's nature does not matter: the path is chosen once, from the first.
    paid({{.sale = kSale,
           .tab = kTab,
           .item = "001",
           .product = "P1",
           .seat = "1",
           .nature = c.first_nature},
          {.sale = kSale, .tab = kTab, .item = "001", .product = "P1", .seat = "1"}});
    EXPECT_TRUE(clear_seats(c.seat_closing).is_unassigned());
    EXPECT_EQ(floor().items_on(kSale, kTab), c.items_left);
    EXPECT_EQ(companions(), c.companions_left);
  }
}

// Some front ends store and send a missing seat as an empty text. A row without a seat names no
// seat: the items without one, paid or not, stay, and the cashier hears which paid item stayed.
TEST_P(SeatClearing, ARowWithoutASeatClearsNothing) {
  struct Case {
    const char* name;
    std::vector<PaidItem> paid;
    std::vector<std::string> items_left;
  };
  const Case cases[] = {
      {"alone", {{.sale = kSale, .tab = kTab, .item = "004", .seat = ""}},
       {"001", "002", "003", "004", "005"}},
      {"after a seat",
       {{.sale = kSale, .tab = kTab, .item = "003", .seat = "2"},
        {.sale = kSale, .tab = kTab, .item = "004", .seat = ""}},
       {"001", "002", "004", "005"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases[0]) restart();
    at_table(3);
    floor()
        .item({.sale = kSale, .tab = kTab, .item = "004", .seat = "", .companions = 1})
        .item({.sale = kSale, .tab = kTab, .item = "005", .seat = ""});
    paid(c.paid);
    CollectingMessageSink host;
    EXPECT_TRUE(clear_seats(false).is_unassigned());
    EXPECT_EQ(floor().items_on(kSale, kTab), c.items_left);
    EXPECT_EQ(floor().count("ITCOMANDAEST", {{"NRPRODCOMVEN", "004"}}), 1);
    EXPECT_EQ(people_at_table(), 2);
    expect_reports(host, {"004"});
  }
}

// Item numbers count within a tab: a paid item is cleared from its own tab, not from another tab
// of the table that has an item of the same number at the same seat.
TEST_P(SeatClearing, APaidItemLeavesItsOwnTabOnly) {
  at_table(2);
  floor()
      .tab({.sale = kSale, .tab = "0000000002", .label = "RES05B"})
      .item({.sale = kSale, .tab = "0000000002", .item = "001", .product = "P9", .seat = "1"});
  paid({{.sale = kSale, .tab = kTab, .item = "001", .product = "P1", .seat = "1", .nature = "N1"}});
  EXPECT_TRUE(clear_seats(false).is_unassigned());
  EXPECT_EQ(floor().items_on(kSale, kTab), (std::vector<std::string>{"002", "003"}));
  EXPECT_EQ(floor().items_on(kSale, "0000000002"), std::vector<std::string>{"001"});
}

// A paid item without its tab cannot say which tab's item of that number it was: it is left
// where it is on every tab, and reported.
TEST_P(SeatClearing, APaidItemWithoutItsTabLeavesEveryTabAsItWas) {
  at_table(2);
  floor()
      .tab({.sale = kSale, .tab = "0000000002", .label = "RES05B"})
      .item({.sale = kSale, .tab = "0000000002", .item = "001", .product = "P9", .seat = "1"});
  paid({{.sale = kSale, .tab = "", .item = "001", .product = "P1", .seat = "1", .nature = "N1"},
        {.sale = kSale, .tab = kTab, .item = "003", .product = "P3", .seat = "2"}});
  CollectingMessageSink host;
  EXPECT_TRUE(clear_seats(false).is_unassigned());
  EXPECT_EQ(floor().items_on(kSale, kTab), (std::vector<std::string>{"001", "002"}));
  EXPECT_EQ(floor().items_on(kSale, "0000000002"), std::vector<std::string>{"001"});
  expect_reports(host, {"001"});
}

TEST_P(SeatClearing, AnEmptyClosingStillCountsThePeople) {
  at_table(3);
  paid({});
  EXPECT_TRUE(clear_seats(false).is_unassigned());
  EXPECT_EQ(floor().count("ITCOMANDAVEN"), 3);
  EXPECT_EQ(people_at_table(), 2);
}

TEST_P(SeatClearing, AClosingWithoutTheItemsOrAColumnIsAnsweredAndChangesNothing) {
  at_table(3);
  EXPECT_FALSE(clear_seats(false).as_string().empty());  // no cdsItensVenda at all

  auto items =
      ClientDataSet::from_rows({"CDFILIAL", "NRVENDAREST", "NRLUGARMESA"}, {{kBranch, kSale, "1"}});
  module().datasets.slots[0] = items;
  const Variant result = clear_seats(false);
  EXPECT_NE(result.as_string().find("CDNATPRODUTO"), std::string::npos) << result.as_string();
  EXPECT_FALSE(module().InTransaction());
  EXPECT_EQ(committed().count("ITCOMANDAVEN"), 3);
  EXPECT_EQ(people_at_table(), 3);
}

ZEL_ENGINE_TEST_SUITE(TableStatus);
ZEL_ENGINE_TEST_SUITE(SeatClearing);

}  // namespace
}  // namespace zel::tables_test
