// Promotions, gift vouchers and the electronic-invoice data written with a sale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formats.h"
#include "core/rounding.h"
#include "dataset/client_data_set.h"
#include "integrations/partner_folder.h"
#include "module/funcoes_geral.h"
#include "sales/order_fixture.h"
#include "sales/recording_fixture.h"
#include "sales/voucher_cards.h"

namespace zel::sales {
namespace {

using testing::fixture;
using testing::Order;
using testing::Table;

TEST(VoucherCards, SplitsAtSeparatorsOutsideQuotesAndDropsEmptyEntries) {
  struct Case {
    const char* text;
    std::vector<std::string> cards;
  };
  // "\r\n", "\n" and "\r" split like ";", and the empty pieces between them are dropped.
  const Case cases[] = {
      {"A;;B;C", {"A", "B", "C"}},
      {"A\r\nB\nC\r", {"A", "B", "C"}},
      {";;", {}},
      {"", {}},
      // Nothing is trimmed: blanks belong to the card number.
      {" A ; B", {" A ", " B"}},
      // A quoted section is one piece, with its quotes; the other quote inside it is plain text.
      {"'X;Y';Z", {"'X;Y'", "Z"}},
      {"\"1;2'3\";4", {"\"1;2'3\"", "4"}},
      {"A'B;C'D;E", {"A'B;C'D", "E"}},
      // An unclosed quote runs to the end.
      {"A;'B;C", {"A", "'B;C"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_voucher_cards(c.text), c.cards) << c.text;
  }
}

// Records sales against the branch loaded from nfce_branch in SetUp, then reads back the rows
// written for the sale, its promotions, vouchers and invoice.
class InvoiceDataTest : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    module_->adcFuncoesGerais().execute_script(fixture("nfce_branch"));
  }

  void run_fixture(const std::string& name, const std::vector<db::NamedValue>& params) {
    // Runs a fixture script with named parameters, which tests use to set branch switches before
    // recording.
    module_->adcFuncoesGerais().execute(fixture(name), params);
  }

  // A counter order of 30.00 that asks for an NFC-e of invoice 1234 in the test environment.
  static Order nfce_order(const std::string& series = "") {
    Order order = Order::counter();
    order.item("P1", 1, 30.00);
    // Mode "N" with IDVENDAGERENCIAL "N" asks for an NFC-e, as the switch cases below show.
    order.request().emission_mode = "N";
    order.request().IDVENDAGERENCIAL = "N";
    order.request().NRVENDAEXT = "1234";
    // The emission time comes back as DTEMISSAONFCE 2024-03-05 14:07:09, and in ISO form in the
    // key generator's arguments.
    order.request().nfce_emission_time = "2024-03-05 14:07:09";
    order.request().nfce_environment = "2";
    order.request().nfce_series = series;
    return order;
  }

  void configure_branch_nfce() {
    // The state code and branch tax number the key is made from; without them the key generator
    // fails.
    module_->nfce.CDESTADOIBGE = "35";
    module_->nfce.NRINSJURFILI = "12345678000195";
  }

  // The row of VENDA of a sale number.
  Table sale(const std::string& number) {
    // Filters the sales table by NRSEQVENDA, keeping its columns, so an unknown number yields an
    // empty table.
    Table all = read("sales");
    Table one;
    one.rows.columns = all.rows.columns;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all.text(i, "NRSEQVENDA") == number) one.rows.rows.push_back(all.rows.rows[i]);
    }
    return one;
  }
};

TEST_P(InvoiceDataTest, UsedPromotionsAreNumberedInOrderWithBlankValuesAsNull) {
  // Index 12 carries the promotions offered. Only rows flagged "S" in IDUTPROMOCOM are written,
  // numbered in set order, with their *COM fields landing in *VEN columns.
  extra_sets_[12] =
      ClientDataSet::from_rows({"IDUTPROMOCOM", "IDPROMOCOM", "NMPROMOCOM", "DSPROMOCOM",
                                "IDTPPROMOCOM", "IDTPDESCPROMO", "VRDESCPROMO", "VRVENDAPROMO"},
                               {{"S", "10", "Leve 3", "Leve 3 pague 2", "Q", "V", 5.5, ""},
                                {"N", "11", "Não usada", "", "Q", "V", 1.0, 2.0},
                                {"S", "12", "Combo", "Combo do dia", "C", "P", "", 25.9}});
  Order order = Order::counter();
  order.item("P1", 1, 30.00);
  ASSERT_EQ(record(order).as_string(), "0000000001");

  const Table promotions = read("promotions_written");
  ASSERT_EQ(promotions.size(), 2u);
  EXPECT_EQ(promotions.text(0, "NRSEQPROMOVEN"), "001");
  EXPECT_EQ(promotions.text(0, "IDPROMOVEN"), "10");
  EXPECT_EQ(promotions.text(0, "DSPROMOVEN"), "Leve 3 pague 2");
  EXPECT_EQ(promotions.number(0, "VRDESCPROMO"), 5.5);
  // An empty text in a value column is written as null.
  EXPECT_TRUE(promotions.null(0, "VRVENDAPROMO"));
  // The promotion not used is skipped, and the next one still takes the next number.
  EXPECT_EQ(promotions.text(1, "NRSEQPROMOVEN"), "002");
  EXPECT_EQ(promotions.text(1, "IDPROMOVEN"), "12");
  EXPECT_EQ(promotions.text(1, "IDTPPROMOVEN"), "C");
  EXPECT_EQ(promotions.text(1, "IDTPDESCPROMO"), "P");
  EXPECT_TRUE(promotions.null(1, "VRDESCPROMO"));
  EXPECT_EQ(promotions.number(1, "VRVENDAPROMO"), 25.9);
  EXPECT_EQ(promotions.text(1, "NRSEQVENDA"), "0000000001");
}

TEST_P(InvoiceDataTest, APromotionThatCannotBeWrittenStopsTheSale) {
  // The front end left out the promotion's code: unlike a voucher, a promotion is not optional.
  extra_sets_[12] = ClientDataSet::from_rows(
      {"IDUTPROMOCOM", "NMPROMOCOM", "DSPROMOCOM", "IDTPPROMOCOM", "IDTPDESCPROMO", "VRDESCPROMO",
       "VRVENDAPROMO"},
      {{"S", "Leve 3", "", "Q", "V", 5.5, 0.0}});
  Order order = Order::counter();
  order.item("P1", 1, 30.00);
  // On failure, record returns the error text rather than a sale number; the text names the
  // missing column and is also the last log line.
  const std::string result = record(order).as_string();
  EXPECT_NE(result.find("IDPROMOCOM"), std::string::npos) << result;
  EXPECT_EQ(log_lines().back(), "Exception: " + result);
  // Nothing of the promotions remains.
  EXPECT_EQ(read("promotions_written").size(), 0u);
}

TEST_P(InvoiceDataTest, VoucherCardsOfTheOrderAreRecordedOnePerCard) {
  Order order = Order::counter();
  // The tab's voucher text "A;;B;'C;D'" gives three cards, the quoted one kept with its quotes.
  order.item("P1", 1, 10.00).item("P2", 1, 5.00).tab("NRCARVALPRE", "A;;B;'C;D'");
  ASSERT_EQ(record(order).as_string(), "0000000001");
  const Table vouchers = read("vouchers_written");
  ASSERT_EQ(vouchers.size(), 3u);
  const char* const cards[] = {"A", "B", "'C;D'"};
  for (size_t i = 0; i < 3; ++i) {
    // Numbered "001" to "003" in card order.
    EXPECT_EQ(vouchers.text(i, "NRSEQVALPRE"), "00" + std::to_string(i + 1));
    EXPECT_EQ(vouchers.text(i, "CDCARTVALPRE"), cards[i]);
    EXPECT_EQ(vouchers.text(i, "NRSEQVENDA"), "0000000001");
  }
}

TEST_P(InvoiceDataTest, AVoucherFailureNeverStopsTheSale) {
  // A card that cannot be recorded ends the voucher step; an order without the column has none.
  module_->adcFuncoesGerais().execute_script(fixture("voucher_taken"));
  // With the service invoice switch on, both sales also get status "A" below.
  run_fixture("service_invoice_switch", {{"IDUTLNFSVENCONS", "S"}});
  Order clash = Order::counter();
  clash.item("P1", 1, 10.00).tab("NRCARVALPRE", "A;B;C");
  EXPECT_EQ(record(clash).as_string(), "0000000001");
  Order without = Order::counter();
  without.item("P1", 1, 10.00).without("NRCARVALPRE");
  EXPECT_EQ(record(without).as_string(), "0000000002");

  const Table vouchers = read("vouchers_written");
  ASSERT_EQ(vouchers.size(), 2u);
  EXPECT_EQ(vouchers.text(0, "CDCARTVALPRE"), "A");
  // The clashing sale's step stops at its failing card after "A", and the sale without the column
  // adds no card.
  EXPECT_EQ(vouchers.text(1, "CDCARTVALPRE"), "OUTRO");
  // Both sales went on to their invoice data in the same transaction.
  EXPECT_EQ(sale("0000000001").text(0, "IDSTATUSNFCE"), "A");
  EXPECT_EQ(sale("0000000002").text(0, "IDSTATUSNFCE"), "A");
}

TEST_P(InvoiceDataTest, AnNfceSaleStoresItsKeyNumberSeriesAndEmission) {
  zel::testing::PartnerFolder partners;
  partners.load();
  configure_branch_nfce();
  struct Case {
    const char* series;         // the request's series
    const char* stored_series;  // CDSERIENFCE, and the series the key is made for
  };
  // A blank series takes the cash register's code.
  const Case cases[] = {{"", "001"}, {" ", "001"}, {"7", "7"}};
  // Sales are numbered on across the cases: 0000000001 to 0000000003.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("series '") + c.series + "'");
    const std::string sale_number = record(nfce_order(c.series)).as_string();
    ASSERT_EQ(sale_number, Ajusta(std::to_string(++number), 10));
    const Table row = sale(sale_number);
    const std::string key = row.text(0, "NRACESSONFCE");
    ASSERT_EQ(key.size(), 44u);

    const nlohmann::json call = partners.journal().back();
    // The last call to the partner is the key generator, with state, tax number, series, invoice
    // number, "1", 0 and the emission time.
    ASSERT_EQ(call["entry"], "gerarChaveAcessoNFCe");
    EXPECT_EQ(call["args"], nlohmann::json({"35", "12345678000195", c.stored_series, "1234", "1", 0,
                                            "2024-03-05T14:07:09"}));
    // The 44-digit key starts with the state "35" and the year and month of emission, "2403".
    EXPECT_EQ(key.substr(0, 6), "352403");
    // Twelve digits from position 22: the series in three digits and the invoice number in nine,
    // for example "007000001234" for series "7".
    EXPECT_EQ(key.substr(22, 12), Ajusta(c.stored_series, 3) + "000001234");

    EXPECT_EQ(row.at(0, "DTEMISSAONFCE").as_date_time(), DateTime::encode(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(row.text(0, "NRNOTAFISCALCE"), "1234");
    EXPECT_EQ(row.text(0, "NRLANCTONFCE"),
              FormatDateTime("dd", DateTime::now()) + key.substr(35, 8));
    EXPECT_EQ(row.text(0, "IDTPAMBNFCE"), "2");
    EXPECT_EQ(row.text(0, "NRINSJURIEST"), "12345678000195");
    EXPECT_EQ(row.text(0, "CDSERIENFCE"), c.stored_series);
    EXPECT_EQ(row.text(0, "IDSTATUSNFCE"), "P");
    // What the closing reads of the invoice afterwards.
    EXPECT_EQ(module_->nfce_result.NRNOTAFISCALCE, "1234");
    EXPECT_EQ(module_->nfce_result.NRACESSONFCE, key);
    EXPECT_EQ(module_->nfce_result.numeric_code, key.substr(35, 8));
  }
}

TEST_P(InvoiceDataTest, TheInvoiceNumberNoLongerToBeVoidedInItsEnvironment) {
  zel::testing::PartnerFolder partners;
  partners.load();
  configure_branch_nfce();
  module_->adcFuncoesGerais().execute_script(fixture("voiding_requests"));
  ASSERT_EQ(record(nfce_order()).as_string(), "0000000001");
  const Table left = read("voiding_left");
  ASSERT_EQ(left.size(), 1u);
  // The one request left is of environment "1", not the sale's "2".
  EXPECT_EQ(left.text(0, "IDTPAMBNFCE"), "1");
}

TEST_P(InvoiceDataTest, TheSaleKindAndBranchSwitchesChooseTheInvoice) {
  zel::testing::PartnerFolder partners;
  partners.load();
  configure_branch_nfce();
  struct Case {
    const char* emission_mode;
    const char* management_sale;
    const char* integration;      // PARAVEND.IDUTLINTFACELE
    const char* service_invoice;  // FILIAL.IDUTLNFSVENCONS
    const char* status;           // IDSTATUSNFCE written, "" for none
  };
  // An NFC-e ("P") is written only for emission mode "N" with management sale "N" and integration
  // "N". The service invoice switch gives "A" whatever the mode, and the remaining cases write
  // none.
  const Case cases[] = {
      {"N", "N", "N", "N", "P"}, {"N", "N", "N", "S", "A"},  // a service invoice is never an NFC-e
      {"E", "N", "N", "S", "A"},                             // whatever the emission mode
      {"E", "S", "S", "S", "A"}, {"E", "N", "N", "N", ""},
      {"S", "N", "N", "N", ""},  {"N", "S", "N", "N", ""},  // a management sale
      {"N", "N", "S", "N", ""},  // the integration writes the NFC-e itself
      {"N", "", "N", "N", ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.emission_mode) + c.management_sale + c.integration +
                 c.service_invoice);
    // Both switches are set in every case, so each sale sees that case's values.
    run_fixture("invoice_integration_switch", {{"IDUTLINTFACELE", c.integration}});
    run_fixture("service_invoice_switch", {{"IDUTLNFSVENCONS", c.service_invoice}});
    Order order = nfce_order();
    order.request().emission_mode = c.emission_mode;
    order.request().IDVENDAGERENCIAL = c.management_sale;
    const std::string sale_number = record(order).as_string();
    ASSERT_EQ(sale_number, Ajusta(std::to_string(++number), 10));
    const Table row = sale(sale_number);
    EXPECT_EQ(row.text(0, "IDSTATUSNFCE"), c.status);
    if (std::string(c.status) == "A") {
      // A service-invoice sale gets a key of 44 zeros, the fixed note and the register's series
      // "001".
      EXPECT_EQ(row.text(0, "NRACESSONFCE"), std::string(44, '0'));
      EXPECT_EQ(row.text(0, "DSOBSSTATUSNFCE"),
                "Integração com a Nota Fiscal de Serviço Eletronica (NFS-e)");
      EXPECT_EQ(row.text(0, "NRNOTAFISCALCE"), "1234");
      EXPECT_EQ(row.text(0, "CDSERIENFCE"), "001");
      EXPECT_EQ(row.text(0, "IDTPAMBNFCE"), "2");
      EXPECT_EQ(row.text(0, "NRINSJURIEST"), "12345678000195");
      EXPECT_FALSE(row.null(0, "DTEMISSAONFCE"));
    } else if (std::string(c.status).empty()) {
      EXPECT_TRUE(row.null(0, "NRACESSONFCE"));
      EXPECT_TRUE(row.null(0, "NRNOTAFISCALCE"));
    }
  }
}

TEST_P(InvoiceDataTest, AKeyThatCannotBeMadeStopsTheSale) {
  // The branch's NFC-e data was not loaded: the partner cannot make a key without a state code.
  zel::testing::PartnerFolder partners;
  partners.load();
  const std::string result = record(nfce_order()).as_string();
  // A sale number is ten characters; anything else is the error text, which names the partner call
  // that failed.
  EXPECT_NE(result.size(), 10u) << result;
  EXPECT_NE(result.find("gerarChaveAcessoNFCe"), std::string::npos) << result;
  EXPECT_EQ(log_lines().back(), "Exception: " + result);
}

ZEL_ENGINE_TEST_SUITE(InvoiceDataTest);

}  // namespace
}  // namespace zel::sales
