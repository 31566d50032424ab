// A sale read by the host from a fiscal printer's file, recorded whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "db/query.h"
#include "import/sale_import.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "module/proximo_codigo.h"
#include "support/engines.h"
#include "support/temporary_home.h"

namespace zel {
namespace {

// Every row's DTABERTUR carries this value, and it names the register turn for `PrxMovCaixa`.
// Payments are expected with DTABERCAIX equal to it and DTMOVIMCAIXA equal to its date.
const DateTime kOpening = DateTime::encode(2026, 5, 1, 8, 30);
// Slot 8 of the import array, expected back as the sale's DTENTRVENDA.
const DateTime kEntry = DateTime::encode(2026, 5, 1);

// Branch F1 with register 001; P1 is taxed 18 % (tax T18, ICMS code "01") at the branch, P2
// 12 %, P3 has no rate at the branch.
constexpr const char* kReferenceRows = R"(
INSERT INTO FILIAL (CDFILIAL) VALUES ('F1');
INSERT INTO PARAVEND (CDFILIAL, CDCLIENTE, CDCCUSCLIE) VALUES ('F1', 'C0', 'CC0');
INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES ('F1', '001');
INSERT INTO PRODUTO (CDPRODUTO) VALUES ('P1');
INSERT INTO PRODUTO (CDPRODUTO) VALUES ('P2');
INSERT INTO PRODUTO (CDPRODUTO) VALUES ('P3');
INSERT INTO IMPOSTO (CDIMPOSTO, CDINTIMPOSTO) VALUES ('T18', '01');
INSERT INTO IMPOSTO (CDIMPOSTO, CDINTIMPOSTO) VALUES ('T12', '02');
INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, VRPEALIMPFIS) VALUES ('F1', 'P1', 'T18', 18);
INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, VRPEALIMPFIS) VALUES ('F1', 'P2', 'T12', 12);
)";

// One row of the printer's file: the header columns repeat on every row.
struct FileRow {
  // "S" rows become items and "C" rows cancelled items; the tests expect any other kind to write
  // no item.
  std::string kind;  // IDPRODIMPFIS
  std::string product;
  // Held as a Variant so a case can put text that is no number in the quantity column.
  Variant quantity;
  double price = 0;
  std::string sequence;  // NRSEQUITVENDA
  // When empty, the item's order on the receipt is expected as "00001".
  std::string fiscal_order;  // NRSEQ
  double complement = 0;
  double rate = 0;  // VRPEALIMPFIS
};

// The ten values of an import, built the way the host reads them from the file.
class PrinterFile {
 public:
  // Every row carries the rate 18.129, so the stored printer rate is expected as 18.12 after
  // truncation to two decimals.
  PrinterFile& sold(const std::string& product, Variant quantity, double price,
                    const std::string& sequence, const std::string& fiscal_order = "",
                    double complement = 0) {
    rows_.push_back({"S", product, quantity, price, sequence, fiscal_order, complement, 18.129});
    return *this;
  }
  PrinterFile& cancelled(const std::string& product, double quantity, double price,
                         const std::string& fiscal_order) {
    rows_.push_back({"C", product, Variant(quantity), price, "", fiscal_order, 0, 18.129});
    return *this;
  }
  // Adds a row of an arbitrary kind, with fixed product P1, quantity 1, price 1 and sequence
  // "009".
  PrinterFile& other(const std::string& kind) {
    rows_.push_back({kind, "P1", Variant(1.0), 1.0, "009", "", 0, 18.129});
    return *this;
  }
  // The values are pushed in the order of the payment columns built in `values()`: branch, kind,
  // amount, receipt type.
  PrinterFile& paid(const std::string& kind, double amount, const std::string& receipt = "01") {
    payments_.push_back({Variant("F1"), Variant(kind), Variant(amount), Variant(receipt)});
    return *this;
  }
  // Only one column can be left out; a later call replaces the earlier one. The name is looked for
  // in both the item and the payment packets.
  PrinterFile& without(const std::string& column) {
    left_out_ = column;
    return *this;
  }
  // Replaces a header column on every row.
  PrinterFile& with(const std::string& column, const Variant& value) {
    header_[column] = value;
    return *this;
  }
  // Replaces one of the ten slots. Slots 0 and 1 then win over the built packets. Per the tests,
  // slot 2 is the register code and slot 8 the entry date. Slots 4 to 7 and 9 come back as the
  // sale's printer serial, model, make, ECF number and origin.
  PrinterFile& value(size_t index, const Variant& v) {
    values_[index] = v;
    return *this;
  }

  // Each row starts from default header values plus its own columns. The `with` overrides go on
  // top, and the values are then laid out in the fixed column order. Both packets lose the
  // left-out column and are turned into data-set packets in slots 0 and 1 of a copy of the ten
  // values.
  Variant values() const {
    std::vector<std::string> columns = {
        "CDFILIAL",     "CDCAIXA",      "CDEMPRESA",       "IDSITUVENDA",  "DTABERTUR",
        "NRCUPOMFIS",   "CDOPERADOR",   "CDLOJA",          "NRCONTCUPOMFISC", "IDPRODIMPFIS",
        "NRSEQUITVENDA", "QTPRODCOMVEN", "VRPRECCOMVEN",   "VRUNITVENDCL", "CDPRODUTO",
        "CDPRODPROMOCAO", "CDORDALIQIMPR", "VRPEALIMPFIS", "NRSEQ"};
    std::vector<std::vector<Variant>> rows;
    for (const FileRow& r : rows_) {
      std::map<std::string, Variant> row = {
          {"CDFILIAL", "F1"},     {"CDCAIXA", "001"},        {"CDEMPRESA", "E1"},
          {"IDSITUVENDA", "O"},   {"DTABERTUR", kOpening},   {"NRCUPOMFIS", "000123"},
          {"CDOPERADOR", "OPER"}, {"CDLOJA", "01"},          {"NRCONTCUPOMFISC", "000045"},
          {"IDPRODIMPFIS", r.kind}, {"NRSEQUITVENDA", r.sequence}, {"QTPRODCOMVEN", r.quantity},
          {"VRPRECCOMVEN", r.price}, {"VRUNITVENDCL", r.complement}, {"CDPRODUTO", r.product},
          {"CDPRODPROMOCAO", ""}, {"CDORDALIQIMPR", "T01"},  {"VRPEALIMPFIS", r.rate},
          {"NRSEQ", r.fiscal_order}};
      // Overrides apply after the defaults, so `with` changes that column on every row. It could
      // also replace a per-row column.
      for (const auto& [column, v] : header_) row[column] = v;
      std::vector<Variant> values;
      for (const std::string& c : columns) values.push_back(row[c]);
      rows.push_back(values);
    }
    // Dropping comes after the overrides, so a left-out column is absent even if `with` set it.
    drop(columns, rows);
    std::vector<Variant> out = values_;
    out[0] = ClientDataSet::from_rows(columns, rows)->Data();
    std::vector<std::string> payment_columns = {"CDFILIAL", "IDTIPOMOVIVE", "VRMOVIVEND",
                                                "CDTIPORECE"};
    std::vector<std::vector<Variant>> payments = payments_;
    drop(payment_columns, payments);
    out[1] = ClientDataSet::from_rows(payment_columns, payments)->Data();
    // Only slots 0 and 1 need this step, since the rest were copied from `values_`. An assigned
    // value there replaces the built packet, so `value(0, "abc")` sends text where a data set is
    // expected.
    for (size_t i = 0; i < values_.size(); ++i) {
      if (i < 2 && !values_[i].is_unassigned()) out[i] = values_[i];
    }
    return Variant::array_of(out);
  }

 private:
  // Does nothing when no column is left out or the name is not in this packet. Otherwise it erases
  // the same position from every row so the rows stay aligned with the columns.
  void drop(std::vector<std::string>& columns, std::vector<std::vector<Variant>>& rows) const {
    auto it = std::find(columns.begin(), columns.end(), left_out_);
    if (it == columns.end()) return;
    const auto at = it - columns.begin();
    columns.erase(it);
    for (auto& row : rows) row.erase(row.begin() + at);
  }

  std::vector<FileRow> rows_;
  std::vector<std::vector<Variant>> payments_;
  std::map<std::string, Variant> header_;
  std::string left_out_;
  // Slots 0 and 1 are unassigned so that `values()` builds the packets for them.
  std::vector<Variant> values_ = {Variant(),        Variant(),       Variant("001"),
                                  Variant("x"),     Variant("SER1"), Variant("MOD1"),
                                  Variant("MARCA1"), Variant("007"), Variant(kEntry),
                                  Variant("BAL_ZEL")};
};

class SaleImportTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The reference rows are inserted after the base setup so they go into this test's database.
    module_ = &point_module();
    connection().execute_script(kReferenceRows);
  }
  void TearDown() override {
    // Clears any injected failure, so an assertion that stops a test inside the injection loop
    // does not carry the failure into the next test.
    db::inject_failure_at_run(0);
    EngineTest::TearDown();
  }

  // Collects the messages of one call (the sink before it is restored first, then replaced).
  void collect_messages() {
    messages_.reset();
    // A fresh sink per call means `messages()` holds only what the latest import reported.
    messages_ = std::make_unique<CollectingMessageSink>();
  }
  bool import(const PrinterFile& file) {
    collect_messages();
    // Per the tests, the answer is true when the sale is recorded or when there is nothing to
    // record, and false when the import is refused.
    return IncluiVendaArq(*module_, file.values());
  }

  db::RowSet rows(const std::string& sql) { return connection().query(sql, {}); }
  // Column names are compared in upper case, so the engine's case does not matter. An unknown
  // column throws, and `.at` throws on a row out of range.
  static const Variant& at(const db::RowSet& set, size_t row, const std::string& column) {
    for (size_t c = 0; c < set.columns.size(); ++c) {
      if (UpperCase(set.columns[c]) == column) return set.rows.at(row).at(c);
    }
    throw std::runtime_error("no column " + column);
  }
  long count(const std::string& table) {
    return rows("SELECT COUNT(*) FROM " + table).rows[0][0].as_integer();
  }
  // Every row the import writes, as sorted text.
  std::string written() {
    // Lines are sorted per table, so the comparison does not depend on the order the engine
    // returns rows. The result is empty only when all five tables are empty.
    std::string out;
    for (const char* table : {"VENDA", "ITEMVENDA", "ITVENDAIMPOS", "ITVENDACAN", "MOVCAIXA"}) {
      std::vector<std::string> lines;
      for (const auto& row : rows(std::string("SELECT * FROM ") + table).rows) {
        std::string line = table;
        for (const Variant& v : row) line += "|" + v.as_string();
        lines.push_back(line);
      }
      std::sort(lines.begin(), lines.end());
      for (const std::string& l : lines) out += l + "\n";
    }
    return out;
  }
  std::vector<std::string> log_lines() const {
    // Reads the log of the current moment's date, as given by `sale_log_path`.
    std::ifstream file(sale_log_path(DateTime::now()), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> lines;
    // The file is read as CP1252. Trailing CRs are removed, and everything up to the first " - "
    // is dropped as the timestamp; lines without it are skipped.
    for (std::string line : Split(Cp1252ToUtf8(text.str()), '\n')) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t stamp_end = line.find(" - ");
      if (stamp_end != std::string::npos) lines.push_back(line.substr(stamp_end + 3));
    }
    return lines;
  }
  const std::vector<HostMessage>& messages() const { return messages_->messages(); }

  // The refusal the host hears of: one sale-log line and one message of kind 3, the same text,
  // naming the cause.
  void expect_refusal_naming(const std::string& cause, const std::string& context) {
    const std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty()) << context;
    const std::string& last = lines.back();
    // `rfind` from position 0 tests whether the line starts with the prefix.
    EXPECT_EQ(last.rfind("Venda do arquivo não importada: ", 0), 0u) << context << ": " << last;
    // An empty cause matches any line; callers pass it where the cause is not checked.
    EXPECT_NE(last.find(cause), std::string::npos) << context << ": " << last;
    ASSERT_EQ(messages().size(), 1u) << context;
    EXPECT_EQ(messages()[0].kind, 3) << context;
    EXPECT_EQ(messages()[0].text, last) << context;
  }

  // A temporary home for the run, where the sale log is written and read back.
  test_support::TemporaryHome home_{"import"};
  TrdmFuncoesGeral* module_ = nullptr;
  std::unique_ptr<CollectingMessageSink> messages_;
};

TEST_P(SaleImportTest, RecordsTheSaleWithItemsTaxRowsCancelledItemsTotalAndPayments) {
  // Four movement numbers of the register's turn are taken already.
  TdtmZelProxCodigo(*module_).PrxMovCaixa("F1", "001", kOpening, 4);
  PrinterFile file;
  file.sold("P1", 3.0, 0.35, "001", "3")
      .cancelled("P2", 1, 5.00, "4")
      .sold("P3", 3.0, 0.3333, "002")
      .other("X")
      .cancelled("P1", 2, 1.10, "")
      .paid("E", 1.00)
      .paid("E", 1.00, "02")
      .paid("U", 0.04);
  // Success with no message, and no transaction left open afterwards.
  ASSERT_TRUE(import(file));
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(module_->InTransaction());

  const db::RowSet sale = rows("SELECT * FROM VENDA");
  ASSERT_EQ(sale.rows.size(), 1u);
  const std::map<std::string, std::string> header = {
      {"CDFILIAL", "F1"},         {"CDCAIXA", "001"},        {"NRSEQVENDA", "0000000001"},
      {"NRSEQVENDAMSDE", "0000000001"}, {"CDCLIENTE", "C0"}, {"CDCCUSCLIE", "CC0"},
      {"CDVENDEDOR", ""},         {"CDEMPRESA", "E1"},       {"IDSITUVENDA", "O"},
      {"CDFILIALTUR", "F1"},      {"CDCAIXATUR", "001"},     {"NRCUPOMFIS", "000123"},
      {"CDOPERADOR", "OPER"},     {"CDLOJA", "01"},          {"IDTIPOVENDA", "D"},
      {"IDTPFORPGVEN", "V"},      {"IDVENDEBCONS", "N"},     {"NRCONTCUPOMFISC", "000045"},
      {"NRSERIEIMPVND", "SER1"},  {"DSMODELOECFVE", "MOD1"}, {"DSMARCAECFVE", "MARCA1"},
      {"NRECFCUPOMVE", "007"},    {"NRPESMESAVENDA", "1"},   {"IDORIGEMVENDA", "BAL_ZEL"},
      {"IDTPEMISVEND", "E"},      {"NRMESA", ""},            {"IDSTATUSNFCE", ""}};
  for (const auto& [column, expected] : header) {
    EXPECT_EQ(at(sale, 0, column).as_string(), expected) << column;
  }
  EXPECT_TRUE(at(sale, 0, "CDCONSUMIDOR").is_empty());
  EXPECT_EQ(at(sale, 0, "DTENTRVENDA").as_date_time(), kEntry);
  EXPECT_EQ(at(sale, 0, "DTABERTUR").as_date_time(), kOpening);
  EXPECT_EQ(at(sale, 0, "VRDESCVENDA").as_float(), 0);
  EXPECT_EQ(at(sale, 0, "VRTXSEVENDA").as_float(), 0);
  // Trunc2(3 x 0.35) + Trunc2(3 x 0.3333) = 1.05 + 0.99; cancelled items are not sold.
  EXPECT_EQ(at(sale, 0, "VRTOTVENDA").as_float(), 2.04);

  const db::RowSet items = rows("SELECT * FROM ITEMVENDA ORDER BY NRSEQUITVEND");
  ASSERT_EQ(items.rows.size(), 2u);
  EXPECT_EQ(at(items, 0, "CDPRODUTO").as_string(), "P1");
  EXPECT_EQ(at(items, 0, "NRORDITCUPFIS").as_string(), "00003");
  EXPECT_EQ(at(items, 1, "NRORDITCUPFIS").as_string(), "00001");  // no order from the printer
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(at(items, i, "NRSEQVENDA").as_string(), "0000000001");
    EXPECT_EQ(at(items, i, "VRALIQIMPR").as_float(), 18.12);  // Trunc2(18.129)
    EXPECT_EQ(at(items, i, "VRDESITVEND").as_float(), 0);
    EXPECT_EQ(at(items, i, "VRACRITVEND").as_float(), 0);
    EXPECT_EQ(at(items, i, "CDORDALIQIMPR").as_string(), "T01");
  }
  EXPECT_EQ(at(items, 1, "VRUNITVEND").as_float(), 0.3333);

  const db::RowSet taxes = rows("SELECT * FROM ITVENDAIMPOS ORDER BY NRSEQUITVEND");
  ASSERT_EQ(taxes.rows.size(), 2u);
  EXPECT_EQ(at(taxes, 0, "NRSEQITIMPOS").as_string(), "001");
  EXPECT_EQ(at(taxes, 0, "CDIMPOSTO").as_string(), "T18");
  EXPECT_EQ(at(taxes, 0, "CDIMPOSTOEX").as_string(), "01");
  EXPECT_EQ(at(taxes, 0, "VRPEALPRODIT").as_float(), 18);
  // 3 x 0.35 / 100 x 18, not cut to the cent.
  EXPECT_EQ(at(taxes, 0, "VRIMPOPRODIT").as_float(), 0.189);
  // P3 has no rate at the branch: the row is there, with nothing to pay.
  EXPECT_EQ(at(taxes, 1, "NRSEQUITVEND").as_string(), "002");
  EXPECT_EQ(at(taxes, 1, "CDIMPOSTO").as_string(), "");
  EXPECT_EQ(at(taxes, 1, "VRPEALPRODIT").as_float(), 0);
  EXPECT_EQ(at(taxes, 1, "VRIMPOPRODIT").as_float(), 0);

  const db::RowSet cancelled = rows("SELECT * FROM ITVENDACAN ORDER BY NRSEQITVENDC");
  ASSERT_EQ(cancelled.rows.size(), 2u);
  EXPECT_EQ(at(cancelled, 0, "NRSEQITVENDC").as_string(), "001");
  EXPECT_EQ(at(cancelled, 0, "CDPRODUTO").as_string(), "P2");
  EXPECT_EQ(at(cancelled, 0, "NRORDITCUPFISCA").as_string(), "00004");
  EXPECT_EQ(at(cancelled, 0, "VRUNITVENDC").as_float(), 5.00);
  EXPECT_EQ(at(cancelled, 1, "NRSEQITVENDC").as_string(), "002");
  EXPECT_EQ(at(cancelled, 1, "QTPRODVENDC").as_float(), 2);
  EXPECT_EQ(at(cancelled, 1, "NRORDITCUPFISCA").as_string(), "00001");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(at(cancelled, i, "CDCAIXA").as_string(), "001");
    EXPECT_EQ(at(cancelled, i, "VRUNITVENCLC").as_float(), 0);
    EXPECT_EQ(at(cancelled, i, "VRALIQIMPRIC").as_float(), 18.12);
  }

  // Three payments: the block reserved after the four taken, consecutive, 10 digits each.
  const db::RowSet payments = rows("SELECT * FROM MOVCAIXA ORDER BY NRSEQUMOVI");
  ASSERT_EQ(payments.rows.size(), 3u);
  const char* numbers[] = {"0000000005", "0000000006", "0000000007"};
  const double amounts[] = {1.00, 1.00, 0.04};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at(payments, i, "NRSEQUMOVI").as_string(), numbers[i]);
    EXPECT_EQ(at(payments, i, "NRSEQUMOVIMSDE").as_string(), numbers[i]);
    EXPECT_EQ(at(payments, i, "VRMOVIVEND").as_float(), amounts[i]);
    EXPECT_EQ(at(payments, i, "NRSEQVENDA").as_string(), "0000000001");
    EXPECT_EQ(at(payments, i, "DSMOVIVEND").as_string(), "Venda arquivo");
    EXPECT_EQ(at(payments, i, "DTABERCAIX").as_date_time(), kOpening);
    EXPECT_EQ(at(payments, i, "DTMOVIMCAIXA").as_date_time(), kOpening.date());
    EXPECT_EQ(at(payments, i, "QTPARCRECEB").as_float(), 1);
    EXPECT_EQ(at(payments, i, "NRCARTBANCO").as_string(), "");
  }
  EXPECT_EQ(at(payments, 1, "CDTIPORECE").as_string(), "02");
  EXPECT_EQ(at(payments, 2, "IDTIPOMOVIVE").as_string(), "U");
}

// Inputs that are accepted but write less. The tables are emptied between cases, so the counts
// belong to one import each.
TEST_P(SaleImportTest, WhatTheFileHoldsDecidesWhatIsWritten) {
  struct Case {
    const char* name;
    PrinterFile file;
    long sales;
    long items;
    long payments;
  };
  const Case cases[] = {
      // Nothing to record, by design: the host hears success.
      {"no item rows", PrinterFile().paid("E", 10.00), 0, 0, 0},
      // Rows of other kinds write no item; the sale and its payments are still recorded.
      {"only other kinds", PrinterFile().other("X").other("").paid("E", 10.00), 1, 0, 1},
      {"no payment rows", PrinterFile().sold("P1", 1.0, 2.00, "001"), 1, 1, 0},
  };
  for (const Case& c : cases) {
    connection().execute_script("DELETE FROM VENDA; DELETE FROM ITEMVENDA; DELETE FROM MOVCAIXA");
    EXPECT_TRUE(import(c.file)) << c.name;
    EXPECT_TRUE(messages().empty()) << c.name;
    EXPECT_EQ(count("VENDA"), c.sales) << c.name;
    EXPECT_EQ(count("ITEMVENDA"), c.items) << c.name;
    EXPECT_EQ(count("MOVCAIXA"), c.payments) << c.name;
  }
}

TEST_P(SaleImportTest, InputThatCannotBeRecordedAnswersFalseWritesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    PrinterFile file;
    const char* cause;
  };
  // A sound file that each case copies and breaks in one way, so the named cause is the only
  // reason for the refusal.
  const PrinterFile good = PrinterFile().sold("P1", 1.0, 2.00, "001").paid("E", 2.00);
  const Case cases[] = {
      {"item packet is not a data set", PrinterFile(good).value(0, Variant("abc")), "item rows"},
      {"payment packet is not a data set", PrinterFile(good).value(1, Variant::null()),
       "payment rows"},
      {"header column missing", PrinterFile(good).without("CDLOJA"), "CDLOJA"},
      {"payment column missing", PrinterFile(good).without("VRMOVIVEND"), "VRMOVIVEND"},
      {"entry date does not convert", PrinterFile(good).value(8, Variant("31/02/2026")),
       "DTENTRVENDA"},
      {"no entry date", PrinterFile(good).value(8, Variant::null()), "DTENTRVENDA"},
      {"opening does not convert", PrinterFile(good).with("DTABERTUR", Variant("ontem")),
       "DTABERTUR"},
      {"register code of the wrong length", PrinterFile(good).value(2, Variant("1")), "'1'"},
      {"register the branch does not have",
       PrinterFile(good).value(2, Variant("1")).with("CDCAIXA", Variant("1")),
       "not a register of branch 'F1'"},
      // The second item fails after the header and the first item were written.
      {"quantity that is not a number",
       PrinterFile(good).sold("P2", Variant("dois"), 1.00, "002"), "QTPRODCOMVEN (row 2)"},
      {"item sequence given twice", PrinterFile(good).sold("P2", 1.0, 1.00, "001"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(import(c.file)) << c.name;
    // Nothing is written, not even the header, though the quantity case fails only after the
    // header and its first item have run.
    EXPECT_EQ(written(), "") << c.name;
    EXPECT_FALSE(module_->InTransaction()) << c.name;
    expect_refusal_naming(c.cause, c.name);
  }
  // Not even an array of ten values.
  collect_messages();
  // An array of one value instead of ten is refused with its own cause.
  EXPECT_FALSE(IncluiVendaArq(*module_, Variant::array_of({Variant("001")})));
  expect_refusal_naming("expected an array of 10 values", "short array");
  // And the same file, sound, is recorded afterwards.
  EXPECT_TRUE(import(good));
  EXPECT_EQ(count("VENDA"), 1);
}

TEST_P(SaleImportTest, AFailureAtAnyStatementLeavesNothingBehindAndAnswersFalse) {
  const PrinterFile file = PrinterFile()
                               .sold("P1", 2.0, 4.50, "001", "1")
                               .cancelled("P2", 1, 3.00, "2")
                               .sold("P2", 1.0, 3.00, "002", "3")
                               .paid("E", 10.00)
                               .paid("E", 2.00, "02");
  // A sound import tells how many statements one import runs.
  db::inject_failure_at_run(0);
  ASSERT_TRUE(import(file));
  const long runs = db::statement_runs_since_injection();
  // More than 8 runs means the loop below covers at least nine separate failure points.
  ASSERT_GT(runs, 8);
  const std::string before = written();

  // Each pass fails a different statement of the same import, from the first to the last.
  for (long n = 1; n <= runs; ++n) {
    db::inject_failure_at_run(n);
    const bool recorded = import(file);
    // Reset at once, so the queries of the checks that follow and the next pass run without an
    // injected failure.
    db::inject_failure_at_run(0);
    // Among them the sale number's reservation: a sale without a number is never written.
    EXPECT_FALSE(recorded) << "statement " << n;
    EXPECT_EQ(written(), before) << "statement " << n;
    EXPECT_FALSE(module_->InTransaction()) << "statement " << n;
    // An empty cause checks only the refusal prefix and the single kind-3 message.
    expect_refusal_naming("", "statement " + std::to_string(n));
  }
  EXPECT_TRUE(import(file));
  // The sound import before the loop plus this one; none of the failed attempts left a sale.
  EXPECT_EQ(count("VENDA"), 2);
  // Each recorded sale's total is its items': 2 x 4.50 + 3.00.
  for (const auto& row : rows("SELECT VRTOTVENDA FROM VENDA").rows) {
    EXPECT_EQ(row[0].as_float(), 12.00);
  }
}

ZEL_ENGINE_TEST_SUITE(SaleImportTest);

}  // namespace
}  // namespace zel
