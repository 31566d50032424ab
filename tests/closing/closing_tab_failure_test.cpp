// A closing whose tab clearing fails where the clearing's result is not the closing's answer: the
// sale stays recorded and the user learns why the tab was not cleared.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "core/messages.h"
#include "core/text.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

class ClosingWithFailedTabClearing : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  test_support::TemporaryHome home_{"tab-failure"};
};

TEST_P(ClosingWithFailedTabClearing, TheSaleStaysCommittedAndTheHostAndSaleLogAreTold) {
  point_module();
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/examples/table_order.json", std::ios::binary);
  std::stringstream document;
  document << in.rdbuf();
  api::ClosingDocument doc = api::parse_closing_document(api::Json::parse(document.str()));
  doc.params[33] = Variant(int64_t{3});  // kind of order: clear the tab alone
  database().connect()->execute_script("DROP TABLE CHECKINMESPOS");
  const int64_t tab_items = count("SELECT COUNT(*) FROM ITCOMANDAVEN WHERE NRVENDAREST = '0000000001'");
  ASSERT_GT(tab_items, 0);

  CollectingMessageSink host;
  const std::string sale =
      setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params,
                           doc.output)
          .as_string();
  ASSERT_EQ(sale.size(), 10u) << sale;
  EXPECT_FALSE(TrdmFuncoesGeral::instance().InTransaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE NRSEQVENDA = '" + sale + "'"), 1);
  // The failed clearing is undone whole: the tab still shows everything, not half of it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ITCOMANDAVEN WHERE NRVENDAREST = '0000000001'"),
            tab_items);
  EXPECT_EQ(count("SELECT COUNT(*) FROM COMANDAVEN WHERE NRVENDAREST = '0000000001'"), 1);

  ASSERT_EQ(host.messages().size(), 1u);
  const HostMessage& message = host.messages()[0];
  EXPECT_EQ(message.kind, 3);
  EXPECT_EQ(message.text.rfind("setLimpaMesaComanda ->", 0), 0u) << message.text;
  EXPECT_NE(LowerCase(message.text).find("checkinmespos"), std::string::npos) << message.text;

  std::ifstream log(sale_log_path(DateTime::now()), std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find(message.text), std::string::npos);
  EXPECT_NE(text.str().find("****FIM DA VENDA*****"), std::string::npos);
}

ZEL_ENGINE_TEST_SUITE(ClosingWithFailedTabClearing);

}  // namespace
}  // namespace zel
