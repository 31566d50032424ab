// The SAT update hands counter sales to the pager service in a guard of its
// own: whatever the service does, the coupon is stored and the answer is true.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "db/query.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/fake_service.h"
#include "support/temporary_home.h"
#include "taxes/sat_sale_update.h"
#include "integrations/service_fixture.h"

namespace zel {
namespace {

using test_support::FakeService;
using test_support::ScopedEnv;

// The pager's reply to the order request; ACounterSaleIsFollowedOnThePager expects the orderId and
// url of its data element in CDPEDPGEDIG and CDURLQRCODEPGE.
constexpr const char *kAnswerDocument =
    "<response><root/><data><orderId>ORD-77</orderId><url>https://pager.test/q/"
    "77</url></data>"
    "</response>";

// Handed to set_log_clock so every log line of a test lands in the one daily file that sale_log
// reads for the same day.
DateTime log_day() { return DateTime::encode(2026, 12, 7, 10, 0, 0); }

// Name=value texts as the device answers; update passes them unchanged to AtualizaVendaSat.
DeviceAnswer an_answer() {
  return {"arqxmlnfce=<CFe><cNF>654321</cNF><nserieSAT>900004019</"
          "nserieSAT><tpAmb>1</tpAmb></CFe>",
          "chaveConsulta=35261212345678000195590009000041190001234567",
          "timeStamp=20261207140509"};
}

class SatPagerTest : public test_support::EngineTest {
protected:
  // The branch uses the pager (IDUSAPGEDIG 'S') and register 001 talks to the MF-e directly
  // without a shared device, so the tests vary only the sale's origin and the pager address.
  void SetUp() override {
    EngineTest::SetUp();
    set_log_clock(&log_day);
    insert("FILIAL", {{"CDFILIAL", "0090"}});
    insert("PARAVEND", {{"CDFILIAL", "0090"}, {"IDUSAPGEDIG", "S"}});
    insert("CAIXA", {{"CDFILIAL", "0090"},
                     {"CDCAIXA", "001"},
                     {"IDUTLCOMUDIRMFE", "S"},
                     {"IDUTILSATCOMP", "N"}});
  }
  void TearDown() override {
    // The log clock is cleared before the base teardown so no later test keeps this fixed day.
    set_log_clock(nullptr);
    EngineTest::TearDown();
  }
  void insert(const std::string &table, const test_support::Columns &columns) {
    test_support::insert_row(connection(), table, columns);
  }
  // Always sale 0000000007 of register 001 with no coupon number yet; origin BAL_ZEL is a counter
  // sale that goes to the pager, MES_ZEL is not.
  void a_sale(const std::string &origin) {
    insert("VENDA", {{"CDFILIAL", "0090"},
                     {"CDCAIXA", "001"},
                     {"NRSEQVENDA", "0000000007"},
                     {"IDORIGEMVENDA", origin},
                     {"IDIMPVENDA", "N"},
                     {"NRNOTAFISCALCE", Variant::null()}});
  }
  // The pager's base address lives in GERPARAMGERAL row 1, so changing it means deleting the old
  // row first.
  void pager_at(const std::string &address) {
    insert("GERPARAMGERAL", {{"CDGERPARAM", "1"}, {"CDURLPGEDIG", address}});
  }
  // Reads one column of sale 0000000007; rows.at(0) throws if the sale is missing.
  Variant column(const std::string &name) {
    return connection()
        .query("SELECT " + name + " FROM VENDA WHERE NRSEQVENDA = '0000000007'",
               {})
        .rows.at(0)
        .at(0);
  }
  // Coupon 000123 and QR text "QR" are fixed; the NRNOTAFISCALCE checks rely on that number.
  Variant update() {
    return AtualizaVendaSat(point_module(), "0090", "001", "0000000007",
                            "000123", "QR", an_answer());
  }
  std::vector<std::string> sale_log() {
    return test_support::log_messages(sale_log_path(log_day()));
  }

  // Members are built in this order: the temporary home, the fake HTTPS service, then ZEL_CA_FILE
  // set to the service's CA file so the pager client accepts its certificate.
  test_support::TemporaryHome home_{"sat_pager"};
  FakeService service_;
  ScopedEnv trust_{"ZEL_CA_FILE", FakeService::ca_file()};
};

TEST_P(SatPagerTest, ACounterSaleIsFollowedOnThePager) {
  pager_at(service_.base_url());
  a_sale("BAL_ZEL");
  service_.answer(200, kAnswerDocument);
  CollectingMessageSink messages;
  EXPECT_EQ(update(), Variant(true));
  // Exactly one request, to /order; a second request would fail here.
  ASSERT_EQ(service_.received().size(), 1u);
  EXPECT_EQ(service_.received()[0].path, "/order");
  EXPECT_EQ(column("CDPEDPGEDIG").as_string(), "ORD-77");
  EXPECT_EQ(column("CDURLQRCODEPGE").as_string(), "https://pager.test/q/77");
  EXPECT_EQ(column("NRNOTAFISCALCE").as_string(), "000123");
  EXPECT_TRUE(messages.messages().empty());
  const auto log = sale_log();
  // The three pager lines must follow each other; ASSERT_LE makes sure three lines exist from the
  // found one before the slice is taken.
  const auto at = std::find(log.begin(), log.end(), "Integra pager sat");
  ASSERT_LE(at + 3, log.end());
  EXPECT_EQ(
      std::vector<std::string>(at, at + 3),
      (std::vector<std::string>{"Integra pager sat", "Set pager sat", "ok"}));
}

// A pager that does not answer tells the user, a pager step that fails is
// logged; neither keeps the coupon from being stored, and the answer is true.
TEST_P(SatPagerTest, AFailingPagerStillAnswersTrue) {
  struct Case {
    const char *name;
    bool unreachable;
    bool statement_fails;
    bool message;
    const char *log_line_prefix;
  };
  // The unreachable case points at a closed local port, so the connection fails and one message of
  // kind 0 is shown; the other reaches the service but a statement fails, which only leaves an
  // "except: " log line.
  const std::vector<Case> cases = {
      {"the service cannot be reached", true, false, true, nullptr},
      {"a statement of the pager step fails", false, true, false, "except: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // a_sale and pager_at insert fixed keys, so each case starts from empty tables.
    connection().execute("DELETE FROM VENDA", {});
    connection().execute("DELETE FROM GERPARAMGERAL", {});
    pager_at(c.unreachable ? "https://127.0.0.1:" +
                                 std::to_string(test_support::closed_port())
                           : service_.base_url());
    a_sale("BAL_ZEL");
    CollectingMessageSink messages;
    // The update's own statements are the coupon, the sale parameters and the
    // origin; the fourth is the pager's first.
    if (c.statement_fails)
      db::inject_failure_at_run(4);
    EXPECT_EQ(update(), Variant(true));
    // Failure injection is switched off before the checks below run their own queries.
    db::inject_failure_at_run(0);
    EXPECT_EQ(column("NRNOTAFISCALCE").as_string(), "000123");
    // In both cases no pager order id is stored.
    EXPECT_TRUE(column("CDPEDPGEDIG").is_empty());
    if (c.message) {
      ASSERT_EQ(messages.messages().size(), 1u);
      EXPECT_EQ(messages.messages()[0].text,
                msgPadrao().Msg("FALHA_CONEXAO_PAGER"));
      EXPECT_EQ(messages.messages()[0].kind, 0);
    } else {
      EXPECT_TRUE(messages.messages().empty());
    }
    if (c.log_line_prefix != nullptr) {
      EXPECT_TRUE(
          test_support::has_line_starting(sale_log(), c.log_line_prefix));
    }
  }
}

// A MES_ZEL sale is stored and answered true without any request to the pager.
TEST_P(SatPagerTest, OnlyCounterSalesGoToThePager) {
  pager_at(service_.base_url());
  a_sale("MES_ZEL");
  EXPECT_EQ(update(), Variant(true));
  EXPECT_TRUE(service_.received().empty());
}

// Instantiates the TEST_P tests of SatPagerTest; without it none of them runs.
ZEL_ENGINE_TEST_SUITE(SatPagerTest);

} // namespace
} // namespace zel
