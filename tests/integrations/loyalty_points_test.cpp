// Loyalty movements of a recorded sale, the branch's campaigns and the partner send marks, on both
// engines.
#include "integrations/loyalty_points.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/formats.h"
#include "core/messages.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "integrations/partner_send_marks.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

// Order items as the closing hands them over: branch, product, quantity and the tab discount
// that travels on every row.
std::shared_ptr<ClientDataSet> order_items(int count, const std::string& tab_discount = "") {
  // Row i gets product "000" followed by i and quantity i, so a count of 2 gives products 0001 and
  // 0002 with quantities 1 and 2. The tab discount is copied to every row and is empty by default.
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= count; ++i) {
    rows.push_back({"0001", "000" + std::to_string(i), double(i), tab_discount});
  }
  return ClientDataSet::from_rows({"CDFILIAL", "CDPRODUTO", "QTPRODCOMVEN", "VRDESCOMANDA"}, rows);
}

// Points redemptions: product, campaign, points and whether a voucher paid it.
std::shared_ptr<ClientDataSet> redemptions(const std::vector<std::string>& vouchers) {
  // Row n, counting from 1, gets product "000" followed by n, client 0000000009, campaign 0001 and
  // 100·n points, so {"N", "S"} gives 100 and 200 points. An empty list gives a data set with no
  // rows.
  std::vector<std::vector<Variant>> rows;
  int n = 0;
  for (const std::string& voucher : vouchers) {
    ++n;
    rows.push_back({"0001", "000" + std::to_string(n), "0000000009", "0001", 100.0 * n, voucher});
  }
  return ClientDataSet::from_rows(
      {"CDFILIAL", "CDPRODUTO", "CDCLIENTE", "CDCAMPANHA", "VRPONTOBRINDE", "IDUTILVOUCHER"},
      rows);
}

// The value is counted in days, so a fraction moves the time within a day: -1 + 0.5 lands in the
// middle of yesterday and 0.99 lands late in today.
DateTime plus_days(DateTime day, double days) {
  return DateTime(day.value() + days);
}

// Runs on every engine with the demo data loaded. SetUp fixes the module's current sale, so every
// loyalty row the tests write belongs to sale 0000000042 of branch 0001, register 001 and consumer
// 0000000007.
class LoyaltyPointsTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  void SetUp() override {
    EngineTest::SetUp();
    module_ = &point_module();
    CurrentSale& sale = module_->current_sale;
    sale.CDFILIAL = "0001";
    sale.CDCAIXA = "001";
    sale.NRSEQVENDA = "0000000042";
    // A fixed recording time keeps the written rows the same from run to run.
    sale.recording_time = DateTimeToStr(DateTime::encode(2026, 12, 12, 20, 15, 0));
    sale.CDCONSUMIDOR = "0000000007";
    sale.CDCLIENTE = "0000000001";
  }

  // Every loyalty row of the sale as "item number/kind/campaign/points", in item-number order.
  std::vector<std::string> movements() {
    std::vector<std::string> out;
    // The query filters only on the sale number, so each case must empty ITFIDELIDADE first.
    // Ordering by item number and then kind puts a "000/E" row ahead of "001/P".
    const auto rows = database().connect()->query(
        "SELECT NRSEQUITVEND, IDTPOPERITFIDEL, CDCAMPANHA, VRPONTOBRINDE, CDCONSUMIDOR, "
        "IDATUSERVIDOR FROM ITFIDELIDADE WHERE NRSEQVENDA = '0000000042' "
        "ORDER BY NRSEQUITVEND, IDTPOPERITFIDEL",
        {});
    for (const auto& r : rows.rows) {
      // Each row must carry the sale's consumer and IDATUSERVIDOR 'N'. These are EXPECTs, so the
      // list is still built when one of them fails.
      EXPECT_EQ(r[4].as_string(), "0000000007");
      EXPECT_EQ(r[5].as_string(), "N");
      // Empty points leave the last field empty, as in "001/P//". Other points are formatted
      // without decimals, so 100.0 reads "100".
      out.push_back(r[0].as_string() + "/" + r[1].as_string() + "/" + r[2].as_string() + "/" +
                    (r[3].is_empty() ? std::string() : FormatFloat("0", r[3].as_float())));
    }
    return out;
  }
  void execute(const std::string& sql) { database().connect()->execute(sql, {}); }

  // Held as a member so the temporary home lasts for the whole test.
  test_support::TemporaryHome home_{"loyalty"};
  TrdmFuncoesGeral* module_ = nullptr;
};

TEST_P(LoyaltyPointsTest, EachKindWritesItsRowsWithRunningNumbers) {
  struct Case {
    const char* name;
    std::string kind, points;
    std::shared_ptr<ClientDataSet> items, rewards;
    std::string consumer;
    std::vector<std::string> expected;
  };
  // Kind R writes a row per redemption, and voucher "S" makes it kind V. P writes a row per item
  // with no campaign or points. E also writes item 000 with campaign C9, but only when points are
  // given. D adds item 999 only when the tab discount is set. With no consumer, nothing is
  // written.
  const std::vector<Case> cases = {
      {"two rewards, the second by voucher", "R", "", order_items(1), redemptions({"N", "S"}),
       "0000000007", {"001/R/0001/100", "002/V/0001/200"}},
      {"no rewards", "R", "", order_items(1), redemptions({}), "0000000007", {}},
      {"points per item", "P", "", order_items(2), nullptr, "0000000007", {"001/P//", "002/P//"}},
      {"extra points first", "E", "15", order_items(2), nullptr, "0000000007",
       {"000/E/C9/15", "001/P//", "002/P//"}},
      {"extra without points", "E", "", order_items(2), nullptr, "0000000007",
       {"001/P//", "002/P//"}},
      {"tab discount", "D", "", order_items(2, "5.00"), nullptr, "0000000007",
       {"001/P//", "002/P//", "999/D//"}},
      {"no tab discount", "D", "", order_items(2), nullptr, "0000000007", {"001/P//", "002/P//"}},
      {"no consumer", "P", "", order_items(2), nullptr, "", {}},
  };
  // Every case starts from an empty loyalty table, so each expected list stands alone.
  for (const Case& c : cases) {
    execute("DELETE FROM ITFIDELIDADE");
    // Slot 0 takes the order items and slot 7 the redemptions. Kinds that only read items leave
    // slot 7 null.
    module_->datasets.slots[0] = c.items;
    module_->datasets.slots[7] = c.rewards;
    module_->current_sale.CDCONSUMIDOR = c.consumer;
    // Every kind answers 0.0, including the cases that write nothing.
    EXPECT_EQ(AtualizaPontuacao(*module_, c.kind, "C9", c.points), 0.0) << c.name;
    // The consumer is restored before movements() runs, because that helper expects 0000000007 on
    // every row.
    module_->current_sale.CDCONSUMIDOR = "0000000007";
    EXPECT_EQ(movements(), c.expected) << c.name;
  }
}

// Sale points need a branch campaign of kind P whose dates cover today, compared by day. A
// campaign that ended mid-yesterday is out, and one ending at 0.99 today is in. Kinds S and C
// never count. Redemptions ignore campaigns.
TEST_P(LoyaltyPointsTest, SalePointsNeedACampaignInForceTodayRedemptionsDoNot) {
  module_->datasets.slots[0] = order_items(1);
  module_->datasets.slots[7] = redemptions({"N"});
  const DateTime today = DateTime::today();
  struct Case {
    const char* name;
    DateTime from, to;
    const char* kind;  // of the branch's campaign
    bool in_force;
  };
  const Case cases[] = {
      {"ended yesterday", plus_days(today, -30), plus_days(today, -1 + 0.5), "P", false},
      {"ends today", plus_days(today, -30), plus_days(today, 0.99), "P", true},
      {"starts today", today, plus_days(today, 30), "P", true},
      {"starts tomorrow", plus_days(today, 1), plus_days(today, 30), "P", false},
      {"online loyalty campaign", plus_days(today, -1), plus_days(today, 1), "S", false},
      {"cash-back campaign", plus_days(today, -1), plus_days(today, 1), "C", false},
  };
  for (const Case& c : cases) {
    execute("DELETE FROM ITFIDELIDADE");
    auto db = database().connect();
    // With no WHERE clause, every demo campaign takes this case's kind and dates.
    db->execute("UPDATE CAMPANHA SET IDCAMPANHA = :K, DTINIVIGCAMP = :F, DTFIMVIGCAMP = :T",
                {{"K", Variant(c.kind)}, {"F", Variant(c.from)}, {"T", Variant(c.to)}});
    // With one item and a campaign in force, exactly one P row is expected.
    AtualizaPontuacao(*module_, "P", "", "");
    EXPECT_EQ(movements().size(), c.in_force ? 1u : 0u) << c.name;
    // A redemption is written whatever the campaigns say.
    execute("DELETE FROM ITFIDELIDADE");
    AtualizaPontuacao(*module_, "R", "", "");
    EXPECT_EQ(movements().size(), 1u) << c.name;
  }
}

TEST_P(LoyaltyPointsTest, AFailedInsertIsLoggedAndAnswersZeroKeepingEarlierRows) {
  // Two redemptions are written first, as items 001 and 002.
  module_->datasets.slots[7] = redemptions({"N", "N"});
  ASSERT_EQ(AtualizaPontuacao(*module_, "R", "", ""), 0.0);
  // The same redemptions again: their rows exist, the first insert fails and nothing changes.
  EXPECT_EQ(AtualizaPontuacao(*module_, "R", "", ""), 0.0);
  // Both rows keep the points of the first call, so the failed call changed nothing.
  EXPECT_EQ(movements(), (std::vector<std::string>{"001/R/0001/100", "002/R/0001/200"}));
  // The failure is looked for in today's sale log.
  std::ifstream in(sale_log_path(DateTime::now()), std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("Pontua"), std::string::npos) << log.str();
}

// The points are written after the sale's commit: one sale's rows are written whole or not at
// all, and the host hears of the sale whose points were lost.
TEST_P(LoyaltyPointsTest, AFailingSecondRowLeavesNoneOfTheSalesRowsAndTellsTheHost) {
  struct Case {
    const char* name;
    const char* kind;
  };
  // Both kinds go through the same all-or-nothing write.
  const Case cases[] = {{"redemptions", "R"}, {"sale points", "P"}};
  for (const Case& c : cases) {
    execute("DELETE FROM ITFIDELIDADE");
    module_->datasets.slots[0] = order_items(2);
    module_->datasets.slots[7] = redemptions({"N", "N"});
    // A row already holds the second row's key.
    execute(std::string("INSERT INTO ITFIDELIDADE (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, "
                        "IDTPOPERITFIDEL, CDCONSUMIDOR, IDATUSERVIDOR) VALUES ('0001', '001', "
                        "'0000000042', '002', '") +
            c.kind + "', '0000000007', 'N')");
    CollectingMessageSink sink;
    // The call still answers 0.0 even though the sale's points were lost.
    EXPECT_EQ(AtualizaPontuacao(*module_, c.kind, "", ""), 0.0) << c.name;
    // Only the pre-inserted row remains. Item 001, written before the clash, was rolled back with
    // the rest.
    EXPECT_EQ(movements(), (std::vector<std::string>{std::string("002/") + c.kind + "//"}))
        << c.name;
    // The failure must not leave the module inside a transaction.
    EXPECT_FALSE(module_->InTransaction()) << c.name;
    // The host gets exactly one message, of kind 3, naming sale 0000000042.
    ASSERT_EQ(sink.messages().size(), 1u) << c.name;
    EXPECT_EQ(sink.messages()[0].kind, 3) << c.name;
    EXPECT_NE(sink.messages()[0].text.find("0000000042"), std::string::npos)
        << sink.messages()[0].text;
    std::ifstream in(sale_log_path(DateTime::now()), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    // The same text is in the sale log, converted to CP1252 because the log is written in that
    // code page.
    EXPECT_NE(log.str().find(Utf8ToCp1252(sink.messages()[0].text)), std::string::npos)
        << c.name;
  }
}

// The answer is an array indexed 0 to 1: the campaign code first, then the online service address
// from GERPARAMGERAL.
TEST_P(LoyaltyPointsTest, TheOnlineCampaignIsTheBranchsCampaignOfKindSInForce) {
  // Without one the service address still comes back.
  execute("DELETE FROM CAMPANHA WHERE IDCAMPANHA = 'S'");
  execute("UPDATE GERPARAMGERAL SET CDURLFIDONLINE = 'https://fid.example/api'");
  Variant answer = getCampanha(*module_, "0001");
  ASSERT_TRUE(answer.is_array());
  EXPECT_EQ(answer.as_array().low, 0);
  EXPECT_EQ(answer.as_array().high(), 1);
  EXPECT_EQ(answer[0].as_string(), "");
  EXPECT_EQ(answer[1].as_string(), "https://fid.example/api");

  auto db = database().connect();
  const DateTime today = DateTime::today();
  // Campaign 0100 covers today, while 0101 ended two days ago. Both are linked to branch 0001, and
  // only 0100 may be picked.
  db->execute("INSERT INTO CAMPANHA (CDCAMPANHA, IDCAMPANHA, DTINIVIGCAMP, DTFIMVIGCAMP) "
              "VALUES ('0100', 'S', :F, :T), ('0101', 'S', :F2, :T2)",
              {{"F", Variant(plus_days(today, -1))}, {"T", Variant(plus_days(today, 1))},
               {"F2", Variant(plus_days(today, -9))}, {"T2", Variant(plus_days(today, -2))}});
  db->execute("INSERT INTO FILICAMPANHA (CDFILIAL, CDCAMPANHA) VALUES ('0001', '0100'), "
              "('0001', '0101')",
              {});
  answer = getCampanha(*module_, "0001");
  EXPECT_EQ(answer[0].as_string(), "0100");
  // Another branch takes no part in it.
  EXPECT_EQ(getCampanha(*module_, "0002")[0].as_string(), "");
}

TEST_P(LoyaltyPointsTest, SendMarksKeepATakenSaleAndMarkEveryOtherOnce) {
  struct Case {
    Variant state;
    const char* expected;
  };
  const Case cases[] = {{Variant("I"), "I"}, {Variant("A"), "A"}, {Variant("N"), "A"},
                        {Variant::null(), "A"}};
  int n = 0;
  for (const Case& c : cases) {
    // The four cases use sales 0000000101 to 0000000104.
    const std::string sale = "000000010" + std::to_string(++n);
    auto db = database().connect();
    db->execute("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, IDIMPVENDA) "
                "VALUES ('0001', '001', :NR, :ST)",
                {{"NR", Variant(sale)}, {"ST", c.state}});
    for (int twice = 0; twice < 2; ++twice) {
      setEnvioFid4ALL(*module_, "0001", "001", sale);
      setEnvioFidUDS(*module_, "0001", "001", sale);
      const auto row = db->query("SELECT IDENVIOFID4ALL, IDENVIOFIDUDS, IDIMPVENDA FROM VENDA "
                                 "WHERE NRSEQVENDA = :NR",
                                 {{"NR", Variant(sale)}});
      ASSERT_EQ(row.rows.size(), 1u);
      EXPECT_EQ(row.rows[0][0].as_string(), "S") << sale;
      EXPECT_EQ(row.rows[0][1].as_string(), "V") << sale;
      EXPECT_EQ(row.rows[0][2].as_string(), c.expected) << sale << " call " << twice + 1;
    }
  }
  // A sale that is not there is left alone.
  EXPECT_NO_THROW(setEnvioFid4ALL(*module_, "0001", "001", "0000009999"));
  // A call for a sale that does not exist neither throws nor creates the row.
  EXPECT_EQ(database().connect()->query("SELECT COUNT(*) FROM VENDA WHERE NRSEQVENDA = "
                                        "'0000009999'", {}).rows[0][0].as_integer(), 0);
}

// Instantiates the suite once per database engine.
ZEL_ENGINE_TEST_SUITE(LoyaltyPointsTest);

}  // namespace
}  // namespace zel
