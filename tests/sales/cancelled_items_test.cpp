/*
 * Tests how a recording stores cancelled items and given-up items that the front end puts in extra
 * data set slots. data_set builds those sets from a map of default columns with each row's own
 * columns laid over, and can leave columns out entirely. The fixture installs the sets through
 * extra_sets_ and records a four-item table order. The tests then read the stored rows and the log
 * lines. They check numbering, cents cut or kept, fallbacks for optional columns, and which
 * failures end the recording and which are only logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/variant.h"
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "sales/recording_fixture.h"
#include "sales/sale_recorder.h"

namespace zel::sales {
namespace {

using testing::fixture;
using testing::Order;
using testing::Table;

// Indexes into module_->datasets.slots; slots 0 and 1 hold the order's items and payments (see
// record_for_counter).
constexpr int kCancelledSlot = 2;
constexpr int kGivenUpSlot = 10;

using Columns = std::map<std::string, Variant>;

// A data set of the given rows, each a set of defaults with the test's own columns laid over;
// columns named in `left_out` are not in the set at all.
std::shared_ptr<ClientDataSet> data_set(const Columns& defaults, const std::vector<Columns>& rows,
                                        const std::vector<std::string>& left_out = {}) {
  // The column list is the defaults' keys minus left_out. Because defaults is a std::map, every
  // row has the same columns in key order. A row's own value for a left-out or unknown column is
  // never used.
  std::vector<std::string> columns;
  for (const auto& [column, value] : defaults) {
    if (std::find(left_out.begin(), left_out.end(), column) == left_out.end()) {
      columns.push_back(column);
    }
  }
  std::vector<std::vector<Variant>> values;
  for (const Columns& row : rows) {
    std::vector<Variant> line;
    for (const std::string& column : columns) {
      auto own = row.find(column);
      line.push_back(own != row.end() ? own->second : defaults.at(column));
    }
    values.push_back(std::move(line));
  }
  return ClientDataSet::from_rows(columns, values);
}

// Money columns carry a third decimal so the tests can tell cutting from rounding; NRSEQ "9" is
// the coupon order that comes out as "00009".
const Columns kCancelled = {
    {"DSOBSCANITE", "Desistiu"},
    {"CDGRPOCORCANITE", "G1"},
    {"CDFILIAL", "T01"},
    {"QTPRODCOMVEN", 2.0},
    {"VRPRECCOMVEN", 7.5},
    {"VRUNITVENCLC", 0.25},
    {"CDPRODUTO", "P1"},
    {"VRDESCCOMVEN", 1.239},
    {"VRACRCOMVEN", 0.557},
    {"CDORDALIQIMPRIC", "01"},
    {"VRALIQIMPRIC", 18.009},
    {"NRSEQ", "9"},
    {"CDSUPERVISOR", "SUP"},
    {"IDPRODPRODUZ", "S"},
    {"DTHRPRODCANVEN", DateTime::encode(2026, 5, 1, 19, 45, 30)},
    {"CDOPERCANC", "OP2"},
};

// Also carries a third decimal, which the given-up rows must keep as is.
const Columns kGivenUp = {
    {"QTPRODCOMVEN", 1.0},      {"CDPRODUTO", "P2"},     {"CDSUPERVISOR", "SUP"},
    {"DSOBSCANITE", "Demorou"}, {"VRPRECCOMVEN", 4.999}, {"VRDESCCOMVEN", 0.333},
    {"VRACRCOMVEN", 0.111},
};

// Four sold items, so the item counter stands at four before any cancelled item is numbered.
Order four_items() {
  Order order = Order::table("0001");
  order.item("P1", 1, 10).item("P2", 1, 10).item("P1", 2, 5).item("P3", 1, 3);
  return order;
}

class CancelledItemsTest : public testing::RecordingTest {
 protected:
  // Records like record() does, and answers the item counter the recording left.
  std::string record_for_counter(const Order& order) {
    // Loads the slots as record() does, but keeps the recorder alive so its work().item_sequence
    // can be read; "antes" is overwritten by run() with the sale number.
    module_->datasets.slots[0] = order.items();
    module_->datasets.slots[1] = order.payments();
    for (const auto& [slot, set] : extra_sets_) module_->datasets.slots[slot] = set;
    Variant result("antes");
    SaleRecorder recorder(*module_, order.request(), result);
    recorder.run();
    EXPECT_EQ(result.as_string(), "0000000001");
    return recorder.work().item_sequence;
  }
};

TEST_P(CancelledItemsTest, CancelledItemsFollowTheSoldItemsInTheItemCounter) {
  // The second cancelled item has no coupon order of its own: it takes the item counter's.
  extra_sets_[kCancelledSlot] = data_set(kCancelled, {{}, {{"NRSEQ", "  "}, {"CDPRODUTO", "P2"}}});
  // Four sold items followed by two cancelled ones leave the counter at "006", the same value the
  // blank-NRSEQ row took as "00006".
  EXPECT_EQ(record_for_counter(four_items()), "006");

  const Table rows = read("cancelled_rows");
  ASSERT_EQ(rows.size(), 2u);
  // Cancelled rows have their own sequence starting at "001", apart from the item counter.
  EXPECT_EQ(rows.text(0, "NRSEQITVENDC"), "001");
  EXPECT_EQ(rows.text(1, "NRSEQITVENDC"), "002");
  EXPECT_EQ(rows.text(0, "NRORDITCUPFISCA"), "00009");
  EXPECT_EQ(rows.text(1, "NRORDITCUPFISCA"), "00006");
  EXPECT_EQ(rows.text(0, "NRSEQVENDA"), "0000000001");
  EXPECT_EQ(rows.text(0, "CDCAIXA"), "001");
  EXPECT_EQ(rows.number(0, "QTPRODVENDC"), 2.0);
  EXPECT_EQ(rows.number(0, "VRUNITVENDC"), 7.5);
  EXPECT_EQ(rows.number(0, "VRUNITVENCLC"), 0.25);
  // Discount, surcharge and rate are cut to the cent, never rounded.
  EXPECT_EQ(rows.number(0, "VRDESITVENDC"), 1.23);
  EXPECT_EQ(rows.number(0, "VRACRITVENDC"), 0.55);
  EXPECT_EQ(rows.number(0, "VRALIQIMPRIC"), 18.0);
  EXPECT_EQ(rows.text(0, "CDGRPOCORCANITE"), "G1");
  EXPECT_EQ(rows.text(0, "IDPRODPRODUZC"), "S");
  EXPECT_EQ(rows.text(0, "CDOPERCANC"), "OP2");
  EXPECT_EQ(rows.at(0, "DTHRPRODCAN").as_date_time(), DateTime::encode(2026, 5, 1, 19, 45, 30));
  // No point-of-sale product group: no classification.
  EXPECT_TRUE(rows.null(0, "CDGRUPPROD"));
  EXPECT_TRUE(rows.null(0, "CDSUBGRPROD"));
  EXPECT_TRUE(rows.null(0, "CDFISUBGRVNC"));

  // The log writes money with a decimal comma, as "1,23" shows.
  EXPECT_TRUE(logged("Início salva Venda - tabela ItVendaCan"));
  EXPECT_TRUE(logged("NRSEQITVENDC: 002"));
  EXPECT_TRUE(logged("VRDESITVENDC: 1,23"));
  EXPECT_TRUE(logged("Execute do acmItemCancelado"));
}

TEST_P(CancelledItemsTest, SubGroupComesFromTheBranchTreeThenTheSharedOne) {
  // The point_of_sale_group fixture classifies P1 in the branch tree T01 under S1 and P2 in the
  // shared tree "P" under S9, and leaves P3 unclassified.
  connection().execute_script(fixture("point_of_sale_group"));
  extra_sets_[kCancelledSlot] =
      data_set(kCancelled, {{{"CDPRODUTO", "P1"}}, {{"CDPRODUTO", "P2"}}, {{"CDPRODUTO", "P3"}}});
  EXPECT_EQ(record(four_items()).as_string(), "0000000001");

  struct Expected {
    const char* sub_group;  // nullptr: not classified
    const char* tree;
  };
  const std::vector<Expected> expected = {{"S1", "T01"}, {"S9", "P"}, {nullptr, nullptr}};
  const Table rows = read("cancelled_rows");
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(rows.text(i, "CDPRODUTO"));
    if (expected[i].sub_group == nullptr) {
      EXPECT_TRUE(rows.null(i, "CDGRUPPROD"));
      EXPECT_TRUE(rows.null(i, "CDSUBGRPROD"));
      EXPECT_TRUE(rows.null(i, "CDFISUBGRVNC"));
    } else {
      EXPECT_EQ(rows.text(i, "CDGRUPPROD"), "G1");
      EXPECT_EQ(rows.text(i, "CDSUBGRPROD"), expected[i].sub_group);
      EXPECT_EQ(rows.text(i, "CDFISUBGRVNC"), expected[i].tree);
    }
  }
}

// Each case tears down and sets up again so it starts from empty tables. A zero time, a null time
// or a missing time column all stamp the row with the current time, and missing optional text
// columns are stored and logged empty.
TEST_P(CancelledItemsTest, OptionalColumnsFallBackAndAZeroTimeBecomesNowToTheSecond) {
  struct Case {
    const char* name;
    std::vector<std::string> left_out;
    Variant cancelled_at;
  };
  const std::vector<Case> cases = {
      {"zero time", {}, DateTime()},
      {"null time", {}, Variant::null()},
      {"optional columns missing",
       {"CDGRPOCORCANITE", "IDPRODPRODUZ", "DTHRPRODCANVEN", "CDOPERCANC"},
       Variant::null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    extra_sets_[kCancelledSlot] =
        data_set(kCancelled, {{{"DTHRPRODCANVEN", c.cancelled_at}}}, c.left_out);
    // before is cut to whole seconds because the stamp is, otherwise a stamp in the same second
    // could fall before it.
    const DateTime before = DateTime::now().whole_seconds();
    EXPECT_EQ(record(four_items()).as_string(), "0000000001");
    const DateTime after = DateTime::now();

    const Table rows = read("cancelled_rows");
    ASSERT_EQ(rows.size(), 1u);
    const DateTime stamped = rows.at(0, "DTHRPRODCAN").as_date_time();
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_EQ(stamped.decode().millisecond, 0);
    if (!c.left_out.empty()) {
      EXPECT_EQ(rows.text(0, "CDGRPOCORCANITE"), "");
      EXPECT_EQ(rows.text(0, "IDPRODPRODUZC"), "");
      EXPECT_EQ(rows.text(0, "CDOPERCANC"), "");
      EXPECT_TRUE(logged("IDPRODPRODUZC: "));
      EXPECT_TRUE(logged("CDOPERCANC: "));
    }
  }
}

// CDSUPERVISOR is required: the result holds the exception message instead of a sale number, that
// message is logged, and the closing log line never comes.
TEST_P(CancelledItemsTest, AMissingRequiredColumnEndsTheRecording) {
  extra_sets_[kCancelledSlot] = data_set(kCancelled, {{}}, {"CDSUPERVISOR"});
  const Variant result = record(four_items());
  EXPECT_NE(result.as_string(), "0000000001");
  EXPECT_TRUE(logged("Exception: " + result.as_string()));
  EXPECT_FALSE(logged("Fim da setGeraVendas V2"));
}

// Given-up items are stored only when the order has items and the given-up set has rows. Only then
// is the tab cleared, taking the fixture's three tab rows down to one and logging the delete.
TEST_P(CancelledItemsTest, GivenUpItemsAreStoredAndTheTabClearedOnlyWhenBothSetsHaveRows) {
  struct Case {
    const char* name;
    bool with_items;
    size_t given_up;
  };
  const std::vector<Case> cases = {
      {"items and given-up items", true, 2},
      {"no given-up items", true, 0},
      {"no items", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    connection().execute_script(fixture("tab_given_up"));
    // c.given_up rows of defaults only, so each row is identical apart from the sequence it is
    // given.
    extra_sets_[kGivenUpSlot] = data_set(kGivenUp, std::vector<Columns>(c.given_up, Columns{}));
    Order order = c.with_items ? four_items() : Order::table("0001");
    record(order);

    const bool stored = c.with_items && c.given_up > 0;
    const Table rows = read("given_up_rows");
    EXPECT_EQ(rows.size(), stored ? c.given_up : 0u);
    EXPECT_EQ(read("tab_given_up_rows").size(), stored ? 1u : 3u);
    EXPECT_EQ(logged("Execute do acmDelItComandaVenDes"), stored);
    if (!stored) continue;
    // Given-up rows are numbered from "001" in the order of the set.
    EXPECT_EQ(rows.text(0, "NRSEQITVENDADES"), "001");
    EXPECT_EQ(rows.text(1, "NRSEQITVENDADES"), "002");
    EXPECT_EQ(rows.text(0, "CDFILIAL"), "T01");
    EXPECT_EQ(rows.number(0, "QTPRODVENDADES"), 1.0);
    // Money as the tab holds it, not cut.
    EXPECT_EQ(rows.number(0, "VRPRECCOMVEN"), 4.999);
    EXPECT_EQ(rows.number(0, "VRDESCCOMVEN"), 0.333);
    EXPECT_EQ(rows.number(0, "VRACRCOMVEN"), 0.111);
    EXPECT_TRUE(logged("cdsItensDesistencias - 2"));
  }
}

// The given_up_taken fixture already holds a P9 row. Inserting the first given-up item fails and
// is logged once, while the second is stored as "002" and the recording still ends normally.
TEST_P(CancelledItemsTest, AFailingGivenUpItemIsLoggedAndTheSaleGoesOn) {
  connection().execute_script(fixture("tab_given_up"));
  connection().execute_script(fixture("given_up_taken"));
  extra_sets_[kGivenUpSlot] = data_set(kGivenUp, {{}, {{"CDPRODUTO", "P3"}}});
  EXPECT_EQ(record(four_items()).as_string(), "0000000001");

  const Table rows = read("given_up_rows");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.text(0, "CDPRODUTO"), "P9") << "the row that was there stays";
  EXPECT_EQ(rows.text(1, "NRSEQITVENDADES"), "002");
  EXPECT_EQ(rows.text(1, "CDPRODUTO"), "P3");
  size_t errors = 0;
  for (const std::string& line : log_lines())
    errors += line.rfind("Erro acmInsItVendaDes:", 0) == 0;
  EXPECT_EQ(errors, 1u);
  EXPECT_EQ(read("tab_given_up_rows").size(), 1u);
  EXPECT_TRUE(logged("Fim da setGeraVendas V2"));
}

// A per-engine fixture makes the tab delete fail. The given-up row is still stored, all three tab
// rows stay, the failure is logged with its message on the next line, and the sale still
// completes.
TEST_P(CancelledItemsTest, AFailingTabClearingIsLoggedAndTheSaleGoesOn) {
  connection().execute_script(fixture("tab_given_up"));
  connection().execute_script(fixture(engine() == db::Engine::SQLite
                                          ? "refuse_tab_clearing_sqlite"
                                          : "refuse_tab_clearing_postgresql"));
  extra_sets_[kGivenUpSlot] = data_set(kGivenUp, {{}});
  EXPECT_EQ(record(four_items()).as_string(), "0000000001");
  EXPECT_EQ(read("given_up_rows").size(), 1u);
  EXPECT_EQ(read("tab_given_up_rows").size(), 3u);
  const std::vector<std::string> lines = log_lines();
  auto failure = std::find(lines.begin(), lines.end(), "Exception salva Venda - tabela ItVendaDes");
  ASSERT_NE(failure, lines.end());
  ASSERT_NE(failure + 1, lines.end());
  EXPECT_NE((failure + 1)->find("exclusão recusada"), std::string::npos)
      << "the message follows on a line of its own";
  EXPECT_FALSE(logged("Execute do acmDelItComandaVenDes"));
  EXPECT_TRUE(logged("Fim da setGeraVendas V2"));
}

ZEL_ENGINE_TEST_SUITE(CancelledItemsTest);

}  // namespace
}  // namespace zel::sales
