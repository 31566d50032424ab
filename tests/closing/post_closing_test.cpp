// What follows the commit of a closing, against the reference partner packages: which partner is
// called under which switch with which request, what its answers do to the sale and the user,
// and that no failure stops the steps after it.
#include "closing/post_closing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/formats.h"
#include "core/messages.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "integrations/partner_folder.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "integrations/service_fixture.h"
#include "support/engines.h"
#include "support/fake_service.h"
#include "support/table_closing_params.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

using nlohmann::json;

// The sale number that SetUp inserts into VENDA and every run() passes on. Tests expect it as the
// last argument of most partner requests and inside each reported failure, so a report can be
// traced to its sale.
const char* const kSale = "0000000042";

// One partner call: the entry point and its argument list.
using Call = std::pair<std::string, json>;

// Every partner switch of the branch, all off to start with.
const char* const kSwitches[] = {"IDEXTCONSCENTRAL", "IDDEBCONSCENTRAL", "IDEXTCONSONLINE",
                                 "IDUTILFID4ALL",    "IDUTILFIDUDS",     "IDUTILINTEPROMO",
                                 "IDUSAPGEDIG",      "IDUTILINTVALPRE",  "IDUTICOREBANC",
                                 "IDUTILINTOLGA",    "IDUTILFIXECRM"};

// Each test starts on the demo database with one open sale, every partner switch off, the default
// closing parameters, a one-item order and no payments. A test switches a partner on, fills the
// datasets and params_ as it needs, calls run(), and then checks the partner journal, the sale
// row, the collected messages and output_. Members are built in declaration order, so home_ exists
// before partners_.
class PostClosingTest : public test_support::EngineTest {
 protected:
  // SetUp updates PARAVEND and inserts into VENDA without creating them, so the fixture needs the
  // demo database.
  bool with_demo() const override { return true; }

  // The base SetUp runs first because every step below uses database() and the module it prepares.
  void SetUp() override {
    EngineTest::SetUp();
    // The module is kept as a pointer so the helpers below can replace its datasets, current sale
    // and NFC-e settings between runs.
    module_ = &point_module();
    std::string sets;
    // The separator is added only when sets already has text, so the result reads
    // "IDEXTCONSCENTRAL = 'N', IDDEBCONSCENTRAL = 'N', …" with no leading comma.
    for (const char* s : kSwitches) sets += std::string(sets.empty() ? "" : ", ") + s + " = 'N'";
    execute("UPDATE PARAVEND SET " + sets +
            ", CDURLWSFID4ALL = 'https://4all', CDURLWSFIDUDS = 'https://uds', "
            "CDURLINTEPROMO = 'https://promo', CDURLINTVALPRE = 'https://vale', "
            "NRSEGREQVALPRE = 30, CDURLCOREBANC = 'https://banco', NRTEMPOCOREBANC = 20, "
            "CDURLINTOLGA = 'https://olga', CDURLFIXECRM = 'https://fixe', "
            "CDURLWSEXTCONS = 'https://extrato'");
    // The sale row is open ('O') and marked 'N' in IDIMPVENDA. The unreachable-platform test
    // expects IDSITUVENDA to still be 'O' afterwards, and the 4all test resets IDIMPVENDA to 'N'
    // before each case.
    execute("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, IDSITUVENDA, IDIMPVENDA) "
            "VALUES ('0001', '001', '0000000042', '001', 'O', 'N')");
    // The raw parameter array. Tests set entries by index (11, 30, 39, 44, 45 and 46) and run()
    // converts it again each time.
    params_ = test_support::table_closing_params();
    // The context sale recording leaves: the loyalty points step writes the sale's time.
    module_->current_sale = CurrentSale{"001", "0001", kSale, DateTimeToStr(DateTime::now()), "",
                                        "0000000001"};
    // Both helpers run so that a test that never calls them still has slot 0 with one item and
    // empty slots 1 and 3.
    with_order({});
    with_payments({});
  }

  // The SQL is run with no bound parameters, so callers build literal statements by concatenation.
  void execute(const std::string& sql) { database().connect()->execute(sql, {}); }
  // The UPDATE has no WHERE clause, so the switch is set on every PARAVEND row.
  void switch_on(const std::string& column) {
    execute("UPDATE PARAVEND SET " + column + " = 'S'");
  }

  // The order's item rows: one item with the order's header columns plus `columns`.
  void with_order(const std::vector<std::pair<std::string, Variant>>& columns) {
    // These header columns and values are always present. "0005" is the operator expected in the
    // central debit request, and "0000000300" is the order number that ends the gift voucher's
    // fixed arguments.
    std::vector<std::string> names = {"CDFILIAL", "CDOPERADOR", "CDPRODUTO", "QTPRODCOMVEN",
                                      "NRCOMANDA"};
    std::vector<Variant> row = {"0001", "0005", "0001", 1.0, "0000000300"};
    // Each extra pair adds one column name and its value to the single row, in the order given.
    for (const auto& [name, value] : columns) {
      names.push_back(name);
      row.push_back(value);
    }
    // Slot 0 is replaced as a whole, so columns from an earlier case do not carry over into the
    // next.
    module_->datasets.slots[0] = ClientDataSet::from_rows(names, {row});
  }
  // Payment rows: receipt kind, customer and consumer.
  void with_payments(const std::vector<std::vector<Variant>>& rows) {
    // Each payment row must give three values in this column order, for example {"9",
    // "0000000001", "0000000007"}.
    module_->datasets.slots[1] =
        ClientDataSet::from_rows({"IDTIPORECE", "CDCLIENTE", "CDCONSUMIDOR"}, rows);
    // Slot 3 is reset with the payments to an empty set whose only column is VRSALDCONFAM.
    module_->datasets.slots[3] = ClientDataSet::from_rows({"VRSALDCONFAM"}, {});
  }

  // statement_rows is null by default and is handed on unchanged to PostClosingIntegrations.
  void run(const ClientDataSet* statement_rows = nullptr) {
    // Each run follows the commit of the sale as if for the first time: no loyalty rows of an
    // earlier run stand in the way of its own.
    execute("DELETE FROM ITFIDELIDADE");
    // adqParaVend is reopened for branch 0001 on every run. Switches and addresses changed through
    // execute() since the last run are therefore read from the table.
    db::Query& paravend = module_->statement("adqParaVend");
    paravend.set_param("P_CDFILIAL", std::string("0001"));
    module_->OpenADOQuery(paravend);
    // The conversion is redone each run, so edits to params_ between runs take effect. The current
    // time is the closing time.
    const ClosingParams params = ClosingParams::convert(params_, DateTime::now());
    // A fresh output array each run means one run's values never pass for the next run's. The
    // tests read it at positions 0 to 3.
    output_ = Variant::array(0, 3);
    // The integrations object is a temporary that runs every post-closing step once and writes
    // into output_.
    PostClosingIntegrations(*module_, params, kSale, statement_rows, output_).run();
  }

  // The journal as (entry, args) pairs.
  std::vector<Call> calls() const {
    // Each journal record carries its "entry" name and "args" array, and the records keep the
    // order the partners were called in.
    std::vector<Call> out;
    for (const json& call : partners_.journal()) out.emplace_back(call["entry"], call["args"]);
    return out;
  }
  void forget_calls() {
    // Deleting the journal file makes calls() see only the next run. Removing a file that does not
    // exist returns false without throwing.
    std::filesystem::remove(partners_.path() / "partner_journal.jsonl");
  }
  // Reads the first column of the first row for sale 0000000042 on a new connection, so it sees
  // what the run committed.
  std::string sale_column(const std::string& column) {
    return database()
        .connect()
        ->query("SELECT " + column + " FROM VENDA WHERE NRSEQVENDA = '0000000042'", {})
        .rows[0][0]
        .as_string();
  }
  std::string sale_log() {
    // The file is read in binary mode with no line-ending translation. Tests search it for
    // Utf8ToCp1252 of a message's text.
    std::ifstream in(sale_log_path(DateTime::now()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test_support::TemporaryHome home_{"post-closing"};
  testing::PartnerFolder partners_;
  TrdmFuncoesGeral* module_ = nullptr;
  Variant params_;
  Variant output_;
};

// Every partner is checked twice with the same order and payments: once with its switch off,
// expecting no call, and once with it on, expecting exactly its requests in order.
TEST_P(PostClosingTest, EachSwitchCallsItsPartnerWithItsRequestAndOnlyWhenOn) {
  partners_.load();
  // Today's date in ISO form is the last argument the central debit request is expected to carry.
  const std::string today = IsoDateTime(DateTime::today());
  struct Case {
    const char* name;
    const char* switch_column;
    std::vector<std::pair<std::string, Variant>> order;
    std::vector<std::vector<Variant>> payments;
    std::vector<Call> expected;  // in order
  };
  // Two cases show the request comes from the data as well as the switch. In "central statement"
  // only the payment with customer and consumer (kind "9") gives a call. In "UDS with nothing to
  // send" the switch is on but the empty CPF and consumer columns mean no call at all.
  const std::vector<Case> cases = {
      {"central statement", "IDEXTCONSCENTRAL", {}, {{"4", "", ""}, {"9", "0000000001", "0000000007"}},
       {{"AtuSaldoExtCons", {"0001", "0000000001", "0000000007"}}}},
      {"central debit", "IDDEBCONSCENTRAL", {}, {{"A", "0000000001", "0000000008"}},
       {{"AtuSaldoDebCons", {"0001", "0000000001", "0000000008", "0005", today}}}},
      {"4ALL", "IDUTILFID4ALL", {{"NRCPFFID4ALL", "11111111111"}}, {},
       {{"IntegracaoFid4All", {"VENDA", "https://4all", "", "0001", "001", kSale}}}},
      {"UDS by CPF", "IDUTILFIDUDS", {{"NRCPFFIDUDS", "22222222222"}}, {},
       {{"IntegracaoFidUds",
         {"VENDA", "https://uds", "", "0001", "001", kSale, "", "", 0, "", "", ""}}}},
      {"UDS with nothing to send", "IDUTILFIDUDS", {{"NRCPFFIDUDS", ""}, {"NRINSCRCONS", ""}}, {},
       {}},
      {"promotion cart", "IDUTILINTEPROMO", {{"IDPEDINTEPROMO", "P77"}}, {},
       {{"IntegracaoPromo",
         {"COMPLETA_CARRINHO", "https://promo", "", "", 0, nullptr, "P77", "0001", "001", kSale,
          "", ""}}}},
      {"core banking", "IDUTICOREBANC", {{"IDREQCOREBANC", "B1"}, {"NRCPFCOREBANC", "333"}}, {},
       {{"CoreBancario",
         {"RESGATE", "POST", "https://banco", "20", "333", "B1", "0001", "001", "001", kSale}},
        {"CoreBancario",
         {"RESGATE", "GET", "https://banco", "20", "333", "B1", "0001", "001", "001", kSale}},
        {"CoreBancario",
         {"CONF-RESGATE", "POST", "https://banco", "20", "333", "B1", "0001", "001", "001", kSale}},
        {"CoreBancario",
         {"CONF-RESGATE", "GET", "https://banco", "20", "333", "B1", "0001", "001", "001", kSale}}}},
      {"Olga coupon", "IDUTILINTOLGA",
       {{"IDBENEFOLGA", "D"}, {"VRTOTOLGA", 12.5}, {"IDCUPOMOLGA", "C1"}, {"NRTELOLGA", "119"}},
       {},
       {{"FidelidadeOlga",
         {"CONFIRMA_CUPOM", "https://olga", "0001", "001", "12.50", "", "", "C1", "119", kSale}},
        {"FidelidadeOlga",
         {"ENVIA_PEDIDO", "https://olga", "0001", "001", "", "", "", "", "", kSale}}}},
      {"FixeCRM", "IDUTILFIXECRM", {{"VRRESGFIXECRM", 3.0}, {"NRCPFFIXECRM", "444"}}, {},
       {{"FixeCRM",
         {"RESGATAR_SELOS", "https://fixe", "0001", "001", "3.00", "444", "Salão Principal", "",
          "001", kSale}},
        {"FixeCRM",
         {"ENVIAR_SELOS", "https://fixe", "0001", "001", "0.00", "444", "Salão Principal", "",
          "001", kSale}}}},
  };
  // The case's order and payments are loaded before either run, so the only difference between the
  // two runs is the switch.
  for (const Case& c : cases) {
    with_order(c.order);
    with_payments(c.payments);
    // The case's switch is turned off before the first run. Together with the reset at the end of
    // each case, this leaves at most one partner on during any run.
    execute(std::string("UPDATE PARAVEND SET ") + c.switch_column + " = 'N'");
    forget_calls();
    run();
    EXPECT_TRUE(calls().empty()) << c.name << " (off)";
    switch_on(c.switch_column);
    forget_calls();
    run();
    // The comparison covers entry names, every argument and their order. In the core banking case
    // that means four calls: a POST and a GET for RESGATE, then the same for CONF-RESGATE.
    EXPECT_EQ(calls(), c.expected) << c.name;
    // The switch is turned off again so the next case's "on" run calls only its own partner.
    execute(std::string("UPDATE PARAVEND SET ") + c.switch_column + " = 'N'");
  }
}

// With the default partner answers, a confirmed gift voucher produces a POST and then a GET of
// CONF-RESGATE with the same arguments. A refused one produces only the POST.
TEST_P(PostClosingTest, TheGiftVoucherIsConfirmedThenReadBackWithTheItems) {
  partners_.load();
  switch_on("IDUTILINTVALPRE");
  // Only the request id is added. The rest of the request comes from the fixed order columns and
  // PARAVEND.
  with_order({{"IDREQVALPRE", "R5"}});
  run();
  const std::vector<Call> journal = calls();
  ASSERT_EQ(journal.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const json& args = journal[i].second;
    // Each call has thirteen arguments: the request, the method, seven fixed values, the item
    // dataset and three trailing values.
    ASSERT_EQ(args.size(), 13u);
    EXPECT_EQ(args[0], "CONF-RESGATE");
    EXPECT_EQ(args[1], i == 0 ? "POST" : "GET");
    // Arguments 2 to 8 are the address, the "30" from NRSEGREQVALPRE, branch "0001", "001" twice,
    // request "R5" and order "0000000300".
    EXPECT_EQ(json(std::vector<json>(args.begin() + 2, args.begin() + 9)),
              json({"https://vale", "30", "0001", "001", "001", "R5", "0000000300"}));
    // Argument 9 is an object whose "rows" hold the order's item dataset. It has one row because
    // with_order builds one.
    EXPECT_EQ(args[9]["rows"].size(), 1u);
    EXPECT_EQ(json(std::vector<json>(args.begin() + 10, args.end())), json({nullptr, 0, 0}));
  }
  // Not confirmed: nothing to read back.
  partners_.script({{"ValePresente", {{"reply", {false}}}}});
  forget_calls();
  run();
  // Only the POST went out: a false reply to the confirmation stops the step before the read-back
  // GET.
  EXPECT_EQ(calls().size(), 1u);
}

// IntegracaoFid4All's answer alone decides the IDENVIOFID4ALL mark. Whatever that answer is, the
// IntegracaoFidUds step still runs after it.
TEST_P(PostClosingTest, The4allAnswerDecidesTheSendMark) {
  switch_on("IDUTILFID4ALL");
  switch_on("IDUTILFIDUDS");
  // UDS is switched on next to 4all so the second journal entry shows that the following step ran.
  with_order({{"NRCPFFID4ALL", "11111111111"}, {"NRCPFFIDUDS", "2"}});
  struct Case {
    const char* name;
    json answer;
    const char* mark;
    bool reported;
  };
  // Only a plain false reply writes the mark "S". When the call itself returns false there is no
  // mark. An error gives no mark but one kind 3 report.
  const Case cases[] = {
      {"accepted", {{"reply", {true}}}, "", false},
      {"refused", {{"reply", {false}}}, "S", false},
      {"call answered false", {{"result", false}, {"reply", {false}}}, "", false},
      {"failed", {{"error", "4all fora do ar"}}, "", true},
  };
  for (const Case& c : cases) {
    // The mark and the print flag are reset on every VENDA row so each case starts from the same
    // sale.
    execute("UPDATE VENDA SET IDENVIOFID4ALL = NULL, IDIMPVENDA = 'N'");
    partners_.script({{"IntegracaoFid4All", c.answer}, {"IntegracaoFidUds", {{"reply", {true}}}}});
    partners_.load();
    forget_calls();
    CollectingMessageSink sink;
    run();
    EXPECT_EQ(sale_column("IDENVIOFID4ALL"), c.mark) << c.name;
    // IDIMPVENDA becomes "A" exactly when a mark was written, and otherwise stays at the "N" set
    // above.
    EXPECT_EQ(sale_column("IDIMPVENDA"), *c.mark ? "A" : "N") << c.name;
    // The next step ran whatever happened to this one.
    const std::vector<Call> journal = calls();
    ASSERT_EQ(journal.size(), 2u) << c.name;
    EXPECT_EQ(journal[1].first, "IntegracaoFidUds") << c.name;
    // Only the failed call is reported. Its text carries the partner's error and the sale number,
    // and it is written to today's sale log in CP1252.
    ASSERT_EQ(sink.messages().size(), c.reported ? 1u : 0u) << c.name;
    if (c.reported) {
      EXPECT_EQ(sink.messages()[0].kind, 3);
      EXPECT_NE(sink.messages()[0].text.find("4all fora do ar"), std::string::npos);
      EXPECT_NE(sink.messages()[0].text.find(kSale), std::string::npos);
      EXPECT_NE(sale_log().find(Utf8ToCp1252(sink.messages()[0].text)), std::string::npos);
    }
  }
}

// Online loyalty calls FidelidadeOnline only when the sale has a consumer and the branch has a
// campaign in force. It asks for a redemption before the credit only when one was requested with
// points.
TEST_P(PostClosingTest, OnlineLoyaltyNeedsAConsumerACampaignAndAnAddress) {
  // The online loyalty address is read from GERPARAMGERAL, not PARAVEND. The test checks it as the
  // second argument of every request.
  execute("UPDATE GERPARAMGERAL SET CDURLFIDONLINE = 'https://fid'");
  auto db = database().connect();
  // Campaign 0100 is active from the day before today to the day after, so the closing's date
  // falls inside it at any hour.
  db->execute("INSERT INTO CAMPANHA (CDCAMPANHA, IDCAMPANHA, DTINIVIGCAMP, DTFIMVIGCAMP) "
              "VALUES ('0100', 'S', :F, :T)",
              {{"F", Variant(DateTime(DateTime::today().value() - 1))},
               {"T", Variant(DateTime(DateTime::today().value() + 1))}});
  // The campaign counts for the branch only through this link in FILICAMPANHA.
  db->execute("INSERT INTO FILICAMPANHA (CDFILIAL, CDCAMPANHA) VALUES ('0001', '0100')", {});
  // Two answers are queued in order: the first call gets the first one and the second call gets
  // the second.
  partners_.script({{"FidelidadeOnline",
                     {{{"reply", {"Resgatados 100 pontos"}}}, {{"reply", {"Saldo: 250 pontos"}}}}}});
  partners_.load();
  struct Case {
    const char* name;
    std::string consumer, redeem, points;
    std::vector<std::string> requests;
    std::string message;
  };
  // Traced: with no consumer there is no call. With redeem "N", or with no points, there is one
  // CREDITO_SALDO call that gets the first answer. With "S" and "100" there is RESGATE_SALDO then
  // CREDITO_SALDO, and both replies are joined with "\r" into one kind 0 message.
  const Case cases[] = {
      {"no consumer", "", "S", "100", {}, ""},
      {"no redemption asked", "0000000007", "N", "100", {"CREDITO_SALDO"}, "Resgatados 100 pontos"},
      {"redemption without points", "0000000007", "S", "", {"CREDITO_SALDO"},
       "Resgatados 100 pontos"},
      {"redemption and credit", "0000000007", "S", "100", {"RESGATE_SALDO", "CREDITO_SALDO"},
       "Resgatados 100 pontos\rSaldo: 250 pontos"},
  };
  for (const Case& c : cases) {
    // The consumer comes from the module's current sale, not from the payment dataset.
    module_->current_sale.CDCONSUMIDOR = c.consumer;
    // Index 30 holds the redemption flag, 44 the campaign and 45 the points. The final request
    // shows campaign and points passed on as "0100" and "100".
    params_[30] = Variant(c.redeem);
    params_[44] = Variant("0100");
    params_[45] = Variant(c.points);
    forget_calls();  // the scripted answers start again from the first
    CollectingMessageSink sink;
    run();
    std::vector<std::string> requests;
    for (const Call& call : calls()) {
      EXPECT_EQ(call.first, "FidelidadeOnline");
      // Every FidelidadeOnline request has ten arguments, with the request name first and the
      // address second.
      EXPECT_EQ(call.second.size(), 10u);
      EXPECT_EQ(call.second[1], "https://fid");
      requests.push_back(call.second[0]);
    }
    EXPECT_EQ(requests, c.requests) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(sink.messages().empty()) << c.name;
    } else {
      ASSERT_EQ(sink.messages().size(), 1u) << c.name;
      EXPECT_EQ(sink.messages()[0].text, c.message) << c.name;
      EXPECT_EQ(sink.messages()[0].kind, 0) << c.name;
    }
  }
  // The redemption request carries the campaign and points of the closing.
  module_->current_sale.CDCONSUMIDOR = "0000000007";
  // Points are still "100" from the last case, so this run asks for a redemption. Its request is
  // the first call.
  params_[30] = Variant("S");
  forget_calls();
  run();
  EXPECT_EQ(calls()[0].second, json({"RESGATE_SALDO", "https://fid", "", "", "0100", "100", "0001",
                                 "001", kSale, ""}));
}

// Each stage, RESGATE and then CONF-RESGATE, sends a POST and, if the POST succeeds, a GET. A
// stage is tried at most twice, and the next stage starts either way. Traced: a POST that returns
// false is repeated with no GET. In the last case the stage's second GET gets the queued post_ok,
// agrees, and CONF-RESGATE then runs once with the default answers.
TEST_P(PostClosingTest, EachBankingStageIsTriedTwiceUntilItsPostAndGetAgree) {
  switch_on("IDUTICOREBANC");
  with_order({{"IDREQCOREBANC", "B1"}});
  const json post_ok = {{"reply", {true}}};
  const json get_no = {{"reply", {false}}};
  struct Case {
    const char* name;
    json answers;
    std::vector<std::string> expected;  // request and method of each call
  };
  const std::vector<Case> cases = {
      {"done at once", json::array(),
       {"RESGATE POST", "RESGATE GET", "CONF-RESGATE POST", "CONF-RESGATE GET"}},
      {"POST refused", {{{"result", false}}},
       {"RESGATE POST", "RESGATE POST", "CONF-RESGATE POST", "CONF-RESGATE POST"}},
      {"GET never agrees", {post_ok, get_no, post_ok, get_no, post_ok, get_no, post_ok, get_no},
       {"RESGATE POST", "RESGATE GET", "RESGATE POST", "RESGATE GET", "CONF-RESGATE POST",
        "CONF-RESGATE GET", "CONF-RESGATE POST", "CONF-RESGATE GET"}},
      {"second redemption agrees", {post_ok, get_no, post_ok, post_ok},
       {"RESGATE POST", "RESGATE GET", "RESGATE POST", "RESGATE GET", "CONF-RESGATE POST",
        "CONF-RESGATE GET"}},
  };
  for (const Case& c : cases) {
    // An empty answer list becomes an empty script, so the partner answers with its default
    // behaviour.
    partners_.script(c.answers.empty() ? json::object() : json{{"CoreBancario", c.answers}});
    partners_.load();
    forget_calls();
    run();
    std::vector<std::string> seen;
    for (const Call& call : calls()) {
      // Each call is reduced to its request and method, for example "RESGATE POST".
      seen.push_back(call.second[0].get<std::string>() + " " + call.second[1].get<std::string>());
    }
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

TEST_P(PostClosingTest, TheNfceSendFillsTheOutputAndWarnsOnlyWhereSomeoneCanRead) {
  // Mode "N" at index 39 with "N" at index 46 is the one combination in which the NFC-e is sent
  // from here.
  params_[39] = Variant("N");
  params_[46] = Variant("N");
  struct Case {
    const char* name;
    bool authorised;
    const char* origin;
    const char* register_kind;
    const char* electronic_invoice;  // IDUTLINTFACELE
    std::string message;
    const char* reply3;
  };
  const std::string contingency = "Venda NFCe será concluída em Modo Contingência Offline!";
  const std::string spanish = "No se puede enviar la factura electrónica para la integración.";
  // The contingency warning appears only for a table sale ("RES") at a "PDV" register. Delivery
  // and self-service stay silent. With IDUTLINTFACELE "S" the warning is the invoice-integration
  // text and the third output becomes "CONTIGENCIA_SP".
  const Case cases[] = {
      {"authorised", true, "RES", "PDV", "N", "", "c"},
      {"offline at the counter", false, "RES", "PDV", "N", contingency, "c"},
      {"offline delivery", false, "DLV", "PDV", "N", "", "c"},
      {"offline self-service", false, "POS", "TAA", "N", "", "c"},
      {"offline with the invoice integration", false, "RES", "PDV", "S", spanish,
       "CONTIGENCIA_SP"},
  };
  for (const Case& c : cases) {
    // The scripted result decides whether the NFC-e counts as authorised. The three reply texts
    // always come back as "a", "b" and "c".
    partners_.script({{"NFCeOnline", {{"result", c.authorised}, {"reply", {"a", "b", "c"}}}}});
    partners_.load();
    // The register kind is set on every CAIXA row, since the UPDATE has no WHERE clause.
    execute(std::string("UPDATE CAIXA SET IDHABCAIXAVENDA = '") + c.register_kind + "'");
    // The NFC-e settings are rebuilt from defaults so no field set by an earlier case is left
    // behind.
    module_->nfce = NfceConfig{};
    module_->nfce.IDEXIBMSGREJNFCE = "S";
    module_->nfce.IDUTLINTFACELE = c.electronic_invoice;
    // Index 11 is the sale's origin, which the cases vary between "RES", "DLV" and "POS".
    params_[11] = Variant(c.origin);
    forget_calls();
    CollectingMessageSink sink;
    run();
    ASSERT_EQ(calls().size(), 1u) << c.name;
    // NFCeOnline is called with only branch, register and sale.
    EXPECT_EQ(calls()[0].second, json({"0001", "001", kSale})) << c.name;
    // The reply texts go out cleared.
    EXPECT_EQ(partners_.journal()[0]["reply"], json({"", "", ""})) << c.name;
    EXPECT_EQ(output_[1].as_string(), "a") << c.name;
    EXPECT_EQ(output_[2].as_string(), "b") << c.name;
    // Outputs 1 to 3 carry the reply texts, except that the invoice-integration case replaces the
    // third with "CONTIGENCIA_SP".
    EXPECT_EQ(output_[3].as_string(), c.reply3) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(sink.messages().empty()) << c.name;
    } else {
      ASSERT_EQ(sink.messages().size(), 1u) << c.name;
      EXPECT_EQ(sink.messages()[0].text, c.message) << c.name;
      EXPECT_EQ(sink.messages()[0].kind, 3) << c.name;
    }
  }
  // Sent elsewhere (index 46 not "N") or printed (mode "E"): no call.
  for (const auto& [mode, send] : {std::pair{"N", "S"}, std::pair{"E", "N"}}) {
    params_[39] = Variant(mode);
    // The first pair is sent elsewhere (46 "S") and the second printed (39 "E"). Neither should
    // call NFCeOnline.
    params_[46] = Variant(send);
    forget_calls();
    run();
    EXPECT_TRUE(calls().empty()) << mode << send;
  }
}

// Two partner steps are on: the central statement, fed by the "9" payment, and IntegracaoFid4All,
// fed by the CPF. Each failure case breaks one or both of them in a different way.
TEST_P(PostClosingTest, APartnerThatCannotAnswerIsReportedAndTheStepsAfterItStillRun) {
  switch_on("IDEXTCONSCENTRAL");
  switch_on("IDUTILFID4ALL");
  with_order({{"NRCPFFID4ALL", "1"}});
  with_payments({{"9", "0000000001", "0000000007"}});
  struct Case {
    const char* name;
    testing::PartnerFolder::Packages packages;
    json script;
    std::vector<std::string> causes;  // one reported message per failed step, in order
    const char* package_file = nullptr;  // a package of the build's odd ones, copied in as well
  };
  // With only the OnlyMFe packages neither entry point exists, so both steps are reported under
  // their entry names. The partial package exports neither. The scripted error and the reply that
  // is not JSON each break only their own step.
  const Case cases[] = {
      {"no package", testing::PartnerFolder::Packages::OnlyMFe, json::object(),
       {"AtuSaldoExtCons", "IntegracaoFid4All"}},
      {"package without the entry points", testing::PartnerFolder::Packages::OnlyMFe,
       json::object(),
       {"AtuSaldoExtCons is not available: not exported",
        "IntegracaoFid4All is not available: not exported"},
       "odd/partial/libNax00002.so"},
      {"central balance fails", testing::PartnerFolder::Packages::Both,
       {{"AtuSaldoExtCons", {{"error", "saldo central fora do ar"}}}},
       {"saldo central fora do ar"}},
      {"reply not JSON", testing::PartnerFolder::Packages::Both,
       {{"IntegracaoFid4All", {{"raw_reply", "{not json"}}}},
       {"IntegracaoFid4All"}},
  };
  for (const Case& c : cases) {
    // A fresh folder is built in each iteration, so packages and scripts from one case are gone in
    // the next.
    testing::PartnerFolder folder(c.packages);
    // The odd package is copied in before script() and load(), so it is present when the folder
    // loads.
    if (c.package_file) folder.copy_package(testing::PartnerFolder::built() / c.package_file);
    folder.script(c.script);
    folder.load();
    CollectingMessageSink sink;
    run();
    // There is exactly one kind 3 message per failed step, in the order the steps ran.
    ASSERT_EQ(sink.messages().size(), c.causes.size()) << c.name;
    for (size_t i = 0; i < c.causes.size(); ++i) {
      EXPECT_EQ(sink.messages()[i].kind, 3) << c.name;
      EXPECT_NE(sink.messages()[i].text.find(c.causes[i]), std::string::npos)
          << c.name << ": " << sink.messages()[i].text;
      // Each report also reaches today's sale log in its CP1252 form.
      EXPECT_NE(sale_log().find(Utf8ToCp1252(sink.messages()[i].text)), std::string::npos)
          << c.name;
    }
    // The loyalty points step after them still answered.
    EXPECT_EQ(output_[0].type(), Variant::Type::Float) << c.name;
    // Output 0 holding the float 0.0 shows the loyalty points step still ran after the failures.
    EXPECT_EQ(output_[0].as_float(), 0.0) << c.name;
  }
}

// FixeCRM answers into the closing's output array after the points were written there and before
// the NFC-e texts are: each keeps its own places, whatever the length of the partner's reply.
TEST_P(PostClosingTest, TheFixeCrmReplyLeavesThePointsAndTheNfceTextsInTheOutput) {
  switch_on("IDUTILFIXECRM");
  with_order({{"VRRESGFIXECRM", 3.0}});
  struct Case {
    const char* name;
    json reply;          // what FixeCRM puts in its reply variable
    const char* mode;    // fiscal mode: "N" sends the NFC-e after FixeCRM
    std::vector<std::string> texts;  // elements 1 to 3 of the output afterwards
  };
  // Traced: with mode "E" the outputs are the FixeCRM reply from its second value on, padded with
  // "". For example {"R9", "selos resgatados"} gives {"selos resgatados", "", ""}. With mode "N"
  // the NFC-e runs afterwards and its "a", "b", "c" replace them.
  const Case cases[] = {
      {"four values, no NFC-e", {"R9", "selos resgatados", "", "x"}, "E",
       {"selos resgatados", "", "x"}},
      {"two values, no NFC-e", {"R9", "selos resgatados"}, "E", {"selos resgatados", "", ""}},
      {"two values, then the NFC-e", {"R9", "selos resgatados"}, "N", {"a", "b", "c"}},
      {"one value, then the NFC-e", {"R9"}, "N", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    partners_.script({{"FixeCRM", {{"reply", c.reply}}},
                      {"NFCeOnline", {{"result", true}, {"reply", {"a", "b", "c"}}}}});
    partners_.load();
    params_[39] = Variant(c.mode);
    // "N" at index 46 means that in the "N" mode cases the NFC-e is sent from this run, after
    // FixeCRM.
    params_[46] = Variant("N");
    CollectingMessageSink sink;
    run();
    // The streamed text is evaluated only when the expectation fails, which is exactly when
    // messages()[0] exists.
    EXPECT_TRUE(sink.messages().empty()) << c.name << ": " << sink.messages()[0].text;
    // The points of the sale, not the partner's answer.
    EXPECT_EQ(output_[0].type(), Variant::Type::Float) << c.name;
    // The array is checked to reach index 3 before outputs 1 to 3 are read, so a short array ends
    // the case instead of being read past its end.
    ASSERT_GE(output_.as_array().high(), 3) << c.name;
    std::vector<std::string> texts;
    for (int i = 1; i <= 3; ++i) texts.push_back(output_[i].as_string());
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

// An amount a partner would credit or debit is never guessed: one that does not read as a number
// is not sent, the host and the sale log hear of it, and the requests that do not carry it go.
TEST_P(PostClosingTest, AnUnreadableAmountIsReportedAndNotSent) {
  partners_.load();
  struct Case {
    const char* name;
    const char* switch_column;
    std::vector<std::pair<std::string, Variant>> order;
    const char* column;            // named in the report
    std::vector<std::string> sent;  // the requests that went, in order
  };
  // Only the request that carries the amount is dropped. With a text VRTOTOLGA, CONFIRMA_CUPOM is
  // not sent but ENVIA_PEDIDO is. With a text VRRESGFIXECRM, RESGATAR_SELOS is not sent but
  // ENVIAR_SELOS is.
  const std::vector<Case> cases = {
      {"Olga coupon", "IDUTILINTOLGA", {{"IDBENEFOLGA", "D"}, {"VRTOTOLGA", "doze"}}, "VRTOTOLGA",
       {"ENVIA_PEDIDO"}},
      {"FixeCRM stamps", "IDUTILFIXECRM",
       {{"VRRESGFIXECRM", "três"}, {"NRCPFFIXECRM", "444"}}, "VRRESGFIXECRM", {"ENVIAR_SELOS"}},
  };
  for (const Case& c : cases) {
    with_order(c.order);
    switch_on(c.switch_column);
    forget_calls();
    CollectingMessageSink sink;
    run();
    std::vector<std::string> sent;
    for (const Call& call : calls()) sent.push_back(call.second[0]);
    EXPECT_EQ(sent, c.sent) << c.name;
    ASSERT_EQ(sink.messages().size(), 1u) << c.name;
    const HostMessage& report = sink.messages()[0];
    EXPECT_EQ(report.kind, 3) << c.name;
    // The report names both the sale and the column, so the bad amount can be found.
    EXPECT_NE(report.text.find(kSale), std::string::npos) << report.text;
    EXPECT_NE(report.text.find(c.column), std::string::npos) << report.text;
    EXPECT_NE(sale_log().find(Utf8ToCp1252(report.text)), std::string::npos) << c.name;
    // The switch is turned off so the next case's run calls only its own partner.
    execute(std::string("UPDATE PARAVEND SET ") + c.switch_column + " = 'N'");
  }
}

ZEL_ENGINE_TEST_SUITE(PostClosingTest);

// The pager and the cash-back platform after the commit of an electronic-coupon counter sale,
// against fake services on this machine. The sale has one item, a consumer phone and 5.00 of
// cash-back reserved; the NFC-e was sent by the front end (index 46 "S").
class PostClosingServicesTest : public PostClosingTest {
 protected:
  void SetUp() override {
    PostClosingTest::SetUp();
    // A token from two random numbers is stored in IDTOKENAPIGCOM so each fixture gets its own
    // value.
    std::random_device random;
    const std::string token = "run-" + std::to_string(random()) + std::to_string(random());
    // Origin "POS", mode "N" and 46 "S" make up the electronic-coupon counter sale the class
    // comment describes.
    params_[11] = Variant("POS");
    params_[39] = Variant("N");
    params_[46] = Variant("S");
    // Both services point at the fixture's fake service under different path prefixes. Tests that
    // need a request list of their own make their own FakeService and point at it instead.
    pager_at(service_.base_url() + "/pager");
    platform_at(service_.base_url() + "/gcom");
    database().connect()->execute("UPDATE GERPARAMGERAL SET IDTOKENAPIGCOM = :T",
                                  {{"T", Variant(token)}});
    execute("UPDATE LOJA SET IDUTLINTEGCOM = 'S'");
    // VRDESCGCOM 5 is the cash-back reserved. RES-1 and CON-1 are the reserve and consumer a
    // release must name.
    execute("UPDATE VENDA SET NRNOTAFISCALCE = '881', VRTOTVENDA = 20, NRTELGCOM = '11999990000', "
            "IDRESERVEGCOM = 'RES-1', IDCONSUMERGCOM = 'CON-1', VRDESCGCOM = 5");
    auto db = database().connect();
    // The sale's one item row: product 0001, one unit at 20.00.
    test_support::insert_row(*db, "ITEMVENDA",
                             {{"CDFILIAL", "0001"},
                              {"CDCAIXA", "001"},
                              {"NRSEQVENDA", kSale},
                              {"NRSEQUITVEND", "001"},
                              {"CDPRODUTO", "0001"},
                              {"QTPRODVEND", 1.0},
                              {"VRUNITVEND", 20.0},
                              {"IDPRODTAXASERV", "N"}});
    // The order rows carry the same reserve and consumer ids as the sale.
    with_order({{"IDRESERVEGCOM", "RES-1"}, {"IDCONSUMERGCOM", "CON-1"}});
  }
  void pager_at(const std::string& address) {
    database().connect()->execute("UPDATE GERPARAMGERAL SET CDURLPGEDIG = :U",
                                  {{"U", Variant(address)}});
  }
  void platform_at(const std::string& address) {
    database().connect()->execute("UPDATE GERPARAMGERAL SET CDURLGCOM = :U",
                                  {{"U", Variant(address)}});
  }
  std::string unreachable() const {
    // An address on this machine at a port the helper reports closed, so connections to it fail.
    return "https://127.0.0.1:" + std::to_string(test_support::closed_port());
  }
  // The paths the fake services were asked for, in order.
  std::vector<std::string> requested() const {
    std::vector<std::string> paths;
    for (const auto& request : service_.received()) paths.push_back(request.path);
    return paths;
  }

  test_support::FakeService service_;
  // ZEL_CA_FILE is pointed at the fake service's CA file and ZEL_PAGER_AUTH is unset while the
  // fixture exists.
  test_support::ScopedEnv trust_{"ZEL_CA_FILE", test_support::FakeService::ca_file()};
  test_support::ScopedEnv no_auth_{"ZEL_PAGER_AUTH", std::nullopt};
};

// The orderId and url in this answer are what a followed sale stores in CDPEDPGEDIG and
// CDURLQRCODEPGE.
const char* const kPagerAnswer =
    "<response><root/><data><orderId>ORD-5</orderId><url>https://pager.test/q/5</url></data>"
    "</response>";
// <error>false</error> is the accepted answer and <error>true</error> the refused one. Both have
// status 200.
const char* const kBalanceAccepted = "<root><error>false</error><message>ok</message></root>";
const char* const kBalanceRefused = "<root><error>true</error><message>recusado</message></root>";

TEST_P(PostClosingServicesTest, OnlyElectronicCounterSalesGoToThePager) {
  // The cash-back store switch is turned off so the only requests made are the pager's.
  execute("UPDATE LOJA SET IDUTLINTEGCOM = 'N'");
  switch_on("IDUSAPGEDIG");
  const std::string failure = msgPadrao().Msg("FALHA_CONEXAO_PAGER");
  struct Case {
    const char* name;
    const char* mode;
    const char* pager_switch;
    const char* origin;
    bool reachable;
    std::vector<std::string> requests;
    const char* stored_order;
    std::string message;  // kind 0
  };
  // Only mode "N" with the pager switch on and origin "POS" sends /pager/order. An unreachable
  // pager stores nothing and produces one kind 0 FALHA_CONEXAO_PAGER message.
  const Case cases[] = {
      {"followed", "N", "S", "POS", true, {"/pager/order"}, "ORD-5", ""},
      {"printed coupon", "E", "S", "POS", true, {}, "", ""},
      {"SAT coupon", "S", "S", "POS", true, {}, "", ""},
      {"pager off", "N", "N", "POS", true, {}, "", ""},
      {"table order", "N", "S", "RES", true, {}, "", ""},
      {"service unreachable", "N", "S", "POS", false, {}, "", failure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A service per case keeps received() limited to this case's requests.
    test_support::FakeService service;
    pager_at(c.reachable ? service.base_url() + "/pager" : unreachable());
    execute(std::string("UPDATE PARAVEND SET IDUSAPGEDIG = '") + c.pager_switch + "'");
    // The stored order and QR address are cleared, so an empty column after the run means nothing
    // was stored.
    execute("UPDATE VENDA SET CDPEDPGEDIG = NULL, CDURLQRCODEPGE = NULL");
    params_[39] = Variant(c.mode);
    params_[11] = Variant(c.origin);
    // What an earlier step left in the reply variable is not the pager's to keep.
    oleRetornoFid = Variant::array(0, 1);
    oleRetornoFid[0] = Variant("0100");
    service.answer(200, kPagerAnswer);
    CollectingMessageSink sink;
    run();
    std::vector<std::string> paths;
    for (const auto& request : service.received()) paths.push_back(request.path);
    EXPECT_EQ(paths, c.requests);
    EXPECT_EQ(sale_column("CDPEDPGEDIG"), c.stored_order);
    if (*c.stored_order) {
      EXPECT_EQ(sale_column("CDURLQRCODEPGE"), "https://pager.test/q/5");
      // After a followed call the reply variable has been replaced: it now ends at index 9 instead
      // of 1.
      EXPECT_EQ(oleRetornoFid.as_array().high(), 9);
    }
    if (c.message.empty()) {
      EXPECT_TRUE(sink.messages().empty());
    } else {
      ASSERT_EQ(sink.messages().size(), 1u);
      EXPECT_EQ(sink.messages()[0].text, c.message);
      EXPECT_EQ(sink.messages()[0].kind, 0);
    }
    // The loyalty points after the pager still answered.
    EXPECT_EQ(output_[0].type(), Variant::Type::Float);
  }
}

TEST_P(PostClosingServicesTest, CashBackIsTriedThreeTimesThenTheReserveIsReleased) {
  const std::string failure = msgPadrao().Msg("FALHA_GCOM");
  const std::string unreadable = "<root><error>false</message></root>";
  const std::string balance = "/gcom/generateBalance";
  const std::string release = "/gcom/deleteReserve";
  struct Case {
    const char* name;
    double reserved;                // VRDESCGCOM of the sale
    std::vector<std::string> answers;  // bodies of status 200, in order
    std::vector<std::string> requests;
    bool generated;                 // boUtilGCOM afterwards
    int refusals;                   // "FALHA_GCOM" messages (kind 0)
    std::string report;             // in the kind 3 message and the sale log; empty: none
  };
  // Traced: each balance refusal adds one FALHA_GCOM. After three refusals with 5 reserved, the
  // reserve release is tried, also up to three times. Refused then accepted gives 4 refusals and a
  // "liberada" report. With nothing reserved there is no release. Six unreadable answers give 6
  // refusals and a report that the reserve was kept.
  const Case cases[] = {
      {"accepted", 5, {kBalanceAccepted}, {balance}, true, 0, ""},
      {"accepted at the second attempt", 5, {kBalanceRefused, kBalanceAccepted},
       {balance, balance}, true, 1, ""},
      {"refused, the reserve released", 5,
       {kBalanceRefused, kBalanceRefused, kBalanceRefused, kBalanceRefused, kBalanceAccepted},
       {balance, balance, balance, release, release}, false, 4,
       "a reserva de cash-back foi liberada"},
      {"refused without cash-back used", 0,
       {kBalanceRefused, kBalanceRefused, kBalanceRefused},
       {balance, balance, balance}, false, 3, "não aceitou a venda em 3 tentativas"},
      {"unreadable answers, the reserve kept", 5,
       {unreadable, unreadable, unreadable, unreadable, unreadable, unreadable},
       {balance, balance, balance, release, release, release}, false, 6,
       "a reserva de cash-back não pôde ser liberada (deleteReserve: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::FakeService service;
    platform_at(service.base_url() + "/gcom");
    database().connect()->execute("UPDATE VENDA SET VRDESCGCOM = :V",
                                  {{"V", Variant(c.reserved)}});
    for (const std::string& answer : c.answers) service.answer(200, answer);
    // boUtilGCOM is set to the opposite of the expected result, so the later check proves run()
    // wrote it.
    boUtilGCOM = !c.generated;
    CollectingMessageSink sink;
    run();
    std::vector<std::string> paths;
    for (const auto& request : service.received()) paths.push_back(request.path);
    EXPECT_EQ(paths, c.requests);
    EXPECT_EQ(boUtilGCOM, c.generated);
    // A fourth request exists only when a release was sent. Its body is parsed as XML to check the
    // ids.
    if (paths.size() > 3) {
      // The release names the order's reserve and consumer.
      pugi::xml_document sent;
      ASSERT_TRUE(sent.load_string(service.received()[3].body.c_str()));
      EXPECT_EQ(test_support::text_at(sent, "root/data/reserveId"), "RES-1");
      EXPECT_EQ(test_support::text_at(sent, "root/data/consumerId"), "CON-1");
    }
    int refusals = 0;
    std::vector<std::string> reports;
    for (const HostMessage& m : sink.messages()) {
      if (m.kind == 0 && m.text == failure) ++refusals;
      if (m.kind == 3) reports.push_back(m.text);
    }
    EXPECT_EQ(refusals, c.refusals);
    // Every message is either a counted FALHA_GCOM refusal or a kind 3 report, with nothing else.
    EXPECT_EQ(refusals + reports.size(), sink.messages().size());
    if (c.report.empty()) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find(kSale), std::string::npos) << reports[0];
      EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
      EXPECT_NE(sale_log().find(Utf8ToCp1252(reports[0])), std::string::npos);
    }
  }
}

TEST_P(PostClosingServicesTest, CashBackOnlyForElectronicCouponsOfStoresThatUseIt) {
  struct Case {
    const char* name;
    const char* mode;
    const char* store_switch;
  };
  // Mode "E", mode "S" and a store with IDUTLINTEGCOM "N" each keep the cash-back step from making
  // any request.
  const Case cases[] = {{"printed coupon", "E", "S"}, {"SAT coupon", "S", "S"},
                        {"store without cash-back", "N", "N"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute(std::string("UPDATE LOJA SET IDUTLINTEGCOM = '") + c.store_switch + "'");
    params_[39] = Variant(c.mode);
    // An accepting answer is queued, so a request made by mistake would succeed and be caught only
    // by requested().
    service_.answer(200, kBalanceAccepted);
    // boUtilGCOM starts true and must stay true, showing the skipped step did not touch it.
    boUtilGCOM = true;
    CollectingMessageSink sink;
    run();
    EXPECT_TRUE(requested().empty());
    EXPECT_TRUE(boUtilGCOM);
    EXPECT_TRUE(sink.messages().empty());
  }
}

TEST_P(PostClosingServicesTest, AnUnreachablePlatformLeavesTheSaleAndTellsTheHost) {
  platform_at(unreachable());
  CollectingMessageSink sink;
  run();
  // A platform that is never reached leaves boUtilGCOM false.
  EXPECT_FALSE(boUtilGCOM);
  // Three reports and three releases refused, then what became of the sale.
  ASSERT_EQ(sink.messages().size(), 7u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sink.messages()[i].text, msgPadrao().Msg("FALHA_GCOM"));
    EXPECT_EQ(sink.messages()[i].kind, 0);
  }
  // The seventh message, after the six kind 0 failures, is the kind 3 report that the reserve
  // could not be released. It also goes to the sale log.
  EXPECT_EQ(sink.messages()[6].kind, 3);
  EXPECT_NE(sink.messages()[6].text.find("não pôde ser liberada"), std::string::npos);
  EXPECT_NE(sale_log().find(Utf8ToCp1252(sink.messages()[6].text)), std::string::npos);
  // Why it was not reached is in the platform's own log.
  EXPECT_TRUE(test_support::has_line_starting(
      test_support::log_messages(cashback_log_path(DateTime::now())), "Response: [{\"response_code\":0}"));
  // The sale keeps the open state ('O') it was inserted with in SetUp.
  EXPECT_EQ(sale_column("IDSITUVENDA"), "O");
}

ZEL_ENGINE_TEST_SUITE(PostClosingServicesTest);

}  // namespace
}  // namespace zel
