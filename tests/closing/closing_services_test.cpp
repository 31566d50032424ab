// A whole counter closing with an electronic coupon whose pager and cash-back services cannot be
// reached: the sale stands, the closing answers its number, and the user and the sale log learn
// what became of the integrations.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "core/messages.h"
#include "core/text.h"
#include "integrations/partner_folder.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/fake_service.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

class ClosingWithUnreachableServices : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  // The counter order of the examples, its consumer known to the cash-back platform by phone and
  // 5.00 of cash-back reserved.
  api::ClosingDocument counter_order_with_cashback() {
    api::Json document = test_support::example_json("nfce_order.json");
    for (api::Json& item : document["datasets"]["cdsItensVenda"]) {
      item["NRTELGCOM"] = "11999990000";
      item["VRDESCGCOM"] = 5.0;
      item["IDRESERVEGCOM"] = "RES-1";
      item["IDCONSUMERGCOM"] = "CON-1";
    }
    return api::parse_closing_document(document);
  }

  test_support::TemporaryHome home_{"closing-services"};
};

TEST_P(ClosingWithUnreachableServices, TheSaleStandsAndEveryFailureIsTold) {
  point_module();
  testing::PartnerFolder partners;
  partners.load();
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(test_support::closed_port());
  auto db = database().connect();
  db->execute("UPDATE GERPARAMGERAL SET CDURLPGEDIG = :U, CDURLGCOM = :U",
              {{"U", Variant(nowhere)}});
  db->execute("UPDATE PARAVEND SET IDUSAPGEDIG = 'S'", {});
  db->execute("UPDATE LOJA SET IDUTLINTEGCOM = 'S'", {});
  api::ClosingDocument doc = counter_order_with_cashback();

  CollectingMessageSink host;
  const std::string sale =
      setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params,
                           doc.output)
          .as_string();
  ASSERT_EQ(sale.size(), 10u) << sale;
  EXPECT_FALSE(TrdmFuncoesGeral::instance().InTransaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND NRSEQVENDA = '" + sale +
                  "'"),
            1);
  EXPECT_FALSE(boUtilGCOM);

  // The pager once, the platform for each of three reports and three releases, then what became
  // of the sale's cash-back.
  std::vector<std::string> texts;
  for (const HostMessage& m : host.messages()) {
    texts.push_back(std::to_string(m.kind) + " " + m.text);
  }
  const std::string pager = "0 " + msgPadrao().Msg("FALHA_CONEXAO_PAGER");
  const std::string platform = "0 " + msgPadrao().Msg("FALHA_GCOM");
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0], pager);
  for (size_t i = 1; i < 7; ++i) EXPECT_EQ(texts[i], platform) << i;
  EXPECT_EQ(texts[7].rfind("3 Venda " + sale + " gravada", 0), 0u) << texts[7];
  EXPECT_NE(texts[7].find("não pôde ser liberada"), std::string::npos) << texts[7];

  std::ifstream log(sale_log_path(DateTime::now()), std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  const std::string sale_log = text.str();
  const size_t reported = sale_log.find(Utf8ToCp1252(host.messages()[7].text));
  ASSERT_NE(reported, std::string::npos);
  // The closing still ended as every closing does, after the report.
  EXPECT_NE(sale_log.find("****FIM DA VENDA*****", reported), std::string::npos);
}

ZEL_ENGINE_TEST_SUITE(ClosingWithUnreachableServices);

}  // namespace
}  // namespace zel
