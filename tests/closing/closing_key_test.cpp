// Closing keys through the closing's own door (zel close, zel_close, the C++ API): a keyed closing
// sent again answers its first answer and records nothing; the key with another order is refused;
// a refused closing keeps nothing; expired keys go by themselves.
#include <gtest/gtest.h>

#include <fstream>

#include "api/batch.h"
#include "api/keyed_closing.h"
#include "closing/closing_keys.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

using api::Json;

class ClosingKeyTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }

  api::ClosingAnswer close(const Json& document) {
    api::ClosingDocument closing = api::parse_closing_document(document);
    return api::closing_runner()(closing, {});
  }
  Json keyed(Json document, const std::string& key) {
    document["closing_key"] = key;
    return document;
  }
  int64_t sales() { return count("SELECT COUNT(*) FROM VENDA"); }
  int64_t keys() { return count("SELECT COUNT(*) FROM ZELCHAVEFECH"); }
  void age_key(const std::string& key, int64_t seconds_ago, bool drop_answer) {
    auto c = database().connect();
    c->execute(std::string("UPDATE ZELCHAVEFECH SET NRSEGGRAVACAO = :T") +
                   (drop_answer ? ", DSRESPOSTA = NULL" : "") + " WHERE CDCHAVEFECH = :K",
               {{"T", Variant(seconds_now() - seconds_ago)}, {"K", Variant(key)}});
  }

  test_support::TemporaryHome home_{"closing_key"};
  const Json table_order_ = test_support::example_json("table_order.json");
};

TEST_P(ClosingKeyTest, TheSameKeyAnswersTheFirstAnswerAndRecordsNothingMore) {
  point_module();
  const api::ClosingAnswer first = close(keyed(table_order_, "register-001/attempt-1"));
  const std::string sale = first.envelope["result"];
  ASSERT_EQ(sale.size(), 10u) << first.envelope.dump();
  EXPECT_FALSE(first.repeat);
  EXPECT_EQ(keys(), 1);

  for (int again = 0; again < 2; ++again) {
    const api::ClosingAnswer repeat = close(keyed(table_order_, "register-001/attempt-1"));
    EXPECT_TRUE(repeat.repeat);
    EXPECT_EQ(api::answer_text(repeat.envelope), api::answer_text(first.envelope));
  }
  EXPECT_EQ(sales(), 1);

  // The same order under a new key is a new closing attempt: a second sale.
  const api::ClosingAnswer other = close(keyed(table_order_, "register-001/attempt-2"));
  EXPECT_FALSE(other.repeat);
  EXPECT_NE(other.envelope["result"], sale);
  EXPECT_EQ(sales(), 2);
  // And without a key nothing changes: every send is a sale.
  EXPECT_FALSE(close(table_order_).repeat);
  EXPECT_EQ(sales(), 3);
  EXPECT_EQ(keys(), 2);
}

TEST_P(ClosingKeyTest, TheKeyWithAnotherRequestIsRefusedAndRunsNothing) {
  point_module();
  ASSERT_EQ(close(keyed(table_order_, "K1")).envelope["result"].get<std::string>().size(), 10u);
  Json changed = keyed(table_order_, "K1");
  changed["datasets"]["cdsMovCaixa"][0]["VRMOVIVEND"] = 999.99;
  try {
    close(changed);
    FAIL() << "a changed request was answered";
  } catch (const api::ClosingKeyConflict& e) {
    EXPECT_EQ(e.retry_after_s(), 0);
    EXPECT_NE(std::string(e.what()).find("another closing request"), std::string::npos) << e.what();
  }
  EXPECT_EQ(sales(), 1);
}

TEST_P(ClosingKeyTest, ARefusedClosingKeepsNothingAndTheFixedOrderTakesTheKey) {
  point_module();
  const Json delivery = test_support::example_json("delivery_order.json");
  ASSERT_EQ(close(delivery).envelope["result"].get<std::string>().size(), 10u);
  // The same delivery order again is refused ("already recorded"): the key is not kept.
  const api::ClosingAnswer refused = close(keyed(delivery, "DLV-attempt"));
  ASSERT_NE(refused.envelope["result"].get<std::string>().size(), 10u);
  EXPECT_FALSE(refused.sale_recorded);
  EXPECT_EQ(keys(), 0);
  EXPECT_EQ(sales(), 1);
  // The register fixes the order (another order number) and sends it with the same key.
  Json fixed = keyed(delivery, "DLV-attempt");
  fixed["params"][10] = "0000000004";
  const api::ClosingAnswer recorded = close(fixed);
  EXPECT_EQ(recorded.envelope["result"].get<std::string>().size(), 10u)
      << recorded.envelope.dump();
  EXPECT_FALSE(recorded.repeat);
  EXPECT_EQ(sales(), 2);
  EXPECT_EQ(keys(), 1);
}

// The first attempt committed and died before it stored its answer: while it may still be
// finishing the repeat is told to come back; later it answers the sale with a kind-3 note.
TEST_P(ClosingKeyTest, ASaleWhoseAnswerWasNeverStoredIsAnsweredWithANote) {
  point_module();
  const api::ClosingAnswer first = close(keyed(table_order_, "died-after-commit"));
  const std::string sale = first.envelope["result"];
  ASSERT_EQ(sale.size(), 10u);

  age_key("died-after-commit", 0, true);
  try {
    close(keyed(table_order_, "died-after-commit"));
    FAIL() << "an attempt that may still be finishing was answered";
  } catch (const api::ClosingKeyConflict& e) {
    EXPECT_GT(e.retry_after_s(), 0);
  }

  age_key("died-after-commit", 3600, true);
  const api::ClosingAnswer late = close(keyed(table_order_, "died-after-commit"));
  EXPECT_TRUE(late.repeat);
  EXPECT_EQ(late.envelope["result"], sale);
  ASSERT_EQ(late.envelope["messages"].size(), 1u) << late.envelope.dump();
  EXPECT_EQ(late.envelope["messages"][0]["kind"], 3);
  EXPECT_NE(late.envelope["messages"][0]["text"].get<std::string>().find(sale), std::string::npos);
  EXPECT_EQ(late.envelope["output"], table_order_["output"]);
  EXPECT_EQ(sales(), 1);
}

TEST_P(ClosingKeyTest, KeysOlderThanTheConfiguredDaysArePrunedByTheModule) {
  struct Case {
    const char* settings;  // settings.json
    int64_t age_days;
    bool kept;
  };
  const Case cases[] = {
      {"{}", 6, true},
      {"{}", 8, false},
      {"{\"closing_key_days\": 1}", 2, false},
      {"{\"closing_key_days\": 30}", 8, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    point_module();  // a fresh instance prunes at its first keyed closing
    std::ofstream(home_.path() / "settings.json") << c.settings;
    const std::string old_key = "old-" + std::to_string(n);
    Json order = table_order_;
    ASSERT_EQ(close(keyed(order, old_key)).envelope["result"].get<std::string>().size(), 10u);
    age_key(old_key, c.age_days * 86400, false);
    point_module();
    ASSERT_EQ(close(keyed(order, "new-" + std::to_string(n))).envelope["result"]
                  .get<std::string>()
                  .size(),
              10u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZELCHAVEFECH WHERE CDCHAVEFECH = '" + old_key + "'"),
              c.kept ? 1 : 0)
        << c.settings << " age " << c.age_days;
    ++n;
  }
}

TEST_P(ClosingKeyTest, AKeyIsOneToSixtyFourPrintableCharacters) {
  point_module();
  const std::string too_long(65, 'k');
  for (const std::string& bad : {std::string(), too_long, std::string("tab\there"),
                                 std::string("caf\xc3\xa9")}) {
    EXPECT_THROW(close(keyed(table_order_, bad)), api::RequestError) << bad;
  }
  Json not_text = table_order_;
  not_text["closing_key"] = 12;
  EXPECT_THROW(close(not_text), api::RequestError);
  EXPECT_EQ(sales(), 0);
  EXPECT_EQ(close(keyed(table_order_, std::string(64, '~'))).envelope["result"]
                .get<std::string>()
                .size(),
            10u);
}

ZEL_ENGINE_TEST_SUITE(ClosingKeyTest);

}  // namespace
}  // namespace zel
