// The loyalty closing example end to end on the demo database, with the reference partner
// package answering from the example's script: the 4ALL refusal marks the sale, the online
// loyalty balance reaches the user, and the NFC-e reply texts come back in the output array.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "core/messages.h"
#include "integrations/partner_folder.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/examples.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

using test_support::example_text;

class LoyaltyExampleClosing : public test_support::EngineTest {
 protected:
  bool with_demo() const override { return true; }
  db::RowSet rows(const std::string& sql) { return database().connect()->query(sql, {}); }

  test_support::TemporaryHome home_{"loyalty-example"};
};

TEST_P(LoyaltyExampleClosing, PartnersAnswerAndTheSaleCarriesTheirMarks) {
  testing::PartnerFolder partners;
  partners.write_file("partner_script.json", example_text("loyalty_partner_script.json"));
  partners.load();
  point_module();
  api::ClosingDocument doc =
      api::parse_closing_document(api::Json::parse(example_text("loyalty_order.json")));
  CollectingMessageSink sink;
  const Variant result = setConcluiFechamento(TrdmFuncoesGeral::instance(), {doc.datasets.slots.begin(), doc.datasets.slots.end()}, doc.params, doc.output);
  const std::string sale = result.as_string();
  ASSERT_EQ(sale.size(), 10u) << sale;

  const db::RowSet marks =
      rows("SELECT IDENVIOFID4ALL, IDIMPVENDA FROM VENDA WHERE NRSEQVENDA = '" + sale + "'");
  ASSERT_EQ(marks.rows.size(), 1u);
  EXPECT_EQ(marks.rows[0][0].as_string(), "S");
  EXPECT_EQ(marks.rows[0][1].as_string(), "A");

  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].text, "Fidelidade: 38 pontos creditados, saldo de 120 pontos.");
  EXPECT_EQ(sink.messages()[0].kind, 0);

  EXPECT_EQ(doc.output[0].as_float(), 0.0);
  EXPECT_EQ(doc.output[1].as_string(), "100");
  EXPECT_EQ(doc.output[2].as_string(), "Autorizado o uso da NFC-e");
  EXPECT_EQ(doc.output[3].as_string(), "135260000012345");

  // The consumer's points: one "P" row per item, in the branch's points campaign.
  const db::RowSet points = rows(
      "SELECT NRSEQUITVEND, IDTPOPERITFIDEL, CDCONSUMIDOR FROM ITFIDELIDADE WHERE NRSEQVENDA = '" +
      sale + "' ORDER BY NRSEQUITVEND");
  ASSERT_EQ(points.rows.size(), 2u);
  EXPECT_EQ(points.rows[0][0].as_string(), "001");
  EXPECT_EQ(points.rows[1][0].as_string(), "002");
  EXPECT_EQ(points.rows[1][1].as_string(), "P");
  EXPECT_EQ(points.rows[1][2].as_string(), "0000000001");

  // The partners called, in order, with the sale.
  std::vector<std::string> entries;
  for (const auto& call : partners.journal()) entries.push_back(call["entry"]);
  EXPECT_EQ(entries, (std::vector<std::string>{"gerarChaveAcessoNFCe", "IntegracaoFid4All",
                                               "FidelidadeOnline", "NFCeOnline"}));
  EXPECT_EQ(partners.journal()[1]["args"],
            nlohmann::json({"VENDA", "https://fid4all.example/api", "", "0001", "001", sale}));
}

ZEL_ENGINE_TEST_SUITE(LoyaltyExampleClosing);

}  // namespace
}  // namespace zel
