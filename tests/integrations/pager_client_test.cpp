/*
 * These tests cover IntegraPagerDig. It reads sale 0000000123 and its items, posts an XML order to
 * the configured address plus "/order", reads the order id and URL into elements 0 and 1 of the
 * result array, and writes each step to the pager log. setIntePagerDig stores those two values,
 * and the IDIMPVENDA state, on the VENDA row. getIntePagerDig reads an answer on its own without a
 * service. The fixture trusts service_'s certificate through ZEL_CA_FILE and clears
 * ZEL_PAGER_AUTH, so no authorization is sent unless a case sets one.
 */
#include "integrations/pager_client.h"

#include <gtest/gtest.h>

#include <random>

#include "api/dispatcher.h"
#include "core/date_time.h"
#include "core/formats.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "module/settings_file.h"
#include "support/engines.h"
#include "support/fake_service.h"
#include "support/temporary_home.h"
#include "integrations/service_fixture.h"

namespace zel {
namespace {

using test_support::Columns;
using test_support::FakeService;
using test_support::ScopedEnv;

// A value made for this run only: no authorization value lives in the tests.
std::string made_up_token() {
  // Two random numbers make each run's values unique. The authorization test then checks that
  // neither value ever appears in the log.
  std::random_device random;
  return "run-" + std::to_string(random()) + std::to_string(random());
}

// This answer has both a root element and a data element, which every success case needs.
const char* kServiceAnswer =
    "<response><root/><data><orderId>ORD-991</orderId><url>https://pager.test/q/991</url></data>"
    "</response>";

// A counter sale 0000000123 of branch 0001, register 001, store 01, on a branch that uses the
// pager, with what each test adds.
class PagerClientTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    module_ = &point_module();
    // Requests are expected to reach path /api/order.
    insert("GERPARAMGERAL", {{"CDGERPARAM", "1"}, {"CDURLPGEDIG", service_.base_url() + "/api"}});
    // With these values the document carries showTimer true, showDelayedOrderMessage false, the
    // image text as clientLogoImg and the address as saleAddress. Sequence P lets the sale's
    // password become altSeq.
    insert("PARAVEND", {{"CDFILIAL", "0001"},
                        {"IDUSAPGEDIG", "S"},
                        {"BS64IMGPGEDIG", "aW1hZ2U="},
                        {"IDUSATMPMEDPGE", "S"},
                        {"DSENDPGEDIG", "Rua A, 10"},
                        {"IDMSGATRASOPGE", "N"},
                        {"IDSEQEXPGEDIG", "P"}});
    // The store's 25 appears as estimatedTime.
    insert("LOJA", {{"CDFILIAL", "0001"}, {"CDLOJA", "01"}, {"NRTEMPOPRODUCAO", 25}});
    insert("PRODUTO", {{"CDPRODUTO", "100"}, {"NMPRODUTO", "Café"}});
    insert("PRODUTO", {{"CDPRODUTO", "200"}, {"NMPRODUTO", "Pão de queijo"}});
  }
  void insert(const std::string& table, const Columns& columns) {
    test_support::insert_row(module_->adcFuncoesGerais(), table, columns);
  }
  // By default the sale has password A42 and state N. Each test calls this after clearing VENDA,
  // or only once.
  void a_sale(const std::string& password = "A42", const std::string& state = "N") {
    insert("VENDA", {{"CDFILIAL", "0001"},
                     {"CDCAIXA", "001"},
                     {"NRSEQVENDA", "0000000123"},
                     {"CDLOJA", "01"},
                     {"NRNOTAFISCALCE", "5512"},
                     {"DTVENDA", DateTime::encode(2026, 12, 7, 9, 5, 3)},
                     {"VRTOTVENDA", 12.5},
                     {"CDSENHAPED", password},
                     {"IDIMPVENDA", state}});
  }
  void an_item(const std::string& seq, const std::string& product, double quantity, double unit,
               const Variant& complement, const Variant& discount, const Variant& surcharge) {
    insert("ITEMVENDA", {{"CDFILIAL", "0001"},
                         {"CDCAIXA", "001"},
                         {"NRSEQVENDA", "0000000123"},
                         {"NRSEQUITVEND", seq},
                         {"CDPRODUTO", product},
                         {"QTPRODVEND", quantity},
                         {"VRUNITVEND", unit},
                         {"VRUNITVENDCL", complement},
                         {"VRDESITVEND", discount},
                         {"VRACRITVEND", surcharge}});
  }
  // Item 1's unit is 3.333 plus the 0.5 complement, 3.833, shown as 3.83. Its total of 5.75 less
  // the 0.25 discount is 5.50. Item 2's 2 × 3.50 plus the 0.10 surcharge is 7.10.
  void two_items() {
    an_item("001", "100", 1.5, 3.333, 0.5, 0.25, Variant::null());  // 1.5 x 3.833 = 5.7495 → 5.75
    an_item("002", "200", 2, 3.5, Variant::null(), Variant::null(), 0.1);
  }
  bool integrate(Variant& result) {
    // The result array is filled in place, and only on success.
    return IntegraPagerDig(*module_, "0001", "001", "0000000123", result);
  }
  std::vector<std::string> pager_log() {
    return test_support::log_messages(pager_log_path(DateTime::now()));
  }
  // If the index-th request is missing or does not parse, the checks fail and an empty document is
  // returned, so later lookups find nothing rather than crash.
  pugi::xml_document sent_document(size_t index = 0) {
    pugi::xml_document document;
    const auto received = service_.received();
    EXPECT_GT(received.size(), index);
    if (received.size() > index) {
      EXPECT_TRUE(document.load_string(received[index].body.c_str())) << received[index].body;
    }
    return document;
  }
  Variant stored(const std::string& column) {
    const auto rows = module_->adcFuncoesGerais().query(
        "SELECT " + column + " FROM VENDA WHERE NRSEQVENDA = '0000000123'", {});
    // at() throws when the sale row is missing.
    return rows.rows.at(0).at(0);
  }

  test_support::TemporaryHome home_{"pager_client"};
  FakeService service_;
  // AnUntrustedServiceIsNeverReached unsets ZEL_CA_FILE to withdraw this trust.
  ScopedEnv trust_{"ZEL_CA_FILE", FakeService::ca_file()};
  ScopedEnv no_auth_{"ZEL_PAGER_AUTH", std::nullopt};
  TrdmFuncoesGeral* module_ = nullptr;
};

TEST_P(PagerClientTest, PostsTheOrderDocumentElementByElement) {
  a_sale();
  two_items();
  service_.answer(200, kServiceAnswer);
  // A comma decimal separator is in force, yet the document's numbers use a dot, as the expected
  // values show.
  ScopedDecimalSeparator comma(',');
  // The result array runs from 0 to 9, like the one the host passes.
  Variant result = Variant::array(0, 9);
  ASSERT_TRUE(integrate(result));

  const pugi::xml_document sent = sent_document();
  const pugi::xml_node data = sent.first_element_by_path("root/data");
  EXPECT_EQ(test_support::child_names(data),
            (std::vector<std::string>{"showTimer", "showDelayedOrderMessage", "clientLogoImg",
                                      "estimatedTime", "saleAddress", "saleSeq", "posOpeningDate",
                                      "totalValue", "altSeq", "products"}));
  const std::pair<const char*, const char*> header[] = {
      {"showTimer", "true"},          {"showDelayedOrderMessage", "false"},
      {"clientLogoImg", "aW1hZ2U="},  {"estimatedTime", "25"},
      {"saleAddress", "Rua A, 10"},   {"saleSeq", "5512"},
      {"posOpeningDate", "07/12/2026 09:05:03"},
      {"totalValue", "12.50"},        {"altSeq", "A42"}};
  for (const auto& [element, value] : header) {
    EXPECT_EQ(test_support::text_at(sent, std::string("root/data/") + element), value) << element;
  }
  const pugi::xml_node products = data.child("products");
  std::vector<std::vector<std::string>> prods;
  for (const pugi::xml_node& prod : products.children()) {
    EXPECT_STREQ(prod.name(), "prod");
    EXPECT_EQ(test_support::child_names(prod),
              (std::vector<std::string>{"productCode", "productName", "quantity", "unitValue",
                                        "totalValue"}));
    std::vector<std::string> values;
    // Quantities keep only the digits they need ("1.5", "2"), while values have two decimals.
    for (const pugi::xml_node& value : prod.children()) values.emplace_back(value.text().get());
    prods.push_back(values);
  }
  EXPECT_EQ(prods, (std::vector<std::vector<std::string>>{
                       {"100", "Café", "1.5", "3.83", "5.50"},  // 5.75 less 0.25
                       {"200", "Pão de queijo", "2", "3.50", "7.10"}}));

  const auto received = service_.received();
  EXPECT_EQ(received[0].path, "/api/order");
  EXPECT_EQ(received[0].header("content-type"), "application/xml");
  // The whole document goes out on a single line.
  EXPECT_EQ(received[0].body.find('\n'), std::string::npos);

  EXPECT_EQ(result[0].as_string(), "ORD-991");
  EXPECT_EQ(result[1].as_string(), "https://pager.test/q/991");
  // Only elements 0 and 1 are written. Element 2 stays unassigned.
  EXPECT_TRUE(result[2].is_unassigned());
}

TEST_P(PagerClientTest, AltSeqOnlyForThePasswordSequenceAndAPassword) {
  struct Case {
    const char* sequence;
    const char* password;
    const char* expected;
  };
  // altSeq appears only when the sequence is P and the password is non-empty.
  const Case cases[] = {{"P", "A42", "A42"}, {"P", "", "<absent>"}, {"N", "A42", "<absent>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sequence) + "/" + c.password);
    // VENDA is emptied so that a_sale inserts this case's sale afresh.
    module_->adcFuncoesGerais().execute("DELETE FROM VENDA", {});
    module_->adcFuncoesGerais().execute("UPDATE PARAVEND SET IDSEQEXPGEDIG = :S",
                                        {{"S", c.sequence}});
    a_sale(c.password);
    service_.answer(200, kServiceAnswer);
    Variant result = Variant::array(0, 9);
    EXPECT_TRUE(integrate(result));
    const auto received = service_.received();
    pugi::xml_document sent;
    ASSERT_TRUE(sent.load_string(received.back().body.c_str()));
    EXPECT_EQ(test_support::text_at(sent, "root/data/altSeq"), c.expected);
    // No items: the products element is there, empty.
    ASSERT_TRUE(sent.first_element_by_path("root/data/products"));
    // A sale with no items still sends an empty products element.
    EXPECT_FALSE(sent.first_element_by_path("root/data/products").first_child());
  }
}

// A product name with control characters (read from a scale, pasted from a spreadsheet) never
// makes the document one a strict service refuses: they are left out, and the log says so.
TEST_P(PagerClientTest, ControlCharactersOfANameAreLeftOutOfTheDocument) {
  a_sale();
  module_->adcFuncoesGerais().execute(
      "UPDATE PRODUTO SET NMPRODUTO = :N WHERE CDPRODUTO = '100'",
      {{"N", Variant(std::string("Caf\xC3\xA9\x01 com\x1f leite\x0b"))}});
  two_items();
  service_.answer(200, kServiceAnswer);
  Variant result = Variant::array(0, 9);
  ASSERT_TRUE(integrate(result));
  const std::string body = service_.received().at(0).body;
  // An empty answer from strict_xml_problem means a strict parser accepted the body.
  EXPECT_EQ(test_support::strict_xml_problem(body), "") << body;
  EXPECT_EQ(test_support::text_at(sent_document(), "root/data/products/prod/productName"),
            "Café com leite");
  EXPECT_TRUE(test_support::has_line(pager_log(),
                                     "Caracteres de controle retirados do elemento productName"));
}

TEST_P(PagerClientTest, TheAddressGetsExactlyOneSlashBeforeOrder) {
  a_sale();
  // With or without a trailing slash, the request lands on /api/order.
  for (const std::string suffix : {"/api", "/api/"}) {
    SCOPED_TRACE(suffix);
    module_->adcFuncoesGerais().execute("UPDATE GERPARAMGERAL SET CDURLPGEDIG = :U",
                                        {{"U", service_.base_url() + suffix}});
    service_.answer(200, kServiceAnswer);
    Variant result = Variant::array(0, 9);
    EXPECT_TRUE(integrate(result));
    EXPECT_EQ(service_.received().back().path, "/api/order");
  }
  EXPECT_TRUE(test_support::has_line(pager_log(), "P_URL        = " + service_.base_url() +
                                                      "/api/order"));
}

TEST_P(PagerClientTest, TheAuthorizationComesFromConfigurationOrIsLeftOut) {
  a_sale();
  const std::string from_env = made_up_token();
  const std::string from_settings = made_up_token();
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> settings;
    std::optional<std::string> expected;
  };
  // The environment variable wins over the settings file. With neither set, no authorization
  // header is sent.
  const Case cases[] = {{from_env, from_settings, from_env},
                        {std::nullopt, from_settings, from_settings},
                        {std::nullopt, std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    ScopedEnv env("ZEL_PAGER_AUTH", c.env);
    SettingsFile settings = SettingsFile::in_home();
    // Writing null clears the PagerAuthorization setting.
    settings.set("PagerAuthorization",
                 c.settings ? nlohmann::json(*c.settings) : nlohmann::json(nullptr));
    service_.answer(200, kServiceAnswer);
    Variant result = Variant::array(0, 9);
    EXPECT_TRUE(integrate(result));
    EXPECT_EQ(service_.received().back().header("authorization"), c.expected);
  }
  const auto lines = pager_log();
  // Only the call without any configured value says so, and no value is ever written down.
  int unconfigured = 0;
  for (const std::string& line : lines) {
    // Only the call with neither source set logs a P_AUTH line, hence the count of 1.
    if (line.rfind("P_AUTH       = ", 0) == 0) ++unconfigured;
    EXPECT_EQ(line.find(from_env), std::string::npos);
    EXPECT_EQ(line.find(from_settings), std::string::npos);
  }
  EXPECT_EQ(unconfigured, 1);
}

TEST_P(PagerClientTest, AnswersThatCannotBeReadLeaveTheResultAlone) {
  a_sale();
  struct Case {
    std::string name;
    int status;
    std::string body;
  };
  // Each case fails on a different ground: a non-200 status, a body that is not XML, a missing
  // data element, a missing root element, or bytes that are not UTF-8.
  const std::vector<Case> cases = {
      {"no success marker", 500, kServiceAnswer},
      {"not XML", 200, "service unavailable"},
      {"no data element", 200, "<response><root/></response>"},
      {"another document", 200, "<html><data><orderId>1</orderId></data></html>"},
      {"invalid UTF-8", 200, "\xFF\xFE<<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.answer(c.status, c.body);
    Variant result = Variant::array(0, 9);
    EXPECT_FALSE(integrate(result));
    // A failed read leaves element 0 unassigned.
    EXPECT_TRUE(result[0].is_unassigned());
  }
  // With the service gone the request fails cleanly and the transport's reason is logged.
  module_->adcFuncoesGerais().execute(
      "UPDATE GERPARAMGERAL SET CDURLPGEDIG = :U",
      {{"U", "https://127.0.0.1:" + std::to_string(test_support::closed_port())}});
  Variant result = Variant::array(0, 9);
  EXPECT_FALSE(integrate(result));
  // The RETORNO line wraps the transport's status, here 0, and the body in a bracketed list.
  EXPECT_TRUE(test_support::has_line_starting(pager_log(), "RETORNO      = [{\"response_code\":0},"));
}

TEST_P(PagerClientTest, AnUntrustedServiceIsNeverReached) {
  a_sale();
  // Without the CA file the certificate is not trusted, so the request fails before reaching
  // service_.
  ScopedEnv untrusted("ZEL_CA_FILE", std::nullopt);
  service_.answer(200, kServiceAnswer);
  Variant result = Variant::array(0, 9);
  EXPECT_FALSE(integrate(result));
  EXPECT_TRUE(service_.received().empty());
}

TEST_P(PagerClientTest, NothingIsSentWithoutAnAddressOrASale) {
  Variant result = Variant::array(0, 9);
  // Neither a missing sale nor a missing address sends a request.
  EXPECT_FALSE(integrate(result));  // no sale 0000000123
  module_->adcFuncoesGerais().execute("UPDATE GERPARAMGERAL SET CDURLPGEDIG = NULL", {});
  a_sale();
  EXPECT_FALSE(integrate(result));
  EXPECT_TRUE(service_.received().empty());
  const auto lines = pager_log();
  // The two early exits log different lines, and their labels are padded differently from the
  // RETORNO line of a sent request.
  EXPECT_TRUE(test_support::has_line(lines, "RETORNO   = Endereço da API não parametrizado."));
  EXPECT_TRUE(test_support::has_line_starting(lines, "RETORNO   = Venda não encontrada"));
}

TEST_P(PagerClientTest, TheLogTracesEveryStep) {
  a_sale();
  service_.answer(200, kServiceAnswer);
  Variant result = Variant::array(0, 9);
  ASSERT_TRUE(integrate(result));
  const auto lines = pager_log();
  const std::string body = service_.received().at(0).body;
  // The whole log of a successful call is fixed: a 50-dash separator, the inputs, the URL, the
  // body, the timeout of 10, the missing-authorization note, the wrapped answer and FIM.
  const std::vector<std::string> expected = {
      std::string(50, '-'),
      "INICIO",
      "P_CDFILIAL   = 0001",
      "P_CDCAIXA    = 001",
      "P_NRSEQVENDA = 0000000123",
      "P_URL        = " + service_.base_url() + "/api/order",
      "P_XML        = " + body,
      "P_TIMEOUT    = 10",
      "P_AUTH       = não configurada (ZEL_PAGER_AUTH ou PagerAuthorization em settings.json); "
      "enviado sem Authorization.",
      std::string("RETORNO      = [{\"response_code\":200},") + kServiceAnswer + "]",
      "FIM"};
  EXPECT_EQ(lines, expected);
}

// Brackets of the document's own (a query, an IPv6 host, a CDATA section) reach the sale: only
// the transport's list around the answer is taken apart.
TEST_P(PagerClientTest, TheOrderKeepsTheBracketsOfItsOwnTexts) {
  a_sale();
  two_items();
  struct Case {
    const char* document;
    const char* order;
    const char* url;
  };
  // Brackets in a query string, in an IPv6 host and inside a CDATA section must all survive the
  // stripping of the transport's outer list.
  const Case cases[] = {
      {"<r><root/><data><orderId>ORD[7]</orderId><url>https://pager.test/q?a[0]=1</url></data></r>",
       "ORD[7]", "https://pager.test/q?a[0]=1"},
      {"<r><root/><data><orderId>8</orderId><url>https://[::1]:8443/q/8</url></data></r>", "8",
       "https://[::1]:8443/q/8"},
      {"<r><root/><data><orderId>9</orderId><url><![CDATA[https://pager.test/q?s=<9>]]></url>"
       "</data></r>",
       "9", "https://pager.test/q?s=<9>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    service_.answer(200, c.document);
    Variant result = Variant::array(0, 9);
    ASSERT_TRUE(integrate(result));
    EXPECT_EQ(result[0].as_string(), c.order);
    EXPECT_EQ(result[1].as_string(), c.url);
  }
}

TEST_P(PagerClientTest, TheAnswerIsStoredOnTheSale) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {{"I", "I"}, {"A", "A"}, {"N", "A"}, {"", "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    module_->adcFuncoesGerais().execute("DELETE FROM VENDA", {});
    a_sale("A42", c.before);
    Variant result = Variant::array(0, 9);
    result[0] = "ORD-1";
    result[1] = "https://pager.test/q/1";
    // Element 0 is stored in CDPEDPGEDIG and element 1 in CDURLQRCODEPGE.
    setIntePagerDig(*module_, "0001", "001", "0000000123", result);
    EXPECT_EQ(stored("CDPEDPGEDIG").as_string(), "ORD-1");
    EXPECT_EQ(stored("CDURLQRCODEPGE").as_string(), "https://pager.test/q/1");
    EXPECT_EQ(stored("IDIMPVENDA").as_string(), c.after);
  }
}

TEST_P(PagerClientTest, TheDoorsFillTheArrayPassedByReference) {
  a_sale();
  service_.answer(200, kServiceAnswer);
  api::Json nulls = api::Json::array();
  for (int i = 0; i < 10; ++i) nulls.push_back(nullptr);
  // Called through the dispatcher with JSON arguments. The filled fourth argument comes back in
  // answer["args"][3].
  const api::Json answer =
      api::call("IntegraPagerDig", api::Json::array({"0001", "001", "0000000123", nulls}),
                {database().url()});
  EXPECT_EQ(answer["result"], true);
  EXPECT_EQ(answer["args"][3][0], "ORD-991");
  EXPECT_EQ(answer["args"][3][1], "https://pager.test/q/991");

  // The array filled by the first call is passed back as is, to be stored on the sale.
  api::call("setIntePagerDig", api::Json::array({"0001", "001", "0000000123", answer["args"][3]}),
            {database().url()});
  EXPECT_EQ(stored("CDPEDPGEDIG").as_string(), "ORD-991");
}

// The answer reading alone, without a service.
TEST(PagerAnswerTest, ReadsTheOrderAndAddressOfTheServicesDocument) {
  struct Case {
    std::string answer;
    bool ok;
    std::string order;
    std::string url;
  };
  // A url alone is enough. A missing root or data element fails, as do an empty or JSON text, a
  // list wrapping status 500, and a second top-level element.
  const std::vector<Case> cases = {
      {kServiceAnswer, true, "ORD-991", "https://pager.test/q/991"},
      {"<r><root/><data><url>u</url></data></r>", true, "", "u"},
      {"<r><root/></r>", false, "", ""},
      {"<r><data><orderId>1</orderId></data></r>", false, "", ""},
      {"", false, "", ""},
      {"{\"response_code\":200}", false, "", ""},
      {std::string("[{\"response_code\":500},") + kServiceAnswer + "]", false, "", ""},
      {"<r><root/><data/></r><r2/>", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Variant result = Variant::array(0, 9);
    Variant ok;
    // ok receives whether the answer could be read, and result is written only on success.
    getIntePagerDig(c.answer, result, ok);
    EXPECT_EQ(ok.as_boolean(), c.ok);
    EXPECT_EQ(result[0].as_string(), c.order);
    EXPECT_EQ(result[1].as_string(), c.url);
  }
}

// Instantiates the fixture suite once per database engine. PagerAnswerTest above is a plain test
// with no fixture.
ZEL_ENGINE_TEST_SUITE(PagerClientTest);

}  // namespace
}  // namespace zel
