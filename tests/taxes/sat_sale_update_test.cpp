// The SAT or MF-e device's answer stored on a recorded sale: every column, every log line, the
// MF-e partner call, the register's last return, the used-number refusal and bad answers.
#include "taxes/sat_sale_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "core/text.h"
#include "integrations/partner_folder.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

// The branch, register, sale and coupon every update uses unless a case overrides them.
constexpr const char* kBranch = "0090";
constexpr const char* kRegister = "001";
constexpr const char* kSale = "0000000007";
constexpr const char* kCoupon = "000123";
// The two keys differ only in their first two digits, which
// OnlyState23OnARegisterWithoutDirectMfeAsksThePartner uses to decide the partner call.
constexpr const char* kKey35 = "35261212345678000195590009000041190001234567";
constexpr const char* kKey23 = "23261212345678000195590009000041190001234567";
// Fourteen digits; StoresEveryColumnAndTracesEachStep expects it parsed into DTEMISSAONFCE, while
// ABrokenAnswerIsAMessageAndStoresNothing refuses 13 digits, month 13 or letters.
constexpr const char* kStamp = "20261207140509";

// Fixed day for set_log_clock, so sale_log can find the file the update writes.
DateTime log_day() {
  return DateTime::encode(2026, 12, 7, 10, 0, 0);
}

// The coupon's XML as a device writes it: attributes carry '=' too.
std::string coupon_xml(const std::string& serial = "900004019") {
  // The serial inside nserieSAT becomes CDSERIESAT and names the device whose stored coupons the
  // used-number check compares.
  return "<CFe><infCFe versaoDadosEnt=\"0.07\"><ide><cUF>35</cUF><cNF>654321</cNF>"
         "<nserieSAT>" +
         serial + "</nserieSAT><tpAmb>2</tpAmb></ide></infCFe></CFe>";
}

// The leading xml= entry is a decoy: DSARQXMLNFCE must equal the arqxmlnfce value, everything
// after its first '=' even though the XML holds more of them.
DeviceAnswer an_answer(const std::string& xml, const std::string& key = kKey35,
                       const std::string& stamp = kStamp) {
  return {"xml=" + std::string("ignored"), "arqxmlnfce=" + xml, "chaveConsulta=" + key,
          "timeStamp=" + stamp};
}

// Defaults describe an unprinted, open MES_ZEL sale on register 001 with no serial and no coupon;
// tests override single fields with designated initializers.
struct Sale {
  std::string number = kSale;
  std::string origin = "MES_ZEL";
  std::string printed = "N";    // IDIMPVENDA
  std::string situation = "O";  // IDSITUVENDA
  std::string register_code = kRegister;
  Variant serial = Variant::null();
  Variant coupon = Variant::null();
  std::string branch = kBranch;
};

class SatSaleUpdateTest : public test_support::EngineTest {
 protected:
  // The branch does not use the pager ('N'), and register 001 talks to the MF-e directly and
  // shares no device, which keeps the partner call and the shared-device skip off unless a test
  // changes the register.
  void SetUp() override {
    EngineTest::SetUp();
    // The temporary home is made after the base setup and dropped before the base teardown, so
    // each test writes its logs under a home of its own.
    home_ = std::make_unique<test_support::TemporaryHome>("sat");
    set_log_clock(&log_day);
    connection().execute("INSERT INTO FILIAL (CDFILIAL) VALUES (:B)", {{"B", kBranch}});
    connection().execute("INSERT INTO PARAVEND (CDFILIAL, IDUSAPGEDIG) VALUES (:B, 'N')",
                         {{"B", kBranch}});
    a_register(kRegister, "S", "N");
  }
  void TearDown() override {
    set_log_clock(nullptr);
    home_.reset();
    EngineTest::TearDown();
  }

  void a_sale(const Sale& s) {
    // IDVENDAGERENCIAL always starts as 'S' so the test can see the update turn it to 'N'.
    connection().execute(
        "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, IDORIGEMVENDA, IDIMPVENDA, IDSITUVENDA, "
        "IDVENDAGERENCIAL, CDSERIESAT, NRNOTAFISCALCE) VALUES (:B, :C, :S, :O, :I, :SIT, 'S', "
        ":SER, :NR)",
        {{"B", s.branch},
         {"C", s.register_code},
         {"S", s.number},
         {"O", s.origin},
         {"I", s.printed},
         {"SIT", s.situation},
         {"SER", s.serial},
         {"NR", s.coupon}});
  }
  // A stored coupon of a device on a sale of its own.
  void a_coupon(const std::string& serial, const std::string& number,
                const std::string& branch = kBranch) {
    // The "C" prefix keeps these sales' numbers apart from kSale, so column() on kSale still reads
    // the sale under update.
    a_sale({.number = "C" + serial + number, .serial = serial, .coupon = number, .branch = branch});
  }
  void a_register(const std::string& code, const std::string& mfe_direct,
                  const std::string& shares_sat) {
    connection().execute(
        "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDUTLCOMUDIRMFE, IDUTILSATCOMP) VALUES (:B, :C, "
        ":M, :S)",
        {{"B", kBranch}, {"C", code}, {"M", mfe_direct}, {"S", shares_sat}});
  }
  void set(const std::string& sql) { connection().execute(sql, {}); }

  // Looks the sale up at kBranch only; a sale stored at another branch cannot be read this way.
  Variant column(const std::string& column, const std::string& sale = kSale) {
    const db::RowSet rows = connection().query(
        "SELECT " + column + " FROM VENDA WHERE CDFILIAL = :B AND NRSEQVENDA = :S",
        {{"B", kBranch}, {"S", sale}});
    return rows.rows.at(0).at(0);
  }

  Variant update(const DeviceAnswer& answer, const std::string& coupon = kCoupon) {
    return AtualizaVendaSat(point_module(), kBranch, kRegister, kSale, coupon, "QR-TEXT", answer);
  }

  // Each line loses a trailing CR and everything up to its first " - ", then goes from CP-1252 to
  // UTF-8, so it compares to the plain texts below.
  std::vector<std::string> sale_log() const {
    std::ifstream in(sale_log_path(log_day()), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t dash = line.find(" - ");
      lines.push_back(Cp1252ToUtf8(dash == std::string::npos ? line : line.substr(dash + 3)));
    }
    return lines;
  }

 private:
  std::unique_ptr<test_support::TemporaryHome> home_;
};

// The store step's log in order: its start, each key and value it writes, and its execute line.
const std::vector<std::string> kStoreLines = {"Inicio do acmUpdVendaSat",
                                              "CDFILIAL: 0090",
                                              "CDCAIXA: 001",
                                              "NRSEQVENDA: 0000000007",
                                              std::string("NRACESSONFCE: ") + kKey35,
                                              "NRNOTAFISCALCE: 000123",
                                              "CDSERIESAT: 900004019",
                                              "IDTPAMBNFCE: 2",
                                              "NRLANCTONFCE: 654321",
                                              "IDSTATUSNFCE: A",
                                              "Execute do acmUpdVendaSat"};

TEST_P(SatSaleUpdateTest, StoresEveryColumnAndTracesEachStep) {
  a_sale({});
  // Sale 0000000008 is already printed ('I'); it must get no coupon here and keep 'I' when updated
  // itself.
  a_sale({.number = "0000000008", .printed = "I"});
  EXPECT_EQ(update(an_answer(coupon_xml())), Variant(true));

  EXPECT_EQ(column("DSARQXMLNFCE").as_string(), coupon_xml());
  EXPECT_EQ(column("DSQRCODENFCE").as_string(), "QR-TEXT");
  EXPECT_EQ(column("NRACESSONFCE").as_string(), kKey35);
  EXPECT_EQ(column("NRNOTAFISCALCE").as_string(), kCoupon);
  EXPECT_EQ(column("DTEMISSAONFCE").as_date_time(), DateTime::encode(2026, 12, 7, 14, 5, 9));
  EXPECT_EQ(column("CDSERIESAT").as_string(), "900004019");
  EXPECT_EQ(column("IDTPAMBNFCE").as_string(), "2");
  EXPECT_EQ(column("IDSTATUSNFCE").as_string(), "A");
  EXPECT_EQ(column("NRLANCTONFCE").as_string(), "654321");
  // An unprinted sale goes from 'N' to 'A'.
  EXPECT_EQ(column("IDIMPVENDA").as_string(), "A");
  EXPECT_EQ(column("IDVENDAGERENCIAL").as_string(), "N");
  EXPECT_TRUE(column("NRNOTAFISCALCE", "0000000008").is_empty()) << "only the sale named";

  // After the store lines come the sale parameters, the origin, and the return step that writes
  // the coupon as NRVENDAEXT.
  std::vector<std::string> expected = kStoreLines;
  for (const char* line : {"Dados paravend sat", "Origem venda sat", "CDFILIAL: 0090",
                           "CDCAIXA: 001", "NRVENDAEXT: 000123", "Execute do acmUpdVendaDevSat"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(sale_log(), expected);

  // A sale already printed stays printed.
  EXPECT_EQ(AtualizaVendaSat(point_module(), kBranch, kRegister, "0000000008", "000124", "",
                             an_answer(coupon_xml())),
            Variant(true));
  EXPECT_EQ(column("IDIMPVENDA", "0000000008").as_string(), "I");
}

// Register 001's last sale is its highest NRSEQVENDA, 0000000009; it takes the coupon as
// NRVENDAEXT only with IDSITUVENDA 'D'. Sale 0000000099 is higher but belongs to register 002.
TEST_P(SatSaleUpdateTest, TheRegistersLastSaleGetsTheCouponNumberOnlyWhenItIsAReturn) {
  struct Case {
    const char* name;
    std::string last_situation;
    Variant expected;
  };
  const std::vector<Case> cases = {{"a return", "D", Variant(kCoupon)},
                                   {"a plain sale", "O", Variant::null()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set("DELETE FROM VENDA");
    a_sale({});
    a_sale({.number = "0000000009", .situation = c.last_situation});
    // An older return, and the last return of another register, keep what they had.
    a_sale({.number = "0000000005", .situation = "D"});
    a_sale({.number = "0000000099", .situation = "D", .register_code = "002"});
    EXPECT_EQ(update(an_answer(coupon_xml())), Variant(true));
    EXPECT_EQ(column("NRVENDAEXT", "0000000009"), c.expected);
    EXPECT_TRUE(column("NRVENDAEXT", "0000000005").is_empty());
    EXPECT_TRUE(column("NRVENDAEXT", "0000000099").is_empty());
  }
}

// Coupon numbers of one device at one branch, compared as texts.
TEST_P(SatSaleUpdateTest, ANumberCountsAsUsedWhenAGreaterOneIsStored) {
  // Stored coupons of SERIAL001 at kBranch are 000100 and 000200; a number is used when a stored
  // one of the same serial and branch is greater as text.
  a_coupon("SERIAL001", "000100");
  a_coupon("SERIAL001", "000200");
  a_coupon("SERIAL002", "000900");          // another device
  // 000999 at branch 0091 does not make 000201 used at kBranch.
  a_coupon("SERIAL001", "000999", "0091");  // the same device at another branch
  // As texts "999" > "1000" because '9' > '1': stored 999 makes 1000 used, and stored 1000 leaves
  // 999 free.
  a_coupon("SERIAL003", "999");
  a_coupon("SERIAL004", "1000");
  struct Case {
    const char* serial;
    const char* number;
    bool used;
  };
  const std::vector<Case> cases = {
      {"SERIAL001", "000050", true},   // below the lowest
      {"SERIAL001", "000150", true},   // between two stored numbers
      {"SERIAL001", "000200", false},  // the last one itself
      {"SERIAL001", "000201", false},  // the next one
      {"SERIAL009", "000001", false},  // a new device's first coupon
      {"SERIAL003", "1000", true},     // as text, 999 comes after 1000
      {"SERIAL004", "999", false},
  };
  TrdmFuncoesGeral& module = point_module();
  for (const Case& c : cases) {
    EXPECT_EQ(validaNrRepetida(module, kBranch, c.serial, c.number), c.used)
        << c.serial << " " << c.number;
  }
  // The same check through the API by its bare name answers the boolean in result.
  const api::Json answer =
      api::call("validaNrRepetida", nlohmann::json::array({kBranch, "SERIAL001", "000150"}),
                {database().url()});
  EXPECT_EQ(answer["result"], true);
}

// The device did issue the refused coupon: its data stays on the sale, and the answer tells the
// front end to replace the device. A branch whose registers share a device skips the check.
TEST_P(SatSaleUpdateTest, AUsedNumberIsRefusedUnlessTheBranchSharesItsDevice) {
  // Stored coupon 000500 of the answer's serial is greater than 000123, so the number counts as
  // used; a second register sharing the device (IDUTILSATCOMP 'S') turns the refusal into true.
  struct Case {
    const char* name;
    bool shared_device;
    Variant expected;
  };
  const std::vector<Case> cases = {{"own device", false, Variant(kUsedCouponNumber)},
                                   {"shared device", true, Variant(true)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set("DELETE FROM VENDA");
    set("DELETE FROM CAIXA WHERE CDCAIXA = '002'");
    // Register 002 is deleted each round, so it exists only in the shared case.
    if (c.shared_device) a_register("002", "S", "S");
    a_sale({});
    a_coupon("900004019", "000500");
    EXPECT_EQ(update(an_answer(coupon_xml())), c.expected);
    // Refused or not, the coupon number and the serial are on the sale.
    EXPECT_EQ(column("NRNOTAFISCALCE").as_string(), kCoupon);
    EXPECT_EQ(column("CDSERIESAT").as_string(), "900004019");
  }
  // The log is read once after both cases; the refusal of the first case is enough.
  const std::vector<std::string> log = sale_log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      std::string("Exception AtualizaVendaSat: ") + kUsedCouponNumber),
            log.end());
}

TEST_P(SatSaleUpdateTest, OnlyState23OnARegisterWithoutDirectMfeAsksThePartner) {
  // The journal then lists the partner calls made since the folder was loaded.
  testing::PartnerFolder partners;
  partners.load();
  struct Case {
    const char* key;
    const char* mfe_direct;
    bool calls;
  };
  // Only a key starting with 23 on a register with IDUTLCOMUDIRMFE 'N' calls the partner; calls
  // holds the journal size after the last call, since the journal is not cleared between cases.
  const std::vector<Case> cases = {{kKey23, "N", true}, {kKey23, "S", false}, {kKey35, "N", false}};
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key).substr(0, 2) + c.mfe_direct);
    set("DELETE FROM VENDA");
    set(std::string("UPDATE CAIXA SET IDUTLCOMUDIRMFE = '") + c.mfe_direct + "'");
    a_sale({});
    EXPECT_EQ(update(an_answer(coupon_xml(), c.key)), Variant(true));
    const std::vector<nlohmann::json> journal = partners.journal();
    ASSERT_EQ(journal.size(), calls + (c.calls ? 1 : 0));
    if (!c.calls) continue;
    EXPECT_EQ(journal.back()["entry"], "ChamaFuncaoMFe");
    // The partner entry receives the function name, zeros and empty texts, then branch, register
    // and sale.
    EXPECT_EQ(journal.back()["args"],
              nlohmann::json::array({"GeraXMLRespostaFiscal", 0, "", "", "", "", "", "", "", "",
                                     kBranch, kRegister, kSale, 0}));
    calls = journal.size();
  }
}

// Broken answers are refused with their text before anything is written.
TEST_P(SatSaleUpdateTest, ABrokenAnswerIsAMessageAndStoresNothing) {
  const std::string xml = coupon_xml();
  struct Case {
    const char* name;
    DeviceAnswer answer;
    std::string sale = kSale;
    const char* text;
  };
  // The serial cut ends 14 characters after "nserieSAT" starts: the 10 of "nserieSAT>" plus 4
  // digits of the serial, with no closing tag.
  const std::vector<Case> cases = {
      {"no coupon XML",
       {"chaveConsulta=35", std::string("timeStamp=") + kStamp},
       kSale,
       "arqxmlnfce"},
      {"no serial", an_answer("<CFe><cNF>654321</cNF><tpAmb>2</tpAmb></CFe>"), kSale, "nserieSAT"},
      {"cut short in the serial", an_answer(xml.substr(0, xml.find("nserieSAT") + 14)), kSale,
       "cut short"},
      {"a time stamp of 13 digits", an_answer(xml, kKey35, "2026120714050"), kSale,
       "2026120714050"},
      {"month 13", an_answer(xml, kKey35, "20261307140509"), kSale, "20261307140509"},
      {"letters in the time stamp", an_answer(xml, kKey35, "2026120714050x"), kSale,
       "2026120714050x"},
      {"a sale that is not there", an_answer(xml), "0000000404", "not found"},
  };
  // Only kSale exists; the case naming 0000000404 looks up a missing sale.
  a_sale({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Variant result =
        AtualizaVendaSat(point_module(), kBranch, kRegister, c.sale, kCoupon, "QR", c.answer);
    ASSERT_EQ(result.type(), Variant::Type::Text);
    EXPECT_NE(result.as_string().find(c.text), std::string::npos) << result.as_string();
    // Nothing was stored on kSale, and the last log line repeats the returned text after the
    // exception prefix.
    EXPECT_TRUE(column("NRNOTAFISCALCE").is_empty());
    EXPECT_EQ(sale_log().back(), "Exception AtualizaVendaSat: " + result.as_string());
  }
}

// Through the API the answer travels as a JSON array of name=value texts; the call works with the
// Srv_Zel90000 prefix or the bare name, and a non-text element is refused with RequestError.
TEST_P(SatSaleUpdateTest, TheDoorTakesTheAnswerAsNameValueTexts) {
  a_sale({});
  nlohmann::json answer = nlohmann::json::array();
  for (const std::string& line : an_answer(coupon_xml())) answer.push_back(line);
  const api::Json reply =
      api::call("Srv_Zel90000.AtualizaVendaSat",
                nlohmann::json::array({kBranch, kRegister, kSale, kCoupon, "QR", answer}),
                {database().url()});
  EXPECT_EQ(reply["result"], true) << reply.dump();
  EXPECT_EQ(column("CDSERIESAT").as_string(), "900004019");
  EXPECT_THROW(api::call("AtualizaVendaSat",
                         nlohmann::json::array({kBranch, kRegister, kSale, kCoupon, "QR",
                                                nlohmann::json::array({1})}),
                         {database().url()}),
               api::RequestError);
}

// Instantiates the TEST_P tests of SatSaleUpdateTest; without it none of them runs.
ZEL_ENGINE_TEST_SUITE(SatSaleUpdateTest);

}  // namespace
}  // namespace zel
