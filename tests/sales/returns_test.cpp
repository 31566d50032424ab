// Items sent back with an order, recorded as a return sale after the sale itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "core/messages.h"
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "sales/order_fixture.h"
#include "sales/recording_fixture.h"

namespace zel::sales {
namespace {

using testing::CountingNumbering;
using testing::fixture;
using testing::Order;
using testing::Table;

// Recording fixture for sales whose order carries returned items in extra data set 6; the return
// is recorded as a second sale, numbered after the sale itself.
class ReturnsTest : public testing::RecordingTest {
 protected:
  // Returned items as the front end sends them; `left_out` names a column it does not send.
  static std::shared_ptr<ClientDataSet> returned_items(const std::string& left_out = "") {
    // Column names and the rows' values are parallel: dropping a column removes the same index
    // from every row, and the default left_out matches no column, so nothing is dropped.
    const std::vector<std::string> all = {
        "CDFILIAL",      "CDLOJA",     "DTABERCAIX",   "CDOPERADOR",  "NRSERIEIMPVND",
        "QTPRODVEND",    "VRUNITVEND", "VRUNITVENDCL", "CDPRODUTO",   "CDPRODPROMOCAO",
        "CDORDALIQIMPR", "VRALIQIMPR", "TXPRODCOMVEN", "CDFAMILISALD"};
    // Row one is P1, 2 × 4.50 with a 0.25 complement and rate 18.129; row two is P2, 1 × 3.00 in
    // family F1.
    const std::vector<std::vector<Variant>> rows = {
        {"T01", "01", DateTime::encode(2026, 5, 1, 8, 30), "OPER", "SERIE09", 2.0, 4.5, 0.25, "P1",
         "", "01", 18.129, "sem gelo", ""},
        {"T01", "01", DateTime::encode(2026, 5, 1, 8, 30), "OPER", "SERIE09", 1.0, 3.0, 0.0, "P2",
         "", "02", 12.0, "", "F1"}};
    std::vector<std::string> columns;
    std::vector<std::vector<Variant>> kept(rows.size());
    for (size_t c = 0; c < all.size(); ++c) {
      if (all[c] == left_out) continue;
      columns.push_back(all[c]);
      for (size_t r = 0; r < rows.size(); ++r) kept[r].push_back(rows[r][c]);
    }
    return ClientDataSet::from_rows(columns, kept);
  }

  // A table order of 30.00 on the tab's own fiscal data.
  static Order sale_with_return() {
    Order order = Order::table("0001");
    order.item("P1", 1, 30.00);
    order.request().emission_mode = "E";
    order.request().sale_origin = "MES_ZEL";
    return order;
  }

  // Keeps only the rows of one sale number, copying the query's column list so columns are still
  // found by name.
  Table rows_of(const std::string& query, const std::string& sale) {
    Table all = read(query);
    Table one;
    one.rows.columns = all.rows.columns;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all.text(i, "NRSEQVENDA") == sale) one.rows.rows.push_back(all.rows.rows[i]);
    }
    return one;
  }
};

TEST_P(ReturnsTest, ReturnedItemsBecomeASaleOfTheirOwnReferringToTheCoupon) {
  extra_sets_[6] = returned_items();
  // The result is the sale's number, not its return's.
  ASSERT_EQ(record(sale_with_return()).as_string(), "0000000001");
  // The return took the next number, asked for with its own origin.
  EXPECT_EQ(CountingNumbering::origins, (std::vector<std::string>{"", "SRV"}));

  // The return's header takes type and situation D, and takes the items' operator and printer
  // series, SERIE09.
  const Table header = rows_of("sales", "0000000002");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header.text(0, "IDTIPOVENDA"), "D");
  EXPECT_EQ(header.text(0, "IDSITUVENDA"), "D");
  EXPECT_EQ(header.text(0, "NRVENDAEXT"), "001234");
  EXPECT_EQ(header.text(0, "NRSEQVENDAMSDE"), "0000000002");
  EXPECT_EQ(header.text(0, "IDORIGEMVENDA"), "MES_ZEL");
  EXPECT_EQ(header.text(0, "NRSERIEIMPVND"), "SERIE09");
  EXPECT_EQ(header.text(0, "CDCLIENTE"), "C0");
  EXPECT_EQ(header.text(0, "CDCCUSCLIE"), "CC0");
  EXPECT_EQ(header.text(0, "CDVENDEDOR"), "0001");
  EXPECT_EQ(header.text(0, "CDOPERADOR"), "OPER");
  EXPECT_EQ(header.at(0, "DTENTRVENDA").as_date_time(), DateTime::encode(2026, 5, 1));
  EXPECT_EQ(header.at(0, "DTABERTUR").as_date_time(), DateTime::encode(2026, 5, 1, 8, 30));
  EXPECT_EQ(header.text(0, "NRCUPOMFIS"), "");
  EXPECT_EQ(header.number(0, "VRTXSEVENDA"), 0);
  // Trunc2(2 x 4.75) + 3.00.
  EXPECT_EQ(header.number(0, "VRTOTVENDA"), 12.50);
  // None of the sale's own data carries over into its return.
  for (const char* column : {"NRPESMESAVENDA", "IDTPEMISVEND", "IDTPAMBNFCE", "NRCOMANDAVND",
                             "NRVENDAREST", "IDSITENVCUPOM", "CDCONSUMIDOR"}) {
    EXPECT_TRUE(header.null(0, column)) << column;
  }

  const Table items = rows_of("items", "0000000002");
  ASSERT_EQ(items.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(items.text(i, "NRSEQUITVEND"), "00" + std::to_string(i + 1));
    for (const char* zero : {"VRDESITVEND", "VRACRITVEND", "VRRATDESCVEN", "VRRATTXSERV"}) {
      EXPECT_EQ(items.number(i, zero), 0) << zero;
    }
    EXPECT_EQ(items.text(i, "CDVENDEDOR"), "");
    EXPECT_TRUE(items.null(i, "CDGRUPPROD"));  // the branch has no point-of-sale group
    EXPECT_TRUE(items.null(i, "CDCLASFISC"));
  }
  EXPECT_EQ(items.text(0, "CDPRODUTO"), "P1");
  // The item's rate of 18.129 is cut to two decimals, 18.12.
  EXPECT_EQ(items.number(0, "VRALIQIMPR"), 18.12);
  EXPECT_EQ(items.number(0, "VRUNITVENDCL"), 0.25);
  EXPECT_EQ(items.text(0, "DSOBSITEMVENDA"), "sem gelo");
  EXPECT_EQ(items.text(1, "CDFAMILISALD"), "F1");
  EXPECT_EQ(items.text(1, "CDORDALIQIMPR"), "02");

  // The sale itself is untouched by its return.
  EXPECT_EQ(rows_of("items", "0000000001").size(), 1u);
}

TEST_P(ReturnsTest, OptionalColumnsAndProductGroupsOfReturnedItems) {
  // Loads the product group tree before the recording, so P2's group and subgroup can be found.
  module_->adcFuncoesGerais().execute_script(fixture("product_sub_groups"));
  // The items come without TXPRODCOMVEN and the order without CDPREFINTGCOLVEN; both land as empty
  // text instead of failing the recording.
  extra_sets_[6] = returned_items("TXPRODCOMVEN");
  Order order = sale_with_return();
  order.without("CDPREFINTGCOLVEN");
  ASSERT_EQ(record(order).as_string(), "0000000001");
  const Table header = rows_of("sales", "0000000002");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header.text(0, "CDPREFINTGCOLVEN"), "");
  const Table items = rows_of("items", "0000000002");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.text(0, "DSOBSITEMVENDA"), "");
  // P2 sits in the shared tree of group G1; P1 in no tree.
  EXPECT_TRUE(items.null(0, "CDGRUPPROD"));
  EXPECT_TRUE(items.null(0, "CDSUBGRPROD"));
  EXPECT_EQ(items.text(1, "CDGRUPPROD"), "G1");
  EXPECT_EQ(items.text(1, "CDSUBGRPROD"), "SG2");
  EXPECT_EQ(items.text(1, "CDFISUBGRVND"), "P");
}

TEST_P(ReturnsTest, AFailingReturnLeavesNothingOfItAndTheSaleNumberAsResult) {
  // The returned items lack their quantity: the return fails after its header was written.
  extra_sets_[6] = returned_items("QTPRODVEND");
  // Collects the user messages raised during the recording.
  CollectingMessageSink sink;
  // The sale's number is still the result, even though its return failed.
  EXPECT_EQ(record(sale_with_return()).as_string(), "0000000001");
  // The user hears that the items were not returned, with the cause.
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].kind, 3);
  // rfind at position 0 tests that the text starts with the prefix.
  EXPECT_EQ(sink.messages()[0].text.rfind("Devolução não gravada: ", 0), 0u);
  EXPECT_NE(sink.messages()[0].text.find("QTPRODVEND"), std::string::npos);
  EXPECT_EQ(rows_of("sales", "0000000002").size(), 0u);
  EXPECT_EQ(rows_of("items", "0000000002").size(), 0u);
  EXPECT_EQ(rows_of("sales", "0000000001").size(), 1u);
  const std::vector<std::string> lines = log_lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Devolução não gravada: ", 0) == 0 && line.find("QTPRODVEND") != line.npos;
  }));
  // No log line starts with Exception: the return's failure is not reported as a failure of the
  // sale.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Exception", 0) == 0; }),
            0);
  // The sale's transaction is still good to commit.
  module_->CommitTrans();
  EXPECT_EQ(read("sales").size(), 1u);
}

TEST_P(ReturnsTest, TheOperationRecordsTheModulesReturnedItems) {
  api::Json request = {{"args", {"004321", "001", "01", "SERIE01", "BAL_ZEL", 1}},
                       {"datasets",
                        {{"cdsItensVenda", {{{"CDFILIAL", "T01"}, {"CDVENDEDOR", "7"}}}},
                         {"cdsItensDevolvidos",
                          {{{"CDFILIAL", "T01"},
                            {"CDLOJA", "01"},
                            {"DTABERCAIX", "2026-05-01T08:00:00"},
                            {"CDOPERADOR", "OPER"},
                            {"QTPRODVEND", 1},
                            {"VRUNITVEND", 9.99},
                            {"VRUNITVENDCL", 0},
                            {"CDPRODUTO", "P1"},
                            {"CDPRODPROMOCAO", ""},
                            {"CDORDALIQIMPR", "01"},
                            {"VRALIQIMPR", 18},
                            {"CDFAMILISALD", ""}}}}}}};
  // Calls the operation through the dispatcher on the test database; with no sale before it, the
  // return takes 0000000001.
  const api::Json answer = api::call("SetGeraDevolucao", request, {database().url()});
  EXPECT_EQ(answer["result"], "0000000001");
  const Table header = rows_of("sales", "0000000001");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header.text(0, "NRVENDAEXT"), "004321");
  EXPECT_EQ(header.text(0, "IDORIGEMVENDA"), "BAL_ZEL");
  // The items set's seller 7 is written padded to four digits.
  EXPECT_EQ(header.text(0, "CDVENDEDOR"), "0007");
  // The printer series stays empty: these returned items carry no NRSERIEIMPVND, and the args'
  // SERIE01 is not written there.
  EXPECT_EQ(header.text(0, "NRSERIEIMPVND"), "");
  // One returned item of 1 × 9.99.
  EXPECT_EQ(header.number(0, "VRTOTVENDA"), 9.99);
  EXPECT_EQ(rows_of("items", "0000000001").size(), 1u);
}

ZEL_ENGINE_TEST_SUITE(ReturnsTest);

}  // namespace
}  // namespace zel::sales
