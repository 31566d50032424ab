/*
 * Tests the cash-back report of a sale from start to finish against a fake HTTPS platform. Each
 * test seeds the settings, store and product rows, inserts a sale with its items, loads the
 * store's settings with LoadDadosGCOM and then calls GeraCashBackGCOM. It then checks the request
 * the fake service received, the boolean answer and the lines of the day's cash-back log. The
 * fixture shares one fake service, one random token and one module, and every row and every call
 * goes through that module. Settings must be loaded before GeraCashBackGCOM, and the dispatcher
 * test expects an error when they are not. The last tests reach the same code through the api
 * dispatcher and through a separate zel batch process.
 */
#include "integrations/cashback_client.h"

#include <gtest/gtest.h>

#include <random>

#include "api/dispatcher.h"
#include "core/date_time.h"
#include "core/error.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/fake_service.h"
#include "support/temporary_home.h"
#include "support/zel_process.h"
#include "integrations/service_fixture.h"

namespace zel {
namespace {

using test_support::Columns;
using test_support::FakeService;
using test_support::ScopedEnv;

// An answer with error false counts as accepted, and its message is what the log is expected to
// repeat as "message: Saldo gerado".
const char* kAccepted = "<root><error>false</error><message>Saldo gerado</message></root>";

// Sale 0000000045 of branch 0001, register 002, store 01, whose store reports to the platform:
// two products and the service charge, cash-back of 5.00 used on a total of 100.00.
class CashbackClientTest : public test_support::EngineTest {
 protected:
  // Runs after the member initialisers, so service_ already has its base URL when the settings row
  // points CDURLGCOM at it; each request goes to that base plus /gcom and the operation name.
  void SetUp() override {
    EngineTest::SetUp();
    module_ = &point_module();
    std::random_device random;
    // Two random draws make a token that is unlikely to turn up in any other text, so finding it
    // in the log can only mean it was written there.
    token_ = "run-" + std::to_string(random()) + std::to_string(random());
    insert("GERPARAMGERAL", {{"CDGERPARAM", "1"},
                             {"CDURLGCOM", service_.base_url() + "/gcom"},
                             {"IDTOKENAPIGCOM", token_}});
    // The brandId of every report is taken from CDBRANDIDGCOM in this row.
    insert("LOJA", {{"CDFILIAL", "0001"},
                    {"CDLOJA", "01"},
                    {"IDUTLINTEGCOM", "S"},
                    {"CDBRANDIDGCOM", "BR-7"}});
    // Products 100 and 200 are reported by name; 900 is the service charge that the reports and
    // getVendaGCOM leave out.
    insert("PRODUTO", {{"CDPRODUTO", "100"}, {"NMPRODUTO", "Café"}});
    insert("PRODUTO", {{"CDPRODUTO", "200"}, {"NMPRODUTO", "Bolo"}});
    insert("PRODUTO", {{"CDPRODUTO", "900"}, {"NMPRODUTO", "Taxa de serviço"}});
  }
  void insert(const std::string& table, const Columns& columns) {
    // Rows are written through the same module that is later handed to LoadDadosGCOM and
    // GeraCashBackGCOM.
    test_support::insert_row(module_->adcFuncoesGerais(), table, columns);
  }
  // Only columns already in the default sale are overwritten, and a name that is not in the list
  // is silently ignored. Passing Variant::null() or an empty string keeps the column but empties
  // it.
  void a_sale(Columns changes = {}) {
    Columns sale = {{"CDFILIAL", "0001"},
                    {"CDCAIXA", "002"},
                    {"NRSEQVENDA", "0000000045"},
                    {"CDLOJA", "01"},
                    {"NRINSJURIEST", "12345678000199"},
                    {"NRNOTAFISCALCE", "881"},
                    {"DTVENDA", DateTime::encode(2026, 12, 7, 20, 30, 0)},
                    {"VRTOTVENDA", 100.0},
                    {"VRTXSEVENDA", 10.0},
                    {"VRDESCGCOM", 5.0},
                    {"IDORIGEMVENDA", "MES_ZEL"},
                    {"IDRETBALLOJA", "N"},
                    {"IDSUBPROJETO", "SP1"},
                    {"NRCOMANDAEXT", "EXT-3"},
                    {"NMCONSVEND", "Ana"},
                    {"NRINSCRCONS", "11122233344"},
                    {"NRTELGCOM", "11999990000"},
                    {"IDRESERVEGCOM", "RES-1"},
                    {"IDCONSUMERGCOM", "CON-1"}};
    for (const auto& [name, value] : changes) {
      for (auto& column : sale) {
        if (column.first == name) column.second = value;
      }
    }
    insert("VENDA", sale);
    // Item discounts total 3.0 + 2.5 + 1.0 = 6.5 and their shares total 2.5 + 2.5 + 0 = 5.0, which
    // matches the 5.00 cash-back. The items sum to 40 + 55 + 10 = 105, yet the expected totalValue
    // of 100.00 matches the sale row.
    an_item("001", "100", 2, 20.0, 3.0, 2.5, "N");
    an_item("002", "200", 1, 55.0, 2.5, 2.5, "N");
    an_item("003", "900", 1, 10.0, 1.0, 0.0, "S");  // the service charge is not reported
  }
  void an_item(const std::string& seq, const std::string& product, double quantity, double unit,
               double discount, double discount_share, const std::string& service_charge) {
    insert("ITEMVENDA", {{"CDFILIAL", "0001"},
                         {"CDCAIXA", "002"},
                         {"NRSEQVENDA", "0000000045"},
                         {"NRSEQUITVEND", seq},
                         {"CDPRODUTO", product},
                         {"QTPRODVEND", quantity},
                         {"VRUNITVEND", unit},
                         {"VRDESITVEND", discount},
                         {"VRRATDESCVEN", discount_share},
                         {"IDPRODTAXASERV", service_charge}});
  }
  // Reloads the store settings before every report, because GeraCashBackGCOM needs them loaded;
  // the operation name becomes the last path segment of the request.
  bool report(const std::string& operation = "generateBalance") {
    LoadDadosGCOM(*module_, "0001", "01");
    return GeraCashBackGCOM(*module_, operation, "0001", "002", "0000000045");
  }
  // If nothing was received, the test is marked failed and an empty document is returned, so later
  // lookups read empty text instead of crashing.
  pugi::xml_document last_document() {
    pugi::xml_document document;
    const auto received = service_.received();
    EXPECT_FALSE(received.empty());
    if (!received.empty()) {
      EXPECT_TRUE(document.load_string(received.back().body.c_str())) << received.back().body;
    }
    return document;
  }
  std::vector<std::string> cashback_log() {
    // The log file is chosen by date; the tests read the file for the current day and expect it to
    // hold the lines of the reports they just made.
    return test_support::log_messages(cashback_log_path(DateTime::now()));
  }

  // Declared before service_ and trust_, so the temporary home exists first and is destroyed last.
  test_support::TemporaryHome home_{"cashback_client"};
  FakeService service_;
  // Points ZEL_CA_FILE at the fake service's certificate authority; FailedTransportsAnswerFalse
  // unsets it and expects the report to fail.
  ScopedEnv trust_{"ZEL_CA_FILE", FakeService::ca_file()};
  std::string token_;
  TrdmFuncoesGeral* module_ = nullptr;
};

TEST_P(CashbackClientTest, ReportsTheSaleElementByElement) {
  a_sale();
  service_.answer(200, kAccepted);
  ASSERT_TRUE(report());

  const auto received = service_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/gcom/generateBalance");
  EXPECT_EQ(received[0].header("content-type"), "application/xml");
  // The token is sent only in the Bearer header; TheLogTracesTheReportWithoutTheToken checks that
  // it never reaches the log.
  EXPECT_EQ(received[0].header("authorization"), "Bearer " + token_);

  const pugi::xml_document sent = last_document();
  const pugi::xml_node data = sent.first_element_by_path("root/data");
  // child_names compares order as well as names, so any change in the order of the written
  // elements fails here.
  EXPECT_EQ(test_support::child_names(data),
            (std::vector<std::string>{"brandId", "cnpj", "orderOrigin", "isTakeOut",
                                      "subProjectId", "saleCode", "saleExtCode", "saleDate",
                                      "totalValue", "eligibleValue", "deliveryFee", "serviceFee",
                                      "discount", "products", "client", "cashback"}));
  const std::pair<const char*, const char*> expected[] = {
      {"brandId", "BR-7"},
      {"cnpj", "12345678000199"},
      {"orderOrigin", "MES_ZEL"},
      {"isTakeOut", "N"},
      {"subProjectId", "SP1"},
      {"saleCode", "881"},
      {"saleExtCode", "EXT-3"},
      {"saleDate", "07/12/2026 20:30:00"},
      {"totalValue", "100.00"},
      {"eligibleValue", "91.50"},  // 100 - fee 10 + (all item discounts 6.50 - cash-back 5)
      {"deliveryFee", "0"},
      {"serviceFee", "10.00"},
      {"discount", "5.00"},
      {"client/consumerName", "Ana"},
      {"client/cpf", "11122233344"},
      {"client/phone", "11999990000"},
      {"cashback/reserveId", "RES-1"},
      {"cashback/usedCashback", "true"},
      {"cashback/usedCashbackValue", "5.00"}};
  for (const auto& [path, value] : expected) {
    EXPECT_EQ(test_support::text_at(sent, std::string("root/data/") + path), value) << path;
  }
  // Each inner vector holds one product's texts in element order. For Café, the discount of 3.00
  // less its share of 2.50 leaves 0.50; for Bolo, 2.50 less 2.50 leaves 0.00. Only two products
  // appear because item 003 is the service charge.
  std::vector<std::vector<std::string>> prods;
  for (const pugi::xml_node& prod : data.child("products").children()) {
    EXPECT_EQ(test_support::child_names(prod),
              (std::vector<std::string>{"productName", "productCode", "value", "quantity",
                                        "discount"}));
    std::vector<std::string> values;
    for (const pugi::xml_node& value : prod.children()) values.emplace_back(value.text().get());
    prods.push_back(values);
  }
  // With cash-back used, each item's discount leaves out its share of the sale discount.
  EXPECT_EQ(prods, (std::vector<std::vector<std::string>>{{"Café", "100", "20.00", "2.00", "0.50"},
                                                          {"Bolo", "200", "55.00", "1.00", "0.00"}}));
  // The closing reads the cash-back the sale used from the sale data left open.
  EXPECT_DOUBLE_EQ(module_->statement("adqVendaGCOM").as_float("VRDESCGCOM"), 5.0);
}

TEST_P(CashbackClientTest, FeesSubstitutesAndUnusedCashBack) {
  struct Case {
    std::string name;
    Columns changes;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // Only the exact origin DLV moves the 10.00 fee from serviceFee to deliveryFee; DLV_ZEL is
  // treated like any other origin. Empty and null texts both become the literal null, except a
  // null reserve id, which is sent as 0. Without cash-back, eligibleValue is 100 - 10 + 6.50 - 0 =
  // 96.50, and the first product keeps its whole 3.00 discount.
  const std::vector<Case> cases = {
      {"delivery", {{"IDORIGEMVENDA", "DLV_ZEL"}}, {{"deliveryFee", "0"}, {"serviceFee", "10.00"}}},
      {"delivery code", {{"IDORIGEMVENDA", "DLV"}}, {{"deliveryFee", "10.00"}, {"serviceFee", "0"}}},
      {"empty optional texts",
       {{"NRCOMANDAEXT", ""}, {"NMCONSVEND", Variant::null()}, {"NRINSCRCONS", ""},
        {"IDRESERVEGCOM", Variant::null()}},
       {{"saleExtCode", "null"}, {"client/consumerName", "null"}, {"client/cpf", "null"},
        {"cashback/reserveId", "0"}}},
      {"no cash-back used",
       {{"VRDESCGCOM", 0.0}},
       {{"cashback/usedCashback", "false"}, {"cashback/usedCashbackValue", "0.00"},
        {"discount", "0.00"}, {"eligibleValue", "96.50"},
        {"products/prod/discount", "3.00"}}},  // the whole item discount
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's rows, so each case inserts the same sale key afresh with only its
    // own changes.
    module_->adcFuncoesGerais().execute("DELETE FROM ITEMVENDA", {});
    module_->adcFuncoesGerais().execute("DELETE FROM VENDA", {});
    a_sale(c.changes);
    service_.answer(200, kAccepted);
    ASSERT_TRUE(report());
    const pugi::xml_document sent = last_document();
    for (const auto& [path, value] : c.expected) {
      EXPECT_EQ(test_support::text_at(sent, "root/data/" + path), value) << path;
    }
  }
}

TEST_P(CashbackClientTest, ThePlatformsAnswerDecides) {
  a_sale();
  struct Case {
    std::string name;
    int status;
    std::string body;
    bool accepted;
  };
  // A body with text before the XML is still accepted when the XML carries error false. Error true
  // means refused. A non-200 status is refused even with the accepting body. A body with no XML at
  // all, such as "ok", is taken as accepted.
  const std::vector<Case> cases = {
      {"accepted", 200, std::string("{\"x\":1}") + kAccepted, true},
      {"refused", 200, "<root><error>true</error><message>Sem saldo</message></root>", false},
      {"no success marker", 503, kAccepted, false},
      {"nothing to read", 200, "ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.answer(c.status, c.body);
    EXPECT_EQ(report(), c.accepted);
  }
  // The log keeps the platform's message for both the accepted and the refused answer.
  const auto lines = cashback_log();
  EXPECT_TRUE(test_support::has_line(lines, "message: Saldo gerado"));
  EXPECT_TRUE(test_support::has_line(lines, "message: Sem saldo"));

  // XML that opens error but closes message does not parse, and this case throws Error instead of
  // answering false.
  service_.answer(200, "<root><error>false</message></root>");
  EXPECT_THROW(report(), Error);
}

TEST_P(CashbackClientTest, FailedTransportsAnswerFalse) {
  a_sale();
  {
    // With no certificate authority set, the handshake with the fake service fails, and the report
    // answers false instead of throwing.
    ScopedEnv untrusted("ZEL_CA_FILE", std::nullopt);
    EXPECT_FALSE(report());
  }
  // Points the platform at a port with nothing listening, so the connection fails before the fake
  // service receives anything.
  module_->adcFuncoesGerais().execute(
      "UPDATE GERPARAMGERAL SET CDURLGCOM = :U",
      {{"U", "https://127.0.0.1:" + std::to_string(test_support::closed_port())}});
  EXPECT_FALSE(report());
  EXPECT_TRUE(service_.received().empty());
  // A transport failure is logged in the same Response form as a real answer, with status 0.
  EXPECT_TRUE(test_support::has_line_starting(cashback_log(), "Response: [{\"response_code\":0},"));
}

TEST_P(CashbackClientTest, NothingIsSentWithoutAPhoneOrForAnUnknownOperation) {
  // A sale without a phone is not reported, and an operation name the client does not know sends
  // nothing; both calls still answer true.
  a_sale({{"NRTELGCOM", Variant::null()}});
  EXPECT_TRUE(report());
  EXPECT_TRUE(report("somethingElse"));
  EXPECT_TRUE(service_.received().empty());
}

TEST_P(CashbackClientTest, ReleasesTheReserveOfTheClosingsOrder) {
  // deleteReserve takes the reserve and consumer ids from the first dataset slot, not from a sale,
  // so no sale is inserted and the sale sequence passed is empty.
  module_->datasets.slots[0] =
      ClientDataSet::from_rows({"IDRESERVEGCOM", "IDCONSUMERGCOM"},
                               std::vector<std::vector<Variant>>{{Variant("RES-9"), Variant("CON-4")}});
  service_.answer(200, kAccepted);
  LoadDadosGCOM(*module_, "0001", "01");
  EXPECT_TRUE(GeraCashBackGCOM(*module_, "deleteReserve", "0001", "002", ""));
  const auto received = service_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].path, "/gcom/deleteReserve");
  const pugi::xml_document sent = last_document();
  EXPECT_EQ(test_support::child_names(sent.first_element_by_path("root/data")),
            (std::vector<std::string>{"reserveId", "consumerId"}));
  EXPECT_EQ(test_support::text_at(sent, "root/data/reserveId"), "RES-9");
  EXPECT_EQ(test_support::text_at(sent, "root/data/consumerId"), "CON-4");
  // Unlike the generateBalance log, the expected log for deleteReserve has no Response line, and
  // its Sequencial Venda line is empty.
  const auto lines = cashback_log();
  EXPECT_EQ(lines, (std::vector<std::string>{"Função: GeraCashBackGCOM",
                                             "Endpoint: deleteReserve",
                                             "URL Api: " + service_.base_url() + "/gcom",
                                             "Sequencial Venda: ",
                                             "Xml Body: " + received[0].body,
                                             "message: Saldo gerado"}));
}

// A consumer name with control characters: left out of the report, which a strict service then
// reads; the log names the element.
TEST_P(CashbackClientTest, ControlCharactersOfANameAreLeftOutOfTheReport) {
  // The characters \x02 and \x1b are dropped, which leaves "Ana Maria" with the space between the
  // two parts kept.
  a_sale({{"NMCONSVEND", std::string("Ana\x02 Maria\x1b")}});
  service_.answer(200, kAccepted);
  ASSERT_TRUE(report());
  const std::string body = service_.received().at(0).body;
  // strict_xml_problem returns an empty string when the body passes the strict reader.
  EXPECT_EQ(test_support::strict_xml_problem(body), "") << body;
  EXPECT_EQ(test_support::text_at(last_document(), "root/data/client/consumerName"), "Ana Maria");
  EXPECT_TRUE(test_support::has_line(cashback_log(),
                                     "Caracteres de controle retirados do elemento consumerName"));
}

TEST_P(CashbackClientTest, TheLogTracesTheReportWithoutTheToken) {
  a_sale();
  service_.answer(200, kAccepted);
  ASSERT_TRUE(report());
  const std::string body = service_.received().at(0).body;
  // The expected log, in order, is: the function, the endpoint, the base URL, the sale sequence,
  // the exact body sent, the raw answer wrapped with its status, and then the platform's message.
  EXPECT_EQ(cashback_log(),
            (std::vector<std::string>{
                "Função: GeraCashBackGCOM", "Endpoint: generateBalance",
                "URL Api: " + service_.base_url() + "/gcom", "Sequencial Venda: 0000000045",
                "Xml Body: " + body,
                std::string("Response: [{\"response_code\":200},") + kAccepted + "]",
                "message: Saldo gerado"}));
  for (const std::string& line : cashback_log()) EXPECT_EQ(line.find(token_), std::string::npos);
}

TEST_P(CashbackClientTest, TheDoorsRunOneAfterTheOther) {
  a_sale();
  service_.answer(200, kAccepted);
  const api::CallOptions options{database().url()};
  // Calling through the dispatcher before getDadosGCOM has loaded the settings throws.
  EXPECT_THROW(api::call("GeraCashBackGCOM",
                         api::Json::array({"generateBalance", "0001", "002", "0000000045"}),
                         options),
               Error);  // no settings loaded yet
  // getDadosGCOM returns the loaded settings, which include the store's brand BR-7.
  const api::Json settings = api::call("getDadosGCOM", api::Json::array({"0001", "01"}), options);
  EXPECT_NE(settings["result"].dump().find("BR-7"), std::string::npos);
  const api::Json answer = api::call(
      "GeraCashBackGCOM", api::Json::array({"generateBalance", "0001", "002", "0000000045"}),
      options);
  EXPECT_EQ(answer["result"], true);
  EXPECT_EQ(service_.received().size(), 1u);
  // getVendaGCOM returns the sale's items without the service-charge product.
  const api::Json sale =
      api::call("getVendaGCOM", api::Json::array({"0001", "002", "0000000045"}), options);
  EXPECT_NE(sale["result"].dump().find("Bolo"), std::string::npos);
  EXPECT_EQ(sale["result"].dump().find("Taxa de serv"), std::string::npos);
}

TEST_P(CashbackClientTest, ZelBatchReportsAfterLoadingTheSettings) {
  a_sale();
  service_.answer(200, kAccepted);
  // Runs zel as a separate process that reads the batch from standard input; the prefix passes
  // ZEL_HOME and ZEL_CA_FILE to it explicitly. Both operations run in that one process, so the
  // settings loaded by the first serve the second.
  const test_support::ZelRun run = test_support::run_zel(
      "batch --db '" + database().url() + "' -",
      R"([{"op": "getDadosGCOM", "args": ["0001", "01"]},
          {"op": "GeraCashBackGCOM",
           "args": ["generateBalance", "0001", "002", "0000000045"]}])",
      "ZEL_HOME='" + home_.path().string() + "' ZEL_CA_FILE='" + FakeService::ca_file() + "' ");
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_EQ(run.answer.size(), 2u) << run.out;
  // Index 1 holds the answer to GeraCashBackGCOM; index 0 holds the settings.
  EXPECT_EQ(run.answer[1]["result"], true) << run.out;
  ASSERT_EQ(service_.received().size(), 1u);
  EXPECT_EQ(service_.received()[0].path, "/gcom/generateBalance");
}

ZEL_ENGINE_TEST_SUITE(CashbackClientTest);

}  // namespace
}  // namespace zel
