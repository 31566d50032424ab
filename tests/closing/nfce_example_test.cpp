// The NFC-e closing example end to end on the demo database: the sale committed with the access
// key the partner package made for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "integrations/partner_folder.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

api::ClosingDocument example(const std::string& name) {
  return api::parse_closing_document(test_support::example_json(name));
}

// The access key's check digit: modulo 11 over the first 43 digits, weights 2 to 9 from the
// right; a remainder of 0 or 1 gives 0.
bool check_digit_holds(const std::string& key) {
  int sum = 0;
  for (int i = 0; i < 43; ++i) sum += (key[i] - '0') * (2 + (42 - i) % 8);
  const int remainder = sum % 11;
  return key[43] - '0' == (remainder < 2 ? 0 : 11 - remainder);
}

class NfceExampleClosing : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  db::RowSet rows(const std::string& sql) { return database().connect()->query(sql, {}); }

  test_support::TemporaryHome home_{"nfce-example"};
};

TEST_P(NfceExampleClosing, TheSaleIsCommittedWithItsNfceKeyAndPendingStatus) {
  testing::PartnerFolder partners;
  partners.load();
  point_module();
  api::ClosingDocument doc = example("nfce_order.json");
  const Variant result = setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params, doc.output);
  ASSERT_EQ(result.as_string().size(), 10u) << result.as_string();

  // Read on a connection of its own: what it sees was committed.
  const db::RowSet sale = rows(
      "SELECT NRACESSONFCE, IDSTATUSNFCE, NRNOTAFISCALCE, CDSERIENFCE, IDTPAMBNFCE, "
      "NRLANCTONFCE, NRINSJURIEST FROM VENDA WHERE NRSEQVENDA = '" +
      result.as_string() + "'");
  ASSERT_EQ(sale.rows.size(), 1u);
  const std::vector<Variant>& row = sale.rows[0];
  const std::string key = row[0].as_string();
  ASSERT_EQ(key.size(), 44u) << key;
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c); }))
      << key;
  EXPECT_TRUE(check_digit_holds(key)) << key;
  // The branch's state (São Paulo, 35) and registration number, the register as the series.
  EXPECT_EQ(key.substr(0, 2), "35");
  EXPECT_EQ(key.substr(6, 14), row[6].as_string());
  EXPECT_EQ(key.substr(22, 3), "001");
  EXPECT_EQ(key.substr(25, 9), "000004321");
  EXPECT_EQ(row[1].as_string(), "P");
  EXPECT_EQ(row[2].as_string(), "4321");
  EXPECT_EQ(row[3].as_string(), "001");
  EXPECT_EQ(row[4].as_string(), "2");
  EXPECT_EQ(row[5].as_string().substr(2), key.substr(35, 8));
  EXPECT_FALSE(TrdmFuncoesGeral::instance().InTransaction());
}

ZEL_ENGINE_TEST_SUITE(NfceExampleClosing);

}  // namespace
}  // namespace zel
