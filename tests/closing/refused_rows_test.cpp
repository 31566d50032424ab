// A row the database itself refuses during a closing (a trigger stands in for a full disk, a
// constraint or a lock timeout): the sale rows a closing sends without waiting still fail the
// closing and leave nothing behind, and an item tax update, whose failure the closing swallows,
// is undone alone with the items after it left as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "db/connection.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

class RefusedRows : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  void SetUp() override {
    EngineTest::SetUp();
    document_ = test_support::example_json("table_order.json");
  }

  std::string close() {
    api::ClosingDocument doc = api::parse_closing_document(document_);
    return setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()},
                                doc.params, doc.output)
        .as_string();
  }

  // Makes the database refuse `event` on `table` for the rows `condition` picks.
  void refuse(const std::string& event, const std::string& table, const std::string& condition) {
    if (engine() == db::Engine::SQLite) {
      connection().execute_script("CREATE TRIGGER zel_refuse BEFORE " + event + " ON " + table +
                                  " WHEN " + condition +
                                  " BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    } else {
      connection().execute_script(
          "CREATE OR REPLACE FUNCTION zel_refuse() RETURNS trigger LANGUAGE plpgsql AS "
          "$$ BEGIN RAISE EXCEPTION 'row refused'; END $$; "
          "CREATE TRIGGER zel_refuse BEFORE " + event + " ON " + table +
          " FOR EACH ROW WHEN (" + condition + ") EXECUTE FUNCTION zel_refuse()");
    }
  }
  void accept_again(const std::string& table) {
    connection().execute_script(engine() == db::Engine::SQLite
                                    ? "DROP TRIGGER zel_refuse"
                                    : "DROP TRIGGER zel_refuse ON " + table);
  }

  // Row counts of the tables a sale writes, as another host sees them.
  std::string sale_rows() {
    std::string text;
    for (const char* table : {"VENDA", "ITEMVENDA", "ITVENDAIMPOS", "MOVCAIXA"}) {
      text += std::string(table) + "=" +
              database().connect()->query(std::string("SELECT COUNT(*) FROM ") + table, {})
                  .rows[0][0].as_string() +
              " ";
    }
    return text;
  }

  test_support::TemporaryHome home_{"refused"};
  api::Json document_;
};

TEST_P(RefusedRows, ARefusedSaleRowFailsTheClosingAndLeavesNothing) {
  struct Case {
    const char* table;
    const char* condition;
  };
  const Case cases[] = {
      {"VENDA", "1 = 1"},
      {"ITEMVENDA", "NEW.NRSEQUITVEND = '002'"},
      {"ITVENDAIMPOS", "NEW.NRSEQUITVEND = '003'"},
      {"MOVCAIXA", "1 = 1"},
  };
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string before = sale_rows();
    refuse("INSERT", c.table, c.condition);
    const std::string result = close();
    EXPECT_NE(result.find("row refused"), std::string::npos) << result;
    EXPECT_FALSE(module.InTransaction());
    EXPECT_EQ(sale_rows(), before);

    accept_again(c.table);
    EXPECT_EQ(close().size(), 10u);
    EXPECT_NE(sale_rows(), before);
  }
}

// The tab clearing sends its deletions without waiting: one the database refuses still fails the
// clearing, and with it the closing, and leaves the tab, its table and the sale as they were.
TEST_P(RefusedRows, ARefusedClearingFailsTheClosingAndLeavesTheTabAndTheSale) {
  struct Case {
    const char* event;
    const char* table;
    const char* condition;
  };
  const Case cases[] = {
      {"DELETE", "ITCOMANDAVEN", "OLD.NRPRODCOMVEN = '002'"},
      {"DELETE", "COMANDAVEN", "1 = 1"},
      {"DELETE", "VENDAREST", "1 = 1"},
  };
  // What the order holds in the restaurant tables, and how many tables are free.
  auto order_rows = [&] {
    std::string text;
    for (const char* table : {"ITCOMANDAVEN", "COMANDAVEN", "VENDAREST"}) {
      text += std::to_string(count(std::string("SELECT COUNT(*) FROM ") + table)) + " ";
    }
    return text + std::to_string(count("SELECT COUNT(*) FROM MESA WHERE IDSTMESAAUX = 'D'"));
  };
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + c.table);
    const std::string sale_before = sale_rows();
    const std::string order_before = order_rows();
    refuse(c.event, c.table, c.condition);
    const std::string result = close();
    EXPECT_NE(result.find("row refused"), std::string::npos) << result;
    EXPECT_FALSE(module.InTransaction());
    EXPECT_EQ(sale_rows(), sale_before);
    EXPECT_EQ(order_rows(), order_before);
    accept_again(c.table);
  }
  EXPECT_EQ(close().size(), 10u);
}

TEST_P(RefusedRows, ARefusedTaxUpdateIsSkippedWithTheItemsAfterIt) {
  point_module();
  refuse("UPDATE", "ITVENDAIMPOS", "NEW.NRSEQUITVEND = '002'");
  const std::string sale = close();
  ASSERT_EQ(sale.size(), 10u) << sale;
  // Only the update writes the PIS/COFINS base: the first item has it, the refused one and the
  // one after it were never adjusted.
  const db::RowSet rows = database().connect()->query(
      "SELECT NRSEQUITVEND, VRBCPISCOFINS FROM ITVENDAIMPOS WHERE NRSEQVENDA = :N "
      "ORDER BY NRSEQUITVEND",
      {{"N", sale}});
  ASSERT_EQ(rows.rows.size(), 3u);
  EXPECT_FALSE(rows.rows[0][1].is_null());
  EXPECT_TRUE(rows.rows[1][1].is_null());
  EXPECT_TRUE(rows.rows[2][1].is_null());
}

ZEL_ENGINE_TEST_SUITE(RefusedRows);

}  // namespace
}  // namespace zel
