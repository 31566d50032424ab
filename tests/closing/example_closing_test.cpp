// The example closing documents end to end on the demo database: recorded, cleared, committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "core/messages.h"
#include "core/rounding.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

api::ClosingDocument example(const std::string& name) {
  return api::parse_closing_document(test_support::example_json(name));
}

class ExampleClosing : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  db::RowSet rows(const std::string& sql) { return database().connect()->query(sql, {}); }

  test_support::TemporaryHome home_{"example"};
};

TEST_P(ExampleClosing, TheTableOrderIsRecordedAndItsTableFreed) {
  point_module();
  api::ClosingDocument doc = example("table_order.json");
  const Variant result = setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params, doc.output);
  ASSERT_EQ(result.as_string().size(), 10u) << result.as_string();
  const std::string sale = result.as_string();

  const db::RowSet header = rows("SELECT NRVENDAREST, NRMESA, IDSITUVENDA FROM VENDA WHERE "
                                 "NRSEQVENDA = '" + sale + "'");
  ASSERT_EQ(header.rows.size(), 1u);
  EXPECT_EQ(header.rows[0][0].as_string(), "0000000001");
  EXPECT_EQ(header.rows[0][1].as_string(), "001");
  EXPECT_EQ(header.rows[0][2].as_string(), "O");

  const db::RowSet items = rows("SELECT CDPRODUTO, QTPRODVEND, VRUNITVEND FROM ITEMVENDA WHERE "
                                "NRSEQVENDA = '" + sale + "' ORDER BY NRSEQUITVEND");
  ASSERT_EQ(items.rows.size(), 3u);
  EXPECT_EQ(items.rows[1][0].as_string(), "0002");
  EXPECT_EQ(items.rows[1][1].as_float(), 2);
  EXPECT_EQ(items.rows[1][2].as_float(), 7.5);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ITVENDAIMPOS WHERE NRSEQVENDA = '" + sale + "'")
                .rows[0][0].as_integer(),
            3);

  // The table is free and the paid tab left the floor; the other orders' tabs stay.
  EXPECT_EQ(rows("SELECT IDSTMESAAUX FROM MESA WHERE NRMESA = '001'").rows[0][0].as_string(), "D");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ITCOMANDAVEN WHERE NRVENDAREST = '0000000001'")
                .rows[0][0].as_integer(),
            0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ITCOMANDAVEN").rows[0][0].as_integer(), 6);
  EXPECT_FALSE(TrdmFuncoesGeral::instance().InTransaction());

  std::ifstream log(sale_log_path(DateTime::now()), std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("****FIM DA VENDA*****"), std::string::npos);
}

TEST_P(ExampleClosing, EachDemoOrderClosesAndLeavesItsFloorAsItsOriginSays) {
  point_module();
  struct Case {
    const char* file;
    const char* visit;      // the demo visit the order belongs to
    const char* recorded;   // VENDA.NRVENDAREST
    long tab_items_left;    // that visit's tab items after the closing
  };
  const Case cases[] = {
      // Tabs are cleared by their own terminals, not by a fiscal-printer closing.
      {"tab_order.json", "0000000002", "0000000002", 2},
      // A counter order is found by its QR code and leaves the floor.
      {"counter_order.json", "0000000004", "QR00000001", 0},
      // Delivery tabs are passed on, not cleared, at the closing.
      {"delivery_order.json", "0000000003", "0000000003", 2},
  };
  for (const Case& c : cases) {
    api::ClosingDocument doc = example(c.file);
    const std::string sale =
        setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params,
                             doc.output)
            .as_string();
    ASSERT_EQ(sale.size(), 10u) << c.file << ": " << sale;
    EXPECT_EQ(rows("SELECT NRVENDAREST FROM VENDA WHERE NRSEQVENDA = '" + sale + "'")
                  .rows[0][0]
                  .as_string(),
              c.recorded)
        << c.file;
    // Each payment of the order is a cash movement of the sale, and together they pay it.
    const db::RowSet paid =
        rows("SELECT COUNT(*), SUM(VRMOVIVEND) FROM MOVCAIXA WHERE NRSEQVENDA = '" + sale + "'");
    EXPECT_EQ(paid.rows[0][0].as_integer(), doc.datasets.slots[1]->RecordCount()) << c.file;
    EXPECT_EQ(Trunc2(paid.rows[0][1].as_float()),
              rows("SELECT VRTOTVENDA FROM VENDA WHERE NRSEQVENDA = '" + sale + "'")
                  .rows[0][0]
                  .as_float())
        << c.file;
    EXPECT_EQ(rows(std::string("SELECT COUNT(*) FROM ITCOMANDAVEN WHERE NRVENDAREST = '") +
                   c.visit + "'")
                  .rows[0][0]
                  .as_integer(),
              c.tab_items_left)
        << c.file;
  }
  // The same delivery order closed again is refused and records nothing.
  api::ClosingDocument again = example("delivery_order.json");
  const long before = rows("SELECT COUNT(*) FROM VENDA").rows[0][0].as_integer();
  EXPECT_EQ(setConcluiFechamento(TrdmFuncoesGeral::instance(), {again.datasets.slots.begin(), again.datasets.slots.end()},
                                 again.params, again.output)
                .as_string(),
            msgPadrao().Msg("Ven_Con"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA").rows[0][0].as_integer(), before);
}

ZEL_ENGINE_TEST_SUITE(ExampleClosing);

}  // namespace
}  // namespace zel
