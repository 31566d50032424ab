/*
 * Checks what the partner call wrappers send to the loaded packages and how they hand replies
 * back. Each test builds a PartnerFolder with copies of the built packages, may write a script of
 * answers, calls load(), then calls the wrappers or CallGeneric. The packages append one JSON line
 * per call to the folder's journal, which the test reads back. Each line records the package, the
 * entry, the arguments, and the reply variable as it stood when the call arrived. The script file
 * is read at call time, so a script rewritten after load() changes the answers to later calls.
 */
#include "integrations/partner_calls.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "integrations/partner_folder.h"
#include "module/exported_variables.h"

namespace zel {
namespace {

using nlohmann::json;
using partner::Entry;
using testing::PartnerFolder;

// The message of the failure a call raises, or "(no error)".
template <typename Call>
std::string failure_of(Call call) {
  // Runs the call and turns a thrown Error into its message, so a test can compare the text with
  // EXPECT_EQ; an exception not derived from Error is not caught here and fails the test instead.
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// The journaled form of a fresh generic reply: ten nulls for elements 0 to 9, which is what a
// package sees when the caller reset the reply with fresh_reply() before the call.
json ten_nulls() {
  return json::array(
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
}

// Each wrapper with its own signature is called once, plus one generic call. The journal must list
// them in call order, each with its package and its input arguments converted to JSON. Output
// arguments are not in args; they appear as reply. For example, NFCeOnline's three texts journal
// as three empty strings, and wrappers without an output journal a null reply.
TEST(PartnerCalls, TheJournalShowsEachSpecialShapeWithItsArgumentsInTheCallersOrder) {
  PartnerFolder folder;
  folder.load();
  ClientDataSet statement_rows;
  statement_rows.CreateDataSet({{"CDCLIENTE", FieldType::Text, 4},
                                {"CDCONSUMIDOR", FieldType::Text, 5},
                                {"VRMOVEXTCONS", FieldType::Float, 0},
                                {"DTMOVEXTCONS", FieldType::DateTime, 0}});
  // DateTime values journal as ISO text with seconds, so this timestamp reappears in the expected
  // rows; a DateTime encoded without a time journals with zero hours, minutes and seconds, as the
  // AtuSaldoDebCons arguments show.
  statement_rows.AppendRecord({"C01", "00042", 12.5, DateTime::encode(2024, 3, 5, 14, 7, 9)});
  // Four empty Variants: the package receives this array as the reply, so the journal shows four
  // nulls for ExtratoConsOnline.
  Variant output = Variant::array_of({Variant(), Variant(), Variant(), Variant()});
  // NFCeOnline writes its three texts into these; their starting values are what the journal
  // records as that call's reply.
  Variant text1 = "", text2 = "", text3 = "";

  partner::ExtratoConsOnline(statement_rows, 0, 0, 0, 0, 0, "http://extrato", "VENDA", output);
  partner::AtuSaldoExtCons("0001", "C01", "00042");
  partner::AtuSaldoDebCons("0001", "C01", "00042", "0007", DateTime::encode(2024, 3, 5));
  partner::NFCeOnline(text1, text2, text3, "0001", "002", "0000000123");
  partner::gerarChaveAcessoNFCe("35", "12345678000195", "1", "1234", "1", 0,
                                DateTime::encode(2024, 3, 5, 14, 7, 9));
  // CallGeneric writes into a reply variable owned by the caller; fresh_reply() gives the
  // ten-element array that the last expected entry shows as ten nulls.
  Variant reply = partner::fresh_reply();
  partner::CallGeneric(
      Entry::ChamaFuncaoMFe,
      {"GeraXMLRespostaFiscal", 0, "", "", "", "", "", "", "", "", "0001", "002", "0000000123", 0},
      reply);

  // The statement rows travel as data-set JSON: fields with their types, rows in field order.
  const json statement_json = {
      {"fields", json::array({{{"name", "CDCLIENTE"}, {"type", "text"}, {"size", 4}},
                              {{"name", "CDCONSUMIDOR"}, {"type", "text"}, {"size", 5}},
                              {{"name", "VRMOVEXTCONS"}, {"type", "float"}},
                              {{"name", "DTMOVEXTCONS"}, {"type", "datetime"}}})},
      {"rows", json::array({json::array({"C01", "00042", 12.5, "2024-03-05T14:07:09"})})}};
  // Only ChamaFuncaoMFe is journaled under Nax00001; every other entry here goes to Nax00002, and
  // the args keep the caller's order, including the data set first for ExtratoConsOnline.
  const std::vector<json> expected = {
      {{"package", "Nax00002"},
       {"entry", "ExtratoConsOnline"},
       {"args", json::array({statement_json, 0, 0, 0, 0, 0, "http://extrato", "VENDA"})},
       {"reply", json::array({nullptr, nullptr, nullptr, nullptr})}},
      {{"package", "Nax00002"},
       {"entry", "AtuSaldoExtCons"},
       {"args", json::array({"0001", "C01", "00042"})},
       {"reply", nullptr}},
      {{"package", "Nax00002"},
       {"entry", "AtuSaldoDebCons"},
       {"args", json::array({"0001", "C01", "00042", "0007", "2024-03-05T00:00:00"})},
       {"reply", nullptr}},
      {{"package", "Nax00002"},
       {"entry", "NFCeOnline"},
       {"args", json::array({"0001", "002", "0000000123"})},
       {"reply", json::array({"", "", ""})}},
      {{"package", "Nax00002"},
       {"entry", "gerarChaveAcessoNFCe"},
       {"args", json::array({"35", "12345678000195", "1", "1234", "1", 0, "2024-03-05T14:07:09"})},
       {"reply", nullptr}},
      {{"package", "Nax00001"},
       {"entry", "ChamaFuncaoMFe"},
       {"args", json::array({"GeraXMLRespostaFiscal", 0, "", "", "", "", "", "", "", "", "0001",
                             "002", "0000000123", 0})},
       {"reply", ten_nulls()}},
  };
  const std::vector<json> journal = folder.journal();
  // ASSERT stops before indexing when the counts differ; the streamed i then names the first call
  // whose line does not match.
  ASSERT_EQ(journal.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(journal[i], expected[i]) << i;
}

// A data packet from items.Data() placed inside a generic request array is journaled as the same
// fields/rows JSON as a data-set argument. Variant::null() becomes JSON null. The integer field
// journals with no size, like the float and datetime fields above.
TEST(PartnerCalls, ADataPacketInAGenericRequestTravelsAsDataSetJson) {
  PartnerFolder folder;
  folder.load();
  ClientDataSet items;
  items.CreateDataSet({{"CDPRODUTO", FieldType::Text, 6}, {"QTPRODCOMVEN", FieldType::Integer, 0}});
  items.AppendRecord({"000010", 2});
  Variant reply = partner::fresh_reply();
  partner::CallGeneric(Entry::ValePresente,
                       {"CONF-RESGATE", "POST", "http://vale", "99", "0001", "01", "002", "REQ7",
                        "0000000015", items.Data(), Variant::null(), 0, 0},
                       reply);
  const std::vector<json> journal = folder.journal();
  ASSERT_EQ(journal.size(), 1u);
  // All 13 request elements reach the package, trailing zeros included; element 9 is the packet
  // and element 10 the null.
  ASSERT_EQ(journal[0]["args"].size(), 13u);
  EXPECT_EQ(journal[0]["args"][8], "0000000015");
  EXPECT_EQ(journal[0]["args"][9],
            json({{"fields", json::array({{{"name", "CDPRODUTO"}, {"type", "text"}, {"size", 6}},
                                          {{"name", "QTPRODCOMVEN"}, {"type", "integer"}}})},
                  {"rows", json::array({json::array({"000010", 2})})}}));
  EXPECT_EQ(journal[0]["args"][10], nullptr);
}

// The scripted reply array is copied element by element into the caller's reply, here the exported
// oleRetornoFid, and the scripted result becomes CallGeneric's return value.
TEST(PartnerCalls, AGenericReplyIsDecodedIntoOleRetornoFid) {
  PartnerFolder folder;
  // Each key names an entry point; result is the value the call returns, and the reply elements
  // are written into the caller's array from index 0.
  folder.script({{"IntegracaoFid4All", {{"result", true}, {"reply", {false, "protocol 77", 3.5}}}},
                 {"IntegracaoFidUds", {{"result", false}, {"reply", {true}}}}});
  folder.load();

  // oleRetornoFid is process-wide state, so it is reset before each call and emptied at the end so
  // later tests start from an empty variant.
  oleRetornoFid = partner::fresh_reply();
  EXPECT_TRUE(partner::CallGeneric(Entry::IntegracaoFid4All,
                                   {"VENDA", "http://fid4all", "", "0001", "002", "0000000123"},
                                   oleRetornoFid));
  EXPECT_FALSE(oleRetornoFid[0].as_boolean());  // not accepted: the caller marks the sale
  EXPECT_EQ(oleRetornoFid[1].as_string(), "protocol 77");
  // The elements keep their JSON types: a boolean, a string and the number 3.5, which reads back
  // as a float.
  EXPECT_EQ(oleRetornoFid[2].as_float(), 3.5);

  // A false call still hands back what the partner put in the reply; callers ignore it.
  oleRetornoFid = partner::fresh_reply();
  EXPECT_FALSE(partner::CallGeneric(
      Entry::IntegracaoFidUds,
      {"VENDA", "http://uds", "", "0001", "002", "0000000123", "", "", 0, "", "", ""},
      oleRetornoFid));
  // Element 0 is true although the call returned false: the returned result and the reply contents
  // are set independently by the script.
  EXPECT_TRUE(oleRetornoFid[0].as_boolean());

  const std::vector<json> journal = folder.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0]["reply"], ten_nulls());  // a fresh 0..9 reply before each call
  // Args keep the request's full length, 6 and then 12 elements, empty strings and zeros included.
  EXPECT_EQ(journal[0]["args"].size(), 6u);
  EXPECT_EQ(journal[1]["args"].size(), 12u);
  // Leaves the global empty for whatever test runs next.
  oleRetornoFid = Variant();
}

// The output array is not reset between calls. The package sees 12.5 already in element 0, and
// FixeCRM's scripted reply writes all four elements. The array keeps its length, high() is 3. The
// later ExtratoConsOnline call receives the array exactly as FixeCRM left it.
TEST(PartnerCalls, FixeCrmAndTheStatementSendAnswerIntoTheClosingOutputArray) {
  PartnerFolder folder;
  folder.script({{"FixeCRM", {{"reply", {12.5, "selos resgatados", "", ""}}}},
                 {"ExtratoConsOnline", {{"result", false}, {"reply", {12.5, "offline", "", ""}}}}});
  folder.load();
  // Element 0 already holds the sale's loyalty points: the output array is not reset.
  Variant output = Variant::array_of({12.5, "", "", ""});
  EXPECT_TRUE(partner::CallGeneric(Entry::FixeCRM,
                                   {"RESGATAR_SELOS", "http://fixe", "0001", "002", "10.00",
                                    "12345678909", "Loja 1", "", "01", "0000000123"},
                                   output));
  EXPECT_EQ(output[1].as_string(), "selos resgatados");
  EXPECT_EQ(output[0].as_float(), 12.5);
  EXPECT_EQ(output.as_array().high(), 3);

  // An empty data set still makes the call; the false comes from the script, and the scripted
  // reply text is written anyway.
  EXPECT_FALSE(partner::ExtratoConsOnline(Variant::array_of({}), 0, 0, 0, 0, 0, "http://extrato",
                                          "VENDA", output));
  EXPECT_EQ(output[1].as_string(), "offline");

  const std::vector<json> journal = folder.journal();
  ASSERT_EQ(journal.size(), 2u);
  // Each journaled reply is the array as it stood before that call, so the second line shows
  // FixeCRM's answer.
  EXPECT_EQ(journal[0]["reply"], json::array({12.5, "", "", ""}));
  EXPECT_EQ(journal[1]["reply"], json::array({12.5, "selos resgatados", "", ""}));
}

// A JSON array under an entry name is a sequence of answers, one per call. Once the sequence runs
// out, its last answer keeps repeating, so call 3 behaves like call 2. That answer has no reply
// key, so the reply stays as fresh_reply() made it and element 0 is empty.
TEST(PartnerCalls, RepeatedCallsGetTheScriptedSequenceAndTheLastAnswerRepeats) {
  PartnerFolder folder;
  folder.script({{"CoreBancario", json::array({{{"result", true}, {"reply", {true}}},
                                               {{"result", true}, {"reply", {false}}},
                                               {{"result", false}}})}});
  folder.load();
  struct Expected {
    bool result;
    Variant element0;
  };
  // The fourth case checks that the last scripted answer repeats once the sequence is used up.
  const std::vector<Expected> calls = {
      {true, true}, {true, false}, {false, Variant()}, {false, Variant()}};
  for (size_t i = 0; i < calls.size(); ++i) {
    oleRetornoFid = partner::fresh_reply();
    // The method alternates with i, yet calls 0 and 2 both send POST and get different answers:
    // the answer depends on call order, not on the arguments.
    const bool result =
        partner::CallGeneric(Entry::CoreBancario,
                             {"RESGATE", i % 2 ? "GET" : "POST", "http://core", "30", "12345678909",
                              "REQ1", "0001", "01", "002", "0000000123"},
                             oleRetornoFid);
    EXPECT_EQ(result, calls[i].result) << "call " << i;
    EXPECT_EQ(oleRetornoFid[0], calls[i].element0) << "call " << i;
  }
  oleRetornoFid = Variant();
}

// With no script file, each call returns true and sets only element 0 to true, keeping the rest.
// For example, an array of empty, kept and 7 becomes true, kept and 7. The wrappers also answer
// true, and NFCeOnline leaves its three texts as they were.
TEST(PartnerCalls, WithoutAScriptAnEntryPointAnswersTrueWithElementZeroTrue) {
  PartnerFolder folder;
  folder.load();
  Variant reply = Variant::array_of({Variant(), "kept", 7});
  EXPECT_TRUE(partner::CallGeneric(Entry::ValePresente, {"CONF-RESGATE", "POST"}, reply));
  EXPECT_EQ(reply, Variant::array_of({true, "kept", 7}));

  // A script that does not name the entry point answers the same way.
  folder.script({{"FidelidadeOlga", {{"result", false}}}});
  // The script names only FidelidadeOlga, so FidelidadeOnline gets the default answer: element 0
  // true and element 9 still empty.
  reply = partner::fresh_reply();
  EXPECT_TRUE(partner::CallGeneric(Entry::FidelidadeOnline, {"CREDITO_SALDO"}, reply));
  EXPECT_TRUE(reply[0].as_boolean());
  EXPECT_TRUE(reply[9].is_empty());
  EXPECT_TRUE(partner::AtuSaldoExtCons("0001", "C01", "00042"));
  Variant t1 = "", t2 = "", t3 = "";
  EXPECT_TRUE(partner::NFCeOnline(t1, t2, t3, "0001", "002", "0000000123"));
  EXPECT_EQ(t1.as_string(), "");
}

// The three scripted strings land in t1, t2 and t3 in order, and the scripted false is what
// NFCeOnline returns.
TEST(PartnerCalls, NFCeOnlineReturnsThePartnersThreeTexts) {
  PartnerFolder folder;
  folder.script({{"NFCeOnline", {{"result", false}, {"reply", {"rejeitada", "539", ""}}}}});
  folder.load();
  Variant t1 = "", t2 = "", t3 = "";
  EXPECT_FALSE(partner::NFCeOnline(t1, t2, t3, "0001", "002", "0000000123"));
  EXPECT_EQ(t1.as_string(), "rejeitada");
  EXPECT_EQ(t2.as_string(), "539");
  EXPECT_EQ(t3.as_string(), "");
}

// Each failure raises Error. A scripted error text becomes the message unchanged. raw_reply hands
// text to the caller as is, so text that is not JSON, and a JSON object, both fail decoding with
// messages that begin with the entry name. A one-element reply fails the three-text check of
// NFCeOnline.
TEST(PartnerCalls, APartnerFailureOrAnUnreadableReplyFailsTheCallWithAClearMessage) {
  PartnerFolder folder;
  folder.script({{"FidelidadeOnline", {{"error", "connection refused by the loyalty service"}}},
                 {"IntegracaoPromo", {{"raw_reply", "[true, \"unterminated"}}},
                 {"ValePresente", {{"raw_reply", "{\"accepted\": true}"}}},
                 {"NFCeOnline", {{"reply", {"only one text"}}}}});
  folder.load();

  Variant reply = partner::fresh_reply();
  EXPECT_EQ(failure_of([&] { partner::CallGeneric(Entry::FidelidadeOnline, {"X"}, reply); }),
            "connection refused by the loyalty service");

  const std::string not_json =
      failure_of([&] { partner::CallGeneric(Entry::IntegracaoPromo, {"X"}, reply); });
  // rfind at position 0 tests for a prefix only, since the message goes on with detail that is not
  // fixed here.
  EXPECT_EQ(not_json.rfind("partner entry point IntegracaoPromo returned a reply that is not "
                           "valid JSON",
                           0),
            0u)
      << not_json;
  // A reply that cannot be decoded leaves the caller's variable untouched, so it still equals a
  // fresh reply.
  EXPECT_EQ(reply, partner::fresh_reply());  // the reply variable is left as it was

  const std::string object =
      failure_of([&] { partner::CallGeneric(Entry::ValePresente, {"X"}, reply); });
  EXPECT_EQ(object.rfind("partner entry point ValePresente returned a reply that is not a "
                         "variant",
                         0),
            0u)
      << object;

  // NFCeOnline has its own three-text signature, and asking for it through CallGeneric is refused
  // with this message.
  EXPECT_EQ(failure_of([&] { partner::CallGeneric(Entry::NFCeOnline, {"X"}, reply); }),
            "partner entry point NFCeOnline does not take a request array");

  // The texts start as empty Variants; the scripted one-element reply fails the three-text check.
  Variant t1, t2, t3;
  EXPECT_EQ(failure_of([&] { partner::NFCeOnline(t1, t2, t3, "0001", "002", "0000000123"); }),
            "partner entry point NFCeOnline returned a reply that is not an array of three texts");

  // A script that is not JSON fails every scripted call, with the file named.
  folder.write_file("partner_script.json", "{ not json");
  // The broken script is written after load() and still makes this call fail, naming the file,
  // which shows the script is read per call.
  const std::string bad_script =
      failure_of([&] { partner::CallGeneric(Entry::FixeCRM, {"X"}, reply); });
  EXPECT_NE(bad_script.find("partner_script.json is not a JSON object"), std::string::npos)
      << bad_script;

  EXPECT_EQ(folder.journal().size(), 5u);  // failing calls are journaled too
}

}  // namespace
}  // namespace zel
