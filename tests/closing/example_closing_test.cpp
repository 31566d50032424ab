// The example closing documents end to end on the demo database: recorded, cleared, committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

api::ClosingDocument example(const std::string& name) {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return api::parse_closing_document(api::Json::parse(text.str()));
}

class ExampleClosing : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  void SetUp() override {
    EngineTest::SetUp();
    home_ = fs::temp_directory_path() / ("zel-example-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    saved_home_ = DsDirCad;
    DsDirCad = home_.string() + "/";
  }
  void TearDown() override {
    set_sale_log_folder("");
    DsDirCad = saved_home_;
    fs::remove_all(home_);
    EngineTest::TearDown();
  }
  db::RowSet rows(const std::string& sql) { return database().connect()->query(sql, {}); }

  fs::path home_;
  std::string saved_home_;
};

TEST_P(ExampleClosing, TheTableOrderIsRecordedAndItsTableFreed) {
  point_module();
  api::ClosingDocument doc = example("table_order.json");
  const Variant result = setConcluiFechamento(
      {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params, doc.output);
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

ZEL_ENGINE_TEST_SUITE(ExampleClosing);

}  // namespace
}  // namespace zel
