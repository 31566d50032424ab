// A sale with its payments recorded through zel batch, and the balance evolution through zel
// call, as a user runs them: a real process, then the rows it left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/rounding.h"
#include "db/connection.h"
#include "support/engines.h"
#include "support/zel_process.h"

namespace zel {
namespace {

using test_support::run_zel;

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

class SalePaymentsCliTest : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }

  double sum(const std::string& sql) {
    const db::RowSet rows = connection().query(sql, {});
    return rows.rows.empty() ? 0 : rows.rows[0][0].as_float();
  }
};

// The counter order of the examples, recorded and committed: the items' totals, the sale total
// and the cash agree to the cent.
TEST_P(SalePaymentsCliTest, RecordedSaleAddsUpWithItsPayments) {
  std::ifstream file(std::filesystem::path(ZEL_SOURCE_DIR) / "examples" / "counter_order.json");
  const nlohmann::ordered_json example = nlohmann::ordered_json::parse(file);
  // The closing's parameter array by the position each recording parameter takes from it.
  const int from_closing[] = {0,  1,  29, 2,  3,  4,  9,  6,  7,  12, 11, 13, 14, 15, 21, 22,
                              23, 24, 25, 26, 27, 28, 16, 17, 18, 19, 20, 31, 32, 10, 34, 35,
                              36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50};
  nlohmann::ordered_json args = nlohmann::ordered_json::array();
  for (int index : from_closing) args.push_back(example["params"][index]);
  args[2] = "2026-12-12T08:00:00";  // a date the closing converts from its own parameter
  args.push_back("");               // the result
  nlohmann::ordered_json calls = nlohmann::ordered_json::array();
  calls.push_back({{"op", "setGeraVendas"}, {"args", args}, {"datasets", example["datasets"]}});
  calls.push_back({{"op", "CommitTrans"}, {"args", nlohmann::ordered_json::array()}});

  const auto r = run_zel("batch --db " + quoted(database().url()) + " -", calls.dump());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string sale = r.answer[0]["args"][46].get<std::string>();
  ASSERT_EQ(sale.size(), 10u) << r.out;

  const size_t payments = example["datasets"]["cdsMovCaixa"].size();
  const db::RowSet movements = connection().query(
      "SELECT NRSEQUMOVI FROM MOVCAIXA WHERE NRSEQVENDA = :S ORDER BY 1", {{"S", Variant(sale)}});
  ASSERT_EQ(movements.rows.size(), payments);
  double items = 0;
  for (const auto& row : connection()
                             .query("SELECT QTPRODVEND, VRUNITVEND, VRUNITVENDCL, VRACRITVEND, "
                                    "VRDESITVEND FROM ITEMVENDA",
                                    {})
                             .rows) {
    items += Trunc2(row[0].as_float() * (row[1].as_float() + row[2].as_float())) +
             row[3].as_float() - row[4].as_float();
  }
  const double total = sum("SELECT VRTOTVENDA FROM VENDA");
  const double cash = sum("SELECT SUM(VRMOVIVEND) FROM MOVCAIXA");
  EXPECT_GT(total, 0);
  EXPECT_EQ(Trunc2(items), total);
  EXPECT_EQ(Trunc2(cash), total);
}

TEST_P(SalePaymentsCliTest, EvoluiSaldoEvolvesEveryFamilyOfTheBranch) {
  connection().execute_script(
      "INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, "
      "VRSALDCONEXT) VALUES ('0000000002', '0000000001', '001', '2026-03-01 10:00:00', '001', 8), "
      "('0000000002', '0000000001', '001', '2026-03-02 10:00:00', '001', -3), "
      "('0000000002', '0000000001', '010', '2026-03-02 11:00:00', '001', 5)");
  const auto r = run_zel("call EvoluiSaldo --db " + quoted(database().url()) +
                         " '[\"0000000002\", \"0000000001\", \"0001\", \"2026-03-01T00:00:00\"]'");
  ASSERT_EQ(r.status, 0) << r.out;
  const db::RowSet rows = connection().query(
      "SELECT VRSALDACUMEXT FROM EXTRATOCONS ORDER BY CDFAMILISALD, DTMOVEXTCONS", {});
  ASSERT_EQ(rows.rows.size(), 3u);
  EXPECT_EQ(rows.rows[0][0].as_float(), 8.00);
  EXPECT_EQ(rows.rows[1][0].as_float(), 5.00);
  EXPECT_EQ(rows.rows[2][0].as_float(), 5.00);
}

ZEL_ENGINE_TEST_SUITE(SalePaymentsCliTest);

}  // namespace
}  // namespace zel
