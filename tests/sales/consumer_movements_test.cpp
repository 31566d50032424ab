/*
 * Checks what recording a sale paid by a consumer writes to the consumer statement, and how
 * running balances are then evolved. The fixture swaps in a procedure runner that stores each
 * stored-procedure run in runs_ before executing it. Tests can then count balance evolutions per
 * family and inspect their parameters. Each test loads SQL fixtures, hands the recording extra
 * client data sets by index through extra_sets_, records an order, and reads back
 * statement_entries, the log and runs_. A last plain test pins which database kind text selects
 * the Oracle procedure component.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/formats.h"
#include "core/rounding.h"
#include "dataset/client_data_set.h"
#include "sales/consumer_balance.h"
#include "sales/order_fixture.h"
#include "sales/recording_fixture.h"

namespace zel::sales {
namespace {

using testing::fixture;
using testing::Order;
using testing::Table;

// Indexes of extra_sets_ under which a test passes the recording the data sets named beside them.
constexpr int kFamilyBalances = 3;  // cdsFamiliaSaldo
constexpr int kReadyEntries = 4;    // cdsFamiliaEmp
constexpr int kLoyaltyDebit = 11;   // cdsExtConsFid

class ConsumerMovementsTest : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // Each run is appended before the procedure is called, so a run is counted even when the
    // procedure raises.
    set_procedure_runner([this](TrdmFuncoesGeral& module, const ProcedureRun& run) {
      runs_.push_back(run);
      module.adcFuncoesGerais().call_procedure(run.procedure, run.params);
    });
  }
  void TearDown() override {
    // The runner captures this fixture, so it is cleared before the base teardown.
    set_procedure_runner(nullptr);
    RecordingTest::TearDown();
  }

  // A counter order of 30.00 paid by consumer K1 of customer C1.
  static Order consumer_order() {
    Order order = Order::counter();
    order.item("P1", 1, 30.00);
    order.payment("1", 10.00);
    // Only the kind-"9" payment names customer C1, consumer K1 and receipt type "009", which the
    // consumed-balance entries copy; the two payments make up the 30.00 of the item.
    order.payment("9", 20.00)
        .with_payment("CDCLIENTE", "C1")
        .with_payment("CDCONSUMIDOR", "K1")
        .with_payment("CDTIPORECE", "009");
    return order;
  }

  void ready_entries(const std::vector<std::vector<Variant>>& rows) {
    // Replaces the ready-made entries with these rows, each in the twelve columns listed, the
    // order ready_entry builds.
    extra_sets_[kReadyEntries] = ClientDataSet::from_rows(
        {"CDCLIENTE", "CDCONSUMIDOR", "CDFAMILISALD", "NRSEQMOVEXT", "CDTIPORECE", "IDTPMOVEXT",
         "DSOPEEXTCONS", "VRMOVEXTCONS", "VRSALDCONEXT", "CDFILIAL", "CDCAIXA", "DTABERCAIX"},
        rows);
  }
  static std::vector<Variant> ready_entry(const char* family, double amount) {
    // A credit "C" of consumer K1 of C1, always numbered "001", with movement and balance both
    // equal to the amount, on cash register "001" of branch T01 opened 01/05/2026 08:00.
    return {"C1",
            "K1",
            family,
            "001",
            "009",
            "C",
            "Crédito pronto",
            amount,
            amount,
            "T01",
            "001",
            "01/05/2026 08:00:00"};
  }

  bool logged_starting(const std::string& prefix) const {
    for (const std::string& line : log_lines()) {
      // rfind from position 0 can only match at the start, so this is a prefix test.
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  // Every procedure run seen since SetUp, in call order.
  std::vector<ProcedureRun> runs_;
};

// Three entries of one consumer and family, all numbered "001" by the point of sale: only their
// time keeps them apart, so each is written a second after the one before.
TEST_P(ConsumerMovementsTest, ReadyMadeEntriesAreWrittenApartAndEvolved) {
  connection().execute_script(fixture("branch_families"));
  ready_entries({ready_entry("001", 10.559), ready_entry("001", 5.00), ready_entry("001", -2.50)});
  ASSERT_EQ(record(consumer_order()).as_string(), "0000000001");

  const Table entries = read("statement_entries");
  ASSERT_EQ(entries.size(), 3u);
  std::set<double> stamps;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries.text(i, "NRSEQVENDA"), "0000000001");
    EXPECT_EQ(entries.text(i, "IDTPMOVEXT"), "C");
    EXPECT_TRUE(entries.null(i, "NRDEPOSICONS"));
    // Ready-made entries carry no deposit or cash-movement number.
    EXPECT_TRUE(entries.null(i, "NRSEQMOVCAIXA"));
    // The opening of the cash register comes from each entry's own row.
    EXPECT_EQ(entries.at(i, "DTABERCAIX").as_date_time(), DateTime::encode(2026, 5, 1, 8, 0, 0));
    stamps.insert(entries.at(i, "DTMOVEXTCONS").as_date_time().value());
  }
  EXPECT_EQ(stamps.size(), 3u);
  // 10.559 is cut, not rounded, to two decimals: 10.55 rather than 10.56.
  EXPECT_EQ(entries.number(0, "VRMOVEXTCONS"), 10.55);
  // Evolved from the consumer's first entry on: running balances 10.55, 15.55, 13.05.
  EXPECT_EQ(entries.number(0, "VRSALDACUMEXT"), 10.55);
  EXPECT_EQ(entries.number(1, "VRSALDACUMEXT"), 15.55);
  EXPECT_EQ(entries.number(2, "VRSALDACUMEXT"), 13.05);
  EXPECT_TRUE(logged("Executou a EvoluiSaldo - cdsFamiliaEmp"));
  // The key is customer, consumer, family and start time, the start being the first entry's own
  // time.
  EXPECT_TRUE(logged("EvoluiSaldo: C1_K1_001_" +
                     DateTimeToStr(entries.at(0, "DTMOVEXTCONS").as_date_time())));
  // All three entries are family 001, yet the evolution runs once for each of the branch's two
  // families.
  ASSERT_EQ(runs_.size(), 2u) << "one run per family of the branch";
}

TEST_P(ConsumerMovementsTest, OnlineStatementWritesEntriesWithoutEvolving) {
  connection().execute_script(fixture("branch_families"));
  connection().execute_script(fixture("online_statement"));
  ready_entries({ready_entry("001", 10.00)});
  extra_sets_[kFamilyBalances] =
      ClientDataSet::from_rows({"CDFAMILISALD", "VRSALDCONFAM"}, {{"010", 4.00}});
  ASSERT_EQ(record(consumer_order()).as_string(), "0000000001");

  const Table entries = read("statement_entries");
  // The ready-made entry and one for family "010" consumed; under the online statement neither
  // gets a running balance and no procedure runs.
  EXPECT_EQ(entries.size(), 2u);
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_TRUE(entries.null(i, "VRSALDACUMEXT"));
  EXPECT_FALSE(logged_starting("EvoluiSaldo: "));
  EXPECT_TRUE(runs_.empty());
}

// The balance consumed is taken from the payment of kind "9"; without one, from the last payment.
TEST_P(ConsumerMovementsTest, FamilyBalancesConsumedAreDebited) {
  connection().execute_script(fixture("branch_families"));
  connection().execute_script(fixture("earlier_entries"));
  extra_sets_[kFamilyBalances] =
      ClientDataSet::from_rows({"CDFAMILISALD", "VRSALDCONFAM"}, {{"001", 12.345}, {"010", 5.00}});
  Order order = consumer_order();
  order.payment("1", 0.00);  // after the "9": the last payment is not the one consuming
  ASSERT_EQ(record(order).as_string(), "0000000001");

  const Table entries = read("statement_entries");
  ASSERT_EQ(entries.size(), 4u);
  // The two earlier entries first, then the sale's, one per family in the set's order.
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(entries.text(i, "CDCLIENTE"), "C1");
    EXPECT_EQ(entries.text(i, "CDCONSUMIDOR"), "K1");
    EXPECT_EQ(entries.text(i, "CDTIPORECE"), "009");
    EXPECT_EQ(entries.text(i, "NRSEQMOVEXT"), "001");
    EXPECT_EQ(entries.text(i, "IDTPMOVEXT"), "V");
    EXPECT_EQ(entries.text(i, "DSOPEEXTCONS"), "ZEL - Venda Caixa 001");
    EXPECT_EQ(entries.text(i, "CDFILIAL"), "T01");
  }
  EXPECT_EQ(entries.text(2, "CDFAMILISALD"), "001");
  // The sale entry holds the amount consumed as a positive movement and its negative as the
  // balance change: 12.345 becomes 12.34 and -12.34.
  EXPECT_EQ(entries.number(2, "VRMOVEXTCONS"), 12.34);
  EXPECT_EQ(entries.number(2, "VRSALDCONEXT"), -12.34);
  EXPECT_EQ(entries.text(3, "CDFAMILISALD"), "010");
  EXPECT_EQ(entries.number(3, "VRSALDCONEXT"), -5.00);
  // Evolved per family from the consumer's first entry: 100 − 12.34 and 40 − 5.
  EXPECT_EQ(entries.number(2, "VRSALDACUMEXT"), 87.66);
  EXPECT_EQ(entries.number(3, "VRSALDACUMEXT"), 35.00);
  EXPECT_TRUE(logged("DSOPEEXTCONS: ZEL - Venda Caixa 001"));
  EXPECT_TRUE(logged("Executou a EvoluiSaldo - cdsFamiliaSaldo"));
  // Evolution starts at 2026-01-01 10:00, the consumer's first entry from earlier_entries, not at
  // the sale's time.
  EXPECT_TRUE(logged("EvoluiSaldo: C1_K1_001_" + DateTimeToStr(DateTime::encode(2026, 1, 1, 10))));
}

// Entries of one consumer and family written within one second are numbered apart: the family
// "010" consumed twice and the loyalty debit of that family all record.
TEST_P(ConsumerMovementsTest, EntriesOfOneSecondAreNumberedApart) {
  connection().execute_script(fixture("local_loyalty"));
  // The same family consumed twice plus the loyalty debit of "010" give three entries of one
  // consumer and family that may share a second.
  extra_sets_[kFamilyBalances] =
      ClientDataSet::from_rows({"CDFAMILISALD", "VRSALDCONFAM"}, {{"010", 3.00}, {"010", 2.00}});
  extra_sets_[kLoyaltyDebit] =
      ClientDataSet::from_rows({"CDCLIENTE", "CDCONSUMIDOR", "VRDESCFID"}, {{"C1", "K1", 1.00}});
  ASSERT_EQ(record(consumer_order()).as_string(), "0000000001");

  const Table entries = read("statement_entries");
  ASSERT_EQ(entries.size(), 3u);
  // Within each second the numbers run from "001"; rows come ordered by time and number.
  std::map<double, std::vector<std::string>> by_second;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries.text(i, "CDFAMILISALD"), "010");
    // Grouped by time value, so each group holds the entries that share a second.
    by_second[entries.at(i, "DTMOVEXTCONS").as_date_time().value()].push_back(
        entries.text(i, "NRSEQMOVEXT"));
  }
  for (const auto& [second, numbers] : by_second) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      // The k-th entry of a second must be k padded to three digits: the second one is "002".
      EXPECT_EQ(numbers[i], Ajusta(std::to_string(i + 1), 3));
    }
  }
}

TEST_P(ConsumerMovementsTest, LoyaltyDebitOnlyWithoutPartnerProgrammes) {
  struct Case {
    const char* name;
    bool local;
    size_t entries;
  };
  // The switches stay as the first case leaves them: the partner case goes first.
  const Case cases[] = {{"a partner programme in use", false, 0},
                        {"every partner flag \"N\"", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module_->RollbackTrans();
    if (c.local) connection().execute_script(fixture("local_loyalty"));
    extra_sets_[kLoyaltyDebit] =
        ClientDataSet::from_rows({"CDCLIENTE", "CDCONSUMIDOR", "VRDESCFID"}, {{"C1", "K1", 7.899}});
    // Ten characters means a sale number came back rather than an error text.
    ASSERT_EQ(record(consumer_order()).as_string().size(), 10u);
    const Table entries = read("statement_entries");
    ASSERT_EQ(entries.size(), c.entries);
    // With a partner programme in use no loyalty entry is written.
    if (c.entries == 0) continue;
    EXPECT_EQ(entries.text(0, "CDFAMILISALD"), "010");
    EXPECT_EQ(entries.text(0, "NRSEQMOVEXT"), "001");
    // The loyalty debit carries receipt type "001", not the "009" of the consuming payment, and
    // the kind "E".
    EXPECT_EQ(entries.text(0, "CDTIPORECE"), "001");
    EXPECT_EQ(entries.text(0, "IDTPMOVEXT"), "E");
    EXPECT_EQ(entries.text(0, "DSOPEEXTCONS"), "ZEL - Débito Fidelidade Caixa 001");
    // 7.899 is cut to 7.89.
    EXPECT_EQ(entries.number(0, "VRMOVEXTCONS"), 7.89);
    EXPECT_EQ(entries.number(0, "VRSALDCONEXT"), -7.89);
    EXPECT_TRUE(logged_starting("EvoluiSaldo: C1_K1__")) << "a branch without families";
  }
}

TEST_P(ConsumerMovementsTest, EvoluiSaldoRunsOncePerFamilyInOrder) {
  connection().execute_script(fixture("branch_families"));
  connection().execute_script(fixture("earlier_entries"));
  const DateTime start = DateTime::encode(2026, 1, 1, 10);
  // Called directly with branch T01 and a start time, without recording a sale.
  EvoluiSaldo(*module_, "C1", "K1", "T01", start);

  ASSERT_EQ(runs_.size(), 2u);
  const char* families[] = {"001", "010"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(runs_[i].component, "ads_Atualiza_Saldo_Cons_Fkb_MSSQL");
    EXPECT_EQ(runs_[i].procedure, "ATUALIZA_SALDO_CONS_FKB");
    ASSERT_EQ(runs_[i].params.size(), 4u);
    // Parameter 2 is the family and 3 the start time; runs follow the families in order, 001 then
    // 010.
    EXPECT_EQ(runs_[i].params[2].value.as_string(), families[i]);
    EXPECT_EQ(runs_[i].params[3].value.as_date_time(), start);
  }
  EXPECT_TRUE(logged("EvoluiSaldo: C1_K1_001_" + DateTimeToStr(start)));
  const Table entries = read("statement_entries");
  ASSERT_EQ(entries.size(), 2u);
  // Running balances of the two earlier entries once evolved: 100.00 and 40.00.
  EXPECT_EQ(entries.number(0, "VRSALDACUMEXT"), 100.00);
  EXPECT_EQ(entries.number(1, "VRSALDACUMEXT"), 40.00);

  // A branch without families: only the log line.
  runs_.clear();
  EvoluiSaldo(*module_, "C1", "K1", "OUTRA", start);
  EXPECT_TRUE(runs_.empty());
  // The log names an empty family when the branch has none.
  EXPECT_TRUE(logged("EvoluiSaldo: C1_K1__" + DateTimeToStr(start)));
}

TEST(ProcedureVariant, OnlyTheExactOracleKindSelectsTheOracleComponent) {
  struct Case {
    const char* kind;
    ProcedureVariant expected;
  };
  // Only the exact upper-case text selects Oracle; other case, a leading blank, other kinds and
  // the empty text all give SqlServer.
  const Case cases[] = {
      {"ORACLE", ProcedureVariant::Oracle},    {"oracle", ProcedureVariant::SqlServer},
      {"Oracle", ProcedureVariant::SqlServer}, {" ORACLE", ProcedureVariant::SqlServer},
      {"SQLITE", ProcedureVariant::SqlServer}, {"POSTGRESQL", ProcedureVariant::SqlServer},
      {"", ProcedureVariant::SqlServer}};
  for (const Case& c : cases) EXPECT_EQ(procedure_variant(c.kind), c.expected) << c.kind;
}

ZEL_ENGINE_TEST_SUITE(ConsumerMovementsTest);

}  // namespace
}  // namespace zel::sales
