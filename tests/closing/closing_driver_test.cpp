// The closing driver against scripted subsystems: what it does with each answer they can give.
#include "closing/closing_driver.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/messages.h"
#include "core/rounding.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/table_closing_params.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test_support::EngineTest;

// Sale recording, clearing and tax adjustment as scripts. A recording that answers a sale number
// writes its VENDA row inside the module's transaction, as the real recorder does.
class ScriptedSteps : public ClosingSteps {
 public:
  std::deque<std::string> replies;  // sale numbers, messages or "" in order
  std::string clearing_reply;
  bool statement_answer = true;
  bool fail_taxes = false;
  bool fail_after_commit = false;
  bool write_statement = false;  // the recording leaves one consumer-statement row of the sale
  bool log_line = false;         // the recording traces a line, as the real one does
  int statement_rows_sent = -1, statement_rows_after_commit = -1;
  int recordings = 0, clearings = 0, statements = 0, tax_adjustments = 0, after_commits = 0;
  std::vector<bool> connected_at_recording;

  Variant record_sale(TrdmFuncoesGeral& module, const std::vector<Variant>& values) override {
    ++recordings;
    connected_at_recording.push_back(module.connected());
    EXPECT_EQ(values.size(), 46u);
    module.StartTrans();
    if (log_line) LogGeraVenda("gravando a venda");
    const std::string reply = replies.empty() ? std::string() : replies.front();
    if (!replies.empty()) replies.pop_front();
    // Every try writes a row; only a try that answers the number keeps it.
    const std::string number = reply.size() == 10 ? reply : "999999999" + std::to_string(recordings % 10);
    module.adcFuncoesGerais().execute(
        "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, NRVENDAREST, IDSITUVENDA) "
        "VALUES ('0001', :CX, :NR, '001', :VR, 'O')",
        {{"CX", values[0]}, {"NR", Variant(number)}, {"VR", values[29]}});
    if (write_statement) {
      module.adcFuncoesGerais().execute(
          "INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, "
          "NRSEQMOVEXT, CDFILIAL, CDCAIXA, NRSEQVENDA, IDTPMOVEXT, VRMOVEXTCONS) VALUES "
          "('0000000001', '0000000007', '001', :DT, :SEQ, '0001', :CX, :NR, 'V', 12.5)",
          {{"DT", Variant(DateTime::now())}, {"SEQ", Variant(std::to_string(recordings))},
           {"CX", values[0]}, {"NR", Variant(number)}});
      // Sale recording leaves the branch's parameters open for the rest of the closing.
      db::Query& paravend = module.statement("adqParaVend");
      paravend.set_param("P_CDFILIAL", std::string("0001"));
      module.OpenADOQuery(paravend);
    }
    return Variant(reply);
  }
  Variant clear_table(TrdmFuncoesGeral&, const std::vector<Variant>& args) override {
    ++clearings;
    EXPECT_EQ(args.size(), 12u);
    return Variant(clearing_reply);
  }
  bool send_statement(TrdmFuncoesGeral&, ClientDataSet& rows, const std::string&,
                      Variant&) override {
    ++statements;
    statement_rows_sent = rows.RecordCount();
    return statement_answer;
  }
  void adjust_taxes(TrdmFuncoesGeral&, const std::string&, const std::string&, const std::string&,
                    const std::string&, const std::string&) override {
    ++tax_adjustments;
    if (fail_taxes) throw Error("tax adjustment failed");
  }
  void after_commit(TrdmFuncoesGeral&, const ClosingParams&, const std::string&,
                    const ClientDataSet* statement_rows, Variant&) override {
    ++after_commits;
    statement_rows_after_commit = statement_rows ? statement_rows->RecordCount() : -1;
    if (fail_after_commit) throw Error("integração falhou");
  }
};

class ClosingDriverTest : public EngineTest {
 protected:
  bool with_demo() const override { return true; }

  void SetUp() override {
    EngineTest::SetUp();
    for (int i = 0; i < ClosingDataSets::kCount; ++i) {
      datasets_.push_back(i <= 6 ? std::make_shared<ClientDataSet>() : nullptr);
    }
    params_ = test_support::table_closing_params();
    params_[10] = Variant("0000000777");
    output_ = Variant::array(0, 3);
  }

  Variant close() {
    ClosingDriver driver(point_module_once(), steps_);
    return driver.run(datasets_, params_, output_);
  }
  TrdmFuncoesGeral& point_module_once() {
    if (!module_) module_ = &point_module();
    return *module_;
  }
  long count(const std::string& where) {
    auto c = database().connect();
    return c->query("SELECT COUNT(*) AS N FROM VENDA WHERE " + where, {}).rows[0][0].as_integer();
  }
  std::string sale_log() {
    std::ifstream in(sale_log_path(DateTime::now()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test_support::TemporaryHome home_{"closing"};
  std::vector<std::shared_ptr<ClientDataSet>> datasets_;
  Variant params_;
  Variant output_;
  ScriptedSteps steps_;
  TrdmFuncoesGeral* module_ = nullptr;
};

TEST_P(ClosingDriverTest, ARecordedSaleIsClearedTaxedCommittedAndLogged) {
  steps_.replies = {"0000000001"};
  EXPECT_EQ(close().as_string(), "0000000001");
  EXPECT_EQ(steps_.clearings, 1);
  EXPECT_EQ(steps_.tax_adjustments, 1);
  EXPECT_EQ(steps_.after_commits, 1);
  EXPECT_FALSE(point_module_once().InTransaction());
  EXPECT_EQ(count("NRSEQVENDA = '0000000001'"), 1);
  const std::string log = sale_log();
  EXPECT_NE(log.find(" - ****FIM DA VENDA*****\r\n"), std::string::npos);
  // The closing's last line is a blank message.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log.substr(log.size() - 6), " -  \r\n");
  EXPECT_TRUE(fs::is_directory(home_.path() / "dados/Log"));
}

// The NFC-e configuration serves the closing that loaded it: a later closing in another fiscal
// mode, or for a branch without NFC-e data, must not write an earlier closing's registration
// number on its invoice data.
TEST_P(ClosingDriverTest, TheNfceConfigurationIsLoadedInModeNAndNeverLeftFromAnEarlierClosing) {
  params_[39] = Variant("N");
  steps_.replies = {"0000000001", "0000000002"};
  ASSERT_EQ(close().as_string(), "0000000001");
  EXPECT_FALSE(point_module_once().nfce.NRINSJURFILI.empty());
  EXPECT_FALSE(point_module_once().nfce.CDESTADOIBGE.empty());
  params_[39] = Variant("E");
  ASSERT_EQ(close().as_string(), "0000000002");
  EXPECT_EQ(point_module_once().nfce.NRINSJURFILI, "");
  EXPECT_EQ(point_module_once().nfce.CDESTADOIBGE, "");
}

TEST_P(ClosingDriverTest, ADeliveryOrderAlreadyRecordedIsRefusedBeforeAnyTransaction) {
  params_[11] = Variant("DLV");
  {
    auto c = database().connect();
    c->execute("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, NRVENDAREST, IDSITUVENDA) "
               "VALUES ('0001', '002', '0000000050', '001', '0000000777', 'O')", {});
    c->execute("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST) VALUES ('0001', '001', "
               "'0000000777')", {});
  }
  steps_.replies = {"0000000001"};
  EXPECT_EQ(close().as_string(), msgPadrao().Msg("Ven_Con"));
  EXPECT_EQ(steps_.recordings, 0);
  EXPECT_FALSE(point_module_once().InTransaction());
  // Another origin with the same order number is never checked.
  params_[11] = Variant("RES");
  steps_.replies = {"0000000001"};
  EXPECT_EQ(close().as_string(), "0000000001");
}

TEST_P(ClosingDriverTest, FourMessagesMeanFourRolledBackTriesOnFreshConnections) {
  steps_.replies = {"falha 1", "falha 2", "falha 3", "falha 4", "0000000001"};
  EXPECT_EQ(close().as_string(), "falha 4");
  EXPECT_EQ(steps_.recordings, 4);
  // Each try connected to write its row; every message closed the connection before the next.
  ASSERT_EQ(steps_.connected_at_recording.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(steps_.connected_at_recording[i]) << i;
  EXPECT_EQ(count("1 = 1"), 0);
  EXPECT_EQ(steps_.clearings, 0);
}

TEST_P(ClosingDriverTest, AnEmptyReplyCountsWithoutRollback) {
  steps_.replies = {"", "falha", "0000000001"};
  EXPECT_EQ(close().as_string(), "0000000001");
  EXPECT_EQ(steps_.recordings, 3);
  // The empty try's row stayed in the transaction until the message rolled it back; the try that
  // answered the number is what was committed.
  EXPECT_EQ(count("1 = 1"), 1);
}

TEST_P(ClosingDriverTest, EmptyRepliesCountTowardsTheFourthTry) {
  steps_.replies = {"", "", "", "falha", "0000000001"};
  EXPECT_EQ(close().as_string(), "falha");
  EXPECT_EQ(steps_.recordings, 4);
  EXPECT_EQ(count("1 = 1"), 0);
}

TEST_P(ClosingDriverTest, OnlyEmptyRepliesRecordNothingAndFreeNoTable) {
  steps_.replies = {"", "", "", "", ""};
  const std::string result = close().as_string();
  EXPECT_NE(result.size(), 10u);
  EXPECT_FALSE(result.empty());
  EXPECT_EQ(steps_.recordings, 5);
  EXPECT_EQ(steps_.clearings, 0);
  EXPECT_EQ(count("1 = 1"), 0);
}

TEST_P(ClosingDriverTest, ClearingFollowsTheFiscalModeAndOrigin) {
  struct Case {
    const char* mode;
    const char* origin;
    bool sao_paulo_nfce;
    bool cleared;
  };
  const Case cases[] = {
      {"S", "CMD", false, false}, {"E", "CMD", false, false}, {"E", "POS", false, true},
      {"E", "DLV", false, true},  {"S", "POS", false, true},  {"N", "DLV", true, false},
      {"N", "POS", true, true},   {"E", "RES", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    ScriptedSteps steps;
    steps.replies = {Ajusta(std::to_string(++n), 10)};
    params_[39] = Variant(c.mode);
    params_[11] = Variant(c.origin);
    params_[10] = Variant("");
    TrdmFuncoesGeral& module = point_module_once();
    ClosingDriver driver(module, steps);
    driver.run(datasets_, params_, output_);
    // The demo branch is in São Paulo (state code 35); the configuration is loaded for "N".
    ASSERT_EQ(c.sao_paulo_nfce, std::string(c.mode) == "N");
    EXPECT_EQ(steps.clearings, c.cleared ? 1 : 0) << c.mode << " " << c.origin;
  }
}

TEST_P(ClosingDriverTest, AClearingMessageRollsTheSaleBack) {
  steps_.replies = {"0000000001"};
  steps_.clearing_reply = "mesa bloqueada";
  EXPECT_EQ(close().as_string(), "mesa bloqueada");
  EXPECT_EQ(count("1 = 1"), 0);
  EXPECT_EQ(steps_.tax_adjustments, 0);
}

// The trace is on disk before every commit: a closing whose lines cannot be written is rolled
// back, as it was when each line was written alone.
TEST_P(ClosingDriverTest, AClosingWhoseTraceCannotBeWrittenIsRolledBack) {
  steps_.replies = {"0000000001"};
  steps_.log_line = true;
  const std::string folder = sale_log_folder_for(DateTime::now());
  fs::create_directories(folder);
  fs::create_symlink("/dev/full", sale_log_path(DateTime::now()));
  const std::string answer = close().as_string();
  EXPECT_NE(answer.find("I/O error writing"), std::string::npos) << answer;
  EXPECT_EQ(count("1 = 1"), 0);
  EXPECT_EQ(steps_.after_commits, 0);
  EXPECT_FALSE(point_module_once().InTransaction());
}

TEST_P(ClosingDriverTest, AFailureBeforeTheCommitRollsBackAndAnswersItsMessage) {
  steps_.replies = {"0000000001"};
  steps_.fail_taxes = true;
  EXPECT_EQ(close().as_string(), "tax adjustment failed");
  EXPECT_EQ(count("1 = 1"), 0);
  EXPECT_EQ(steps_.after_commits, 0);
  EXPECT_FALSE(point_module_once().InTransaction());
}

// The statement service is asked whether it answers with an empty statement before the commit;
// the sale's rows go to it once, after the commit.
TEST_P(ClosingDriverTest, TheStatementCheckBeforeTheCommitSendsNoRows) {
  database().connect()->execute("UPDATE PARAVEND SET IDEXTCONSONLINE = 'S'", {});
  steps_.write_statement = true;
  steps_.replies = {"0000000001"};
  EXPECT_EQ(close().as_string(), "0000000001");
  EXPECT_EQ(steps_.statements, 1);
  EXPECT_EQ(steps_.statement_rows_sent, 0);
  EXPECT_EQ(steps_.statement_rows_after_commit, 1);
  // Unreachable: the sale is rolled back and nothing goes after it.
  steps_.statement_answer = false;
  steps_.replies = {"0000000002"};
  EXPECT_EQ(close().as_string(), msgPadrao().Msg("FALHA_CONEXAO_SRV_VENDA"));
  EXPECT_EQ(count("NRSEQVENDA = '0000000002'"), 0);
  EXPECT_EQ(steps_.after_commits, 1);
}

// Once committed, the sale is the result whatever fails after it: a front end that heard a
// message would close the order again and record it twice.
TEST_P(ClosingDriverTest, AFailureAfterTheCommitAnswersTheSaleNumberAndTellsTheUser) {
  struct Case {
    const char* name;
    bool broken_card_file;
    bool failing_integrations;
    const char* cause;
  };
  const Case cases[] = {
      {"integrations", false, true, "integração falhou"},
      {"card-payment file", true, false, "ultTef.cds"},
  };
  int n = 0;
  for (const Case& c : cases) {
    ScriptedSteps steps;
    const std::string number = Ajusta(std::to_string(++n), 10);
    steps.replies = {number};
    steps.fail_after_commit = c.failing_integrations;
    if (c.broken_card_file) {
      std::ofstream(home_.path() / "ultTef.cds", std::ios::binary) << "not a data set";
    } else {
      fs::remove(home_.path() / "ultTef.cds");
    }
    CollectingMessageSink sink;
    ClosingDriver driver(point_module_once(), steps);
    EXPECT_EQ(driver.run(datasets_, params_, output_).as_string(), number) << c.name;
    EXPECT_EQ(count("NRSEQVENDA = '" + number + "'"), 1) << c.name;
    ASSERT_EQ(sink.messages().size(), 1u) << c.name;
    EXPECT_EQ(sink.messages()[0].kind, 3) << c.name;
    EXPECT_NE(sink.messages()[0].text.find(c.cause), std::string::npos) << sink.messages()[0].text;
    EXPECT_NE(sink.messages()[0].text.find(number), std::string::npos);
    const std::string log = sale_log();
    EXPECT_NE(log.find(Utf8ToCp1252(sink.messages()[0].text)), std::string::npos) << c.name;
    // The steps after the failure still ran: the closing's last lines are in the log.
    EXPECT_EQ(log.substr(log.size() - 6), " -  \r\n") << c.name;
  }
}

TEST_P(ClosingDriverTest, EveryMessageTheGuardAnswersIsInTheSaleLog) {
  steps_.replies = {"0000000001"};
  steps_.fail_taxes = true;
  EXPECT_EQ(close().as_string(), "tax adjustment failed");
  EXPECT_NE(sale_log().find(" - tax adjustment failed\r\n"), std::string::npos);
}

// The answers the driver gives without a failure of its own: an order recorded before, tries that
// never answered a sale number, a clearing that refused. Each is in the sale log as well.
TEST_P(ClosingDriverTest, TheMessagesOfRefusedClosingsAreInTheSaleLogToo) {
  struct Case {
    const char* name;
    std::string origin;
    std::deque<std::string> replies;
    std::string clearing_reply;
    bool recorded_before;
    std::string expected;  // empty: any text that is not a sale number
  };
  const Case cases[] = {
      {"delivery recorded before", "DLV", {"0000000001"}, "", true, msgPadrao().Msg("Ven_Con")},
      {"no sale number", "RES", {"", "", "", "", ""}, "", false, ""},
      {"clearing refused", "RES", {"0000000001"}, "mesa ocupada por outro caixa", false,
       "mesa ocupada por outro caixa"},
  };
  for (const Case& c : cases) {
    fs::remove(sale_log_path(DateTime::now()));
    database().connect()->execute_script("DELETE FROM VENDA; DELETE FROM VENDAREST;");
    if (c.recorded_before) {
      auto db = database().connect();
      db->execute("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, NRVENDAREST, "
                  "IDSITUVENDA) VALUES ('0001', '002', '0000000050', '001', '0000000777', 'O')",
                  {});
      db->execute("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST) VALUES ('0001', '001', "
                  "'0000000777')",
                  {});
    }
    params_[11] = Variant(c.origin);
    steps_.replies = c.replies;
    steps_.clearing_reply = c.clearing_reply;
    const std::string result = close().as_string();
    if (c.expected.empty()) {
      EXPECT_FALSE(result.empty()) << c.name;
      EXPECT_NE(result.size(), 10u) << c.name;
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
    }
    EXPECT_NE(sale_log().find(" - " + Utf8ToCp1252(result) + "\r\n"), std::string::npos)
        << c.name << ": " << sale_log();
    EXPECT_FALSE(point_module_once().InTransaction()) << c.name;
    EXPECT_EQ(count("NRSEQVENDA <> '0000000050'"), 0) << c.name;
  }
}

TEST_P(ClosingDriverTest, MissingInputsAnswerAMessageAndRecordNothing) {
  datasets_[1] = nullptr;
  steps_.replies = {"0000000001"};
  EXPECT_NE(close().as_string().find("cdsMovCaixa"), std::string::npos);
  datasets_[1] = std::make_shared<ClientDataSet>();
  params_[16] = Variant("sixteen");
  EXPECT_NE(close().as_string().find("'sixteen'"), std::string::npos);
  EXPECT_EQ(steps_.recordings, 0);
  EXPECT_EQ(count("1 = 1"), 0);
}

TEST_P(ClosingDriverTest, TheCardPaymentFileIsMarkedWhenPresent) {
  steps_.replies = {"0000000001", "0000000002"};
  EXPECT_EQ(close().as_string(), "0000000001");  // no file: nothing created
  EXPECT_FALSE(fs::exists(home_.path() / "ultTef.cds"));
  ClientDataSet tef;
  tef.AddFieldDef("NrCupomTef", FieldType::Text, 10);
  tef.AddFieldDef("IdSituVenda", FieldType::Text, 1);
  tef.CreateDataSet();
  tef.AppendRecord({Variant("000123"), Variant("P")});
  tef.AppendRecord({Variant("000124"), Variant::null()});
  tef.SaveToFile((home_.path() / "ultTef.cds").string());
  EXPECT_EQ(close().as_string(), "0000000002");
  ClientDataSet back;
  back.LoadFromFile((home_.path() / "ultTef.cds").string());
  ASSERT_EQ(back.RecordCount(), 2);
  for (back.First(); !back.Eof(); back.Next()) {
    EXPECT_EQ(back.FieldByName("IdSituVenda").AsString(), "O");
  }
}

ZEL_ENGINE_TEST_SUITE(ClosingDriverTest);

}  // namespace
}  // namespace zel
