/*
 * Tests the cash movements, header totals, non-fiscal documents and customer account rows that a
 * recording writes for an order's payments. SetUp wraps the procedure runner so each balance
 * procedure's component name is noted in components_ before it runs, and TearDown removes the
 * wrapper. CountingNumbering's static counters fix the movement and document numbers handed out.
 * Looping tests roll the transaction back between cases so each case reads only its own rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/rounding.h"
#include "module/funcoes_geral.h"
#include "sales/consumer_balance.h"
#include "sales/order_fixture.h"
#include "sales/recording_fixture.h"

namespace zel::sales {
namespace {

using testing::CountingNumbering;
using testing::fixture;
using testing::Order;
using testing::Table;

class CashMovementsTest : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // The component is noted before the call, so a procedure that throws is still counted.
    set_procedure_runner([this](TrdmFuncoesGeral& module, const ProcedureRun& run) {
      components_.push_back(run.component);
      module.adcFuncoesGerais().call_procedure(run.procedure, run.params);
    });
  }
  void TearDown() override {
    // The wrapper captures this, so it must be removed before the fixture goes away.
    set_procedure_runner(nullptr);
    RecordingTest::TearDown();
  }

  // The exception line the recording ends with, and the result it answers.
  void expect_failure(const Variant& result) {
    const std::string message = result.as_string();
    EXPECT_NE(message.size(), 10u) << "not a sale number: " << message;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(log_lines().back(), "Exception: " + message);
  }

  std::vector<std::string> components_;  // of the balance procedures run, in order
};

TEST_P(CashMovementsTest, EachPaymentTakesTheNextMovementNumberOfTheBlock) {
  // Movements are numbered 41, 42 and 43 in payment order, and each number fills both NRSEQUMOVI
  // and NRSEQUMOVIMSDE.
  CountingNumbering::next_movement = 41;
  Order order = Order::counter();
  order.item("P1", 1, 30.00).item("P2", 2, 10.00);
  // Zero instalments is stored as 1, and a payment without a customer takes the branch's default
  // C0.
  order.payment("1", 20.00).with_payment("QTPARCRECEB", 0);
  order.payment("2", 15.00).with_payment("QTPARCRECEB", 3).with_payment("CDCLIENTE", "C1");
  order.payment("3", 15.00).with_payment("DTDEPCHEQVEN", "10/05/2026");
  ASSERT_EQ(record(order).as_string(), "0000000001");

  const Table cash = read("cash_movements");
  ASSERT_EQ(cash.size(), 3u);
  const std::vector<std::string> numbers = {"0000000041", "0000000042", "0000000043"};
  const std::vector<double> amounts = {20.00, 15.00, 15.00};
  const std::vector<double> instalments = {1, 3, 1};
  const std::vector<std::string> customers = {"C0", "C1", "C0"};  // C0: the branch's default
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cash.text(i, "NRSEQUMOVI"), numbers[i]);
    EXPECT_EQ(cash.text(i, "NRSEQUMOVIMSDE"), numbers[i]);
    EXPECT_EQ(cash.text(i, "NRSEQVENDA"), "0000000001");
    EXPECT_EQ(cash.number(i, "VRMOVIVEND"), amounts[i]);
    EXPECT_EQ(cash.number(i, "QTPARCRECEB"), instalments[i]);
    EXPECT_EQ(cash.text(i, "CDCLIENTE"), customers[i]);
    EXPECT_EQ(cash.at(i, "DTMOVIMCAIXA").as_date_time(), DateTime::encode(2026, 5, 1));
    EXPECT_EQ(cash.at(i, "DTHRINCMOV").as_date_time(), DateTime::encode(2026, 5, 1, 19, 30, 0));
    EXPECT_EQ(cash.at(i, "DTABERCAIX").as_date_time(), DateTime::encode(2026, 5, 1, 8, 0, 0));
    EXPECT_EQ(cash.text(i, "NRSERCAIXADOCNF"), "");
  }
  EXPECT_TRUE(cash.null(0, "DTDEPCHEQVEN")) << "a blank deposit date is no date";
  EXPECT_EQ(cash.at(2, "DTDEPCHEQVEN").as_date_time(), DateTime::encode(2026, 5, 10));

  const Table sales = read("sales");
  // Sale total is 1 × 30.00 + 2 × 10.00 = 50.00; with no service charge and no discount the header
  // is not updated after insertion.
  EXPECT_EQ(sales.number(0, "VRTOTVENDA"), 50.00);
  EXPECT_TRUE(logged("doVrTotVenda: 50"));
  EXPECT_FALSE(logged("Execute do acmUpdVenda")) << "no service charge and no discount";
}

// The header's service charge comes from the first source that gives one.
TEST_P(CashMovementsTest, HeaderServiceChargeAndDiscount) {
  struct Case {
    const char* name;
    Order order;
    double service_charge;
    double discount;
    bool updated;
  };
  // Service charge sources: TAXA 4.00 + EXCEDE 1.50 = 5.50; EXCEDE alone 1.50; ENTREGA 2 × 3.00 =
  // 6.00; the tab's VRTXSERVICO 2.5 over TAXA 4.00; and for front end "DLV" the tab's
  // VRACRCOMANDA, where "3.259" becomes 3.25.
  Order products = Order::table();
  products.item("P1", 1, 20.00).item("TAXA", 1, 4.00).item("EXCEDE", 1, 1.50);
  Order excess_only = Order::table();
  excess_only.item("P1", 1, 20.00).item("EXCEDE", 1, 1.50);
  Order entrance = Order::table();
  entrance.item("P1", 1, 20.00).item("ENTREGA", 2, 3.00);
  Order tab_charge = Order::table();
  tab_charge.item("P1", 1, 20.00).item("TAXA", 1, 4.00).tab("VRTXSERVICO", "2.5");
  Order delivery_zero = Order::table();
  delivery_zero.item("P1", 1, 20.00).tab("VRACRCOMANDA", "0");
  delivery_zero.request().front_end = "DLV";
  // A copy, so it keeps the "DLV" front end and the zero surcharge and adds only the discount.
  Order delivery_zero_discount = delivery_zero;
  delivery_zero_discount.tab("VRDESCOMANDA", "5");
  Order delivery_surcharge = Order::table();
  delivery_surcharge.item("P1", 1, 20.00).tab("VRACRCOMANDA", "3.259");
  delivery_surcharge.request().front_end = "DLV";
  const std::vector<Case> cases = {
      {"service-charge product and its excess", products, 5.50, 0, true},
      {"excess alone", excess_only, 1.50, 0, true},
      {"entrance fee: quantity times price", entrance, 6.00, 0, true},
      {"the tab's own charge wins", tab_charge, 2.50, 0, true},
      {"delivery surcharge \"0\"", delivery_zero, 0, 0, false},
      {"delivery surcharge \"0\" with a discount", delivery_zero_discount, 0, 5.00, true},
      {"delivery surcharge", delivery_surcharge, 3.25, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is not cleared by the rollback, so the search for the update starts at this case's
    // first line.
    module_->RollbackTrans();
    const size_t lines_before = log_lines().size();
    ASSERT_EQ(record(c.order).as_string().size(), 10u);
    const std::vector<std::string> lines = log_lines();
    const bool updated = std::find(lines.begin() + lines_before, lines.end(),
                                   "Execute do acmUpdVenda") != lines.end();
    const Table sales = read("sales");
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales.number(0, "VRTXSEVENDA"), c.service_charge);
    EXPECT_EQ(sales.number(0, "VRDESCVENDA"), c.discount);
    EXPECT_EQ(updated, c.updated);
  }
}

// A non-fiscal document is written only in mode "E", with a coupon number, receipt kind "7" and
// movement kind "S". Its COO is the reported 000123 plus one, its sequence comes from
// next_document 7, and its date is the payment's cash date.
TEST_P(CashMovementsTest, ReceiptOnAFiscalPrinterGetsANonFiscalDocument) {
  struct Case {
    const char* name;
    const char* mode;
    const char* coupon;
    const char* receipt_kind;
    const char* movement_kind;
    bool document;
  };
  const Case cases[] = {
      {"receipt leaving a fiscal printer", "E", "000123", "7", "S", true},
      {"electronic invoice", "N", "000123", "7", "S", false},
      {"no coupon number", "E", "   ", "7", "S", false},
      {"receipt coming in", "E", "000123", "7", "E", false},
      {"another receipt kind", "E", "000123", "1", "S", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module_->RollbackTrans();
    CountingNumbering::reset();
    CountingNumbering::next_document = 7;
    Order order = Order::counter();
    order.item("P1", 1, 10.00);
    order.payment("1", 4.00);
    order.payment(c.receipt_kind, 6.00)
        .with_payment("IDTIPOMOVIVE", c.movement_kind)
        .with_payment("DTMOVIMCAIXA", DateTime::encode(2026, 5, 2, 13, 45, 0));
    order.request().emission_mode = c.mode;
    order.request().reported_coupon = c.coupon;
    order.request().fiscal_document_counter = "000555";
    ASSERT_EQ(record(order).as_string(), "0000000001");

    const Table cash = read("cash_movements");
    ASSERT_EQ(cash.size(), 2u);
    // The first payment never gets document columns; only the receipt's movement is linked to the
    // document.
    EXPECT_EQ(cash.text(0, "NRSERCAIXADOCNF"), "");
    EXPECT_EQ(cash.text(0, "NRSEQCAIXADOCNF"), "");
    const Table documents = read("non_fiscal_documents");
    if (!c.document) {
      EXPECT_EQ(documents.size(), 0u);
      EXPECT_EQ(cash.text(1, "NRSERCAIXADOCNF"), "");
      EXPECT_EQ(cash.text(1, "NRSEQCAIXADOCNF"), "");
      continue;
    }
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.text(0, "NRSERIEEFCDOCNF"), "SERIE01");
    EXPECT_EQ(documents.text(0, "NRSEQECFDOCNF"), "0000000007");
    EXPECT_EQ(documents.text(0, "NRCOODOCNFIS"), "000124");
    EXPECT_EQ(documents.text(0, "NRGNFDOCNFIS"), "000555");
    EXPECT_EQ(documents.text(0, "IDTPDENOMDOCNF"), "CN");
    EXPECT_EQ(documents.at(0, "DTMOVIDOCNFIS").as_date_time(), DateTime::encode(2026, 5, 2));
    EXPECT_FALSE(documents.null(0, "DTHRFINEMISEFC"));
    EXPECT_EQ(cash.text(1, "NRSERCAIXADOCNF"), "SERIE01");
    EXPECT_EQ(cash.text(1, "NRSEQCAIXADOCNF"), "0000000007");
  }
}

// A terminal that could not read the coupon sends "ERRO": the document follows the coupon number
// the header inferred from the printer's history instead of failing the sale.
TEST_P(CashMovementsTest, NonFiscalDocumentFollowsAnInferredCouponNumber) {
  Order earlier = Order::counter();
  earlier.item("P1", 1, 10.00);
  earlier.request().reported_coupon = "000100";
  // The earlier sale reports coupon 000100, so the "ERRO" sale is given 000101 and its document
  // 000102.
  ASSERT_EQ(record(earlier).as_string(), "0000000001");
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  order.payment("7", 10.00).with_payment("IDTIPOMOVIVE", "S");
  order.request().reported_coupon = "ERRO";
  ASSERT_EQ(record(order).as_string(), "0000000002");

  EXPECT_EQ(read("sales").text(1, "NRCUPOMFIS"), "000101");
  const Table documents = read("non_fiscal_documents");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents.text(0, "NRCOODOCNFIS"), "000102");
}

TEST_P(CashMovementsTest, OptionalPaymentColumnsTakeTheirFallbacks) {
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  // An instant-transfer payment ("I") with every optional column set; the blank redemption kind is
  // stored as "N".
  order.payment("I", 6.00)
      .with_payment("CDCNPJRESGSALDO", "12345678000199")
      .with_payment("CDINTRESGSALDO", "INT1")
      .with_payment("IDTIPORESGATE", " ")
      .with_payment("VRSALDORESTCP", 2.5)
      .with_payment("CDRESGSALDO", "R1")
      .with_payment("IDTRANSAME", "T1")
      .with_payment("IDTRANSAMECAPT", "T2")
      .with_payment("CDINSTCAR", "VISA");
  order.payment("1", 4.00);  // the same columns, left empty by the data set
  ASSERT_EQ(record(order).as_string(), "0000000001");
  Table cash = read("cash_movements");
  ASSERT_EQ(cash.size(), 2u);
  EXPECT_EQ(cash.text(0, "CDCNPJRESGSALDO"), "12345678000199");
  EXPECT_EQ(cash.text(0, "IDTIPORESGATE"), "N") << "blank redemption kind";
  EXPECT_EQ(cash.number(0, "VRSALDORESTCP"), 2.5);
  EXPECT_EQ(cash.text(0, "CDRESGSALDO"), "R1");
  EXPECT_EQ(cash.text(0, "IDTRANSAME"), "T1");
  EXPECT_EQ(cash.text(0, "IDTRANSAMECAPT"), "T2");
  EXPECT_EQ(cash.text(0, "CDINSTCAR"), "VISA");
  EXPECT_TRUE(cash.null(1, "IDTRANSAME")) << "only an instant transfer carries its ids";

  // Without the columns at all.
  module_->RollbackTrans();
  Order old_front_end = Order::counter();
  old_front_end.item("P1", 1, 10.00);
  ASSERT_EQ(record(old_front_end).as_string(), "0000000002");
  cash = read("cash_movements");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_TRUE(cash.null(0, "CDCNPJRESGSALDO"));
  EXPECT_TRUE(cash.null(0, "CDINTRESGSALDO"));
  EXPECT_TRUE(cash.null(0, "VRSALDORESTCP"));
  EXPECT_EQ(cash.text(0, "IDTIPORESGATE"), "N");
  EXPECT_TRUE(cash.null(0, "CDRESGSALDO"));
  for (const char* column : {"CDINSTCAR", "NRAUTORIZATEF", "IDFILAPAGMFE", "CDAUTORIZMFE",
                             "CDBINCARTMFE", "NMINSTFINMFE", "CDPAGAMENMFE", "CDCONSRESGSALDO"}) {
    EXPECT_EQ(cash.text(0, column), "") << column;
  }
}

// The account debit leaves the items' complements out; they come back as one row per account
// payment after the loop, on the last account payment's cash movement and without a consumer.
TEST_P(CashMovementsTest, AccountPaymentsDebitTheCustomerLessTheComplements) {
  struct Case {
    const char* name;
    double unit_complement;
    std::vector<double> account_payments;
    std::vector<double> debits;
    double balance;
  };
  // Debits per payment are the payment less the complement total. For 40.00 and 30.00 that is 40 −
  // 20 = 20.00 and 30 − 20 = 10.00, so the consumer's balance is −30.00 in every case.
  const std::vector<Case> cases = {
      {"one payment of 50.00, complement 20.00", 10.00, {50.00}, {30.00}, -30.00},
      {"two payments of 40.00 and 30.00", 10.00, {40.00, 30.00}, {20.00, 10.00}, -30.00},
      // 50.30 - 20.30 is 29.999999999999996 in binary: the debit is written to the cent.
      {"one payment of 50.30, complement 20.30", 10.15, {50.30}, {30.00}, -30.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module_->RollbackTrans();
    CountingNumbering::reset();
    CountingNumbering::next_movement = 11;
    // 2 × (15.00 + the complement), of which the complements are settled apart; a second item
    // makes up the rest of the payments.
    Order order = Order::counter();
    order.item("P1", 2, 15.00).with("VRUNITVENDCL", c.unit_complement);
    // 2 × (15.00 + 10.00) = 50.00, so a total of 70.00 needs a P2 of 20.00 while 50.00 needs none;
    // both values are cut to the cent.
    const double first_item = Trunc2(2 * (15.00 + c.unit_complement));
    const double complement_total = Trunc2(2 * c.unit_complement);
    double total = 0;
    for (double amount : c.account_payments) total += amount;
    if (Trunc2(total) > first_item) order.item("P2", 1, Trunc2(total - first_item));
    for (double amount : c.account_payments) {
      order.payment("A", amount)
          .with_payment("CDCLIENTE", "C1")
          .with_payment("CDCONSUMIDOR", "K1")
          .with_payment("CDTIPORECE", "009");
    }
    ASSERT_EQ(record(order).as_string(), "0000000001");

    const Table accounts = read("account_movements");
    const size_t n = c.account_payments.size();
    ASSERT_EQ(accounts.size(), 2 * n);
    // Movements start at 11, so the n-th payment's movement is 11 + n − 1, in the same
    // ten-character form as the other sequence numbers.
    const std::string last_movement = Ajusta(std::to_string(11 + n - 1), 10);
    for (size_t i = 0; i < n; ++i) {
      // Account rows are numbered from 1, debits first, then one complement row per payment.
      EXPECT_EQ(accounts.text(i, "NRSEQMOVCLI"), Ajusta(std::to_string(i + 1), 10));
      EXPECT_EQ(accounts.text(i, "CDCONSUMIDOR"), "K1");
      EXPECT_EQ(accounts.number(i, "VRMOVCLI"), c.debits[i]);
      EXPECT_EQ(accounts.number(i, "VRSALDOCONS"), -c.debits[i]);
      EXPECT_EQ(accounts.text(i, "NRSEQUMOVI"), Ajusta(std::to_string(11 + i), 10));
      EXPECT_EQ(accounts.text(i, "IDTIPMOCVLI"), "D");
      EXPECT_EQ(accounts.text(i, "CDOPERADOR"), "OPER");
      EXPECT_EQ(accounts.text(i, "CDTIPORECE"), "009");
      const DateTime stamp = accounts.at(i, "DTMOVCLI").as_date_time();
      // The debit is stamped to the whole second.
      EXPECT_EQ(stamp, stamp.whole_seconds());
      EXPECT_EQ(accounts.text(n + i, "CDCONSUMIDOR"), "");
      EXPECT_EQ(accounts.number(n + i, "VRMOVCLI"), complement_total);
      EXPECT_EQ(accounts.number(n + i, "VRSALDOCONS"), complement_total);
      EXPECT_EQ(accounts.text(n + i, "NRSEQUMOVI"), last_movement);
      EXPECT_EQ(accounts.text(n + i, "CDCLIENTE"), "C1");
    }
    // The balance procedure ran after each debit, in the variant of every kind but "ORACLE";
    // complement rows have no consumer.
    EXPECT_EQ(components_, std::vector<std::string>(n, "adsAtuSaldoMSSQL"));
    components_.clear();
    // The consumer's balance is the sum of its debits made negative, stamped with the operator and
    // branch that changed it.
    const Table consumer = read("consumer_k1");
    EXPECT_EQ(consumer.number(0, "VRSALDOCONS"), c.balance);
    EXPECT_EQ(consumer.text(0, "CDOPERATUSALD"), "OPER");
    EXPECT_EQ(consumer.text(0, "CDFILIATUSALD"), "T01");
  }
}

TEST_P(CashMovementsTest, BadPaymentsEndTheRecordingWithTheirMessage) {
  struct Case {
    const char* name;
    Order order;
    const char* fixture_rows;
    const char* mentions;
  };
  // "dez" is not a number and must appear in the message. DSMOVIVEND left out must be named. A
  // broken balance procedure only has to fail.
  Order not_a_number = Order::counter();
  not_a_number.item("P1", 1, 10.00).payment("1", 10.00).with_payment("VRMOVIVEND", "dez");
  Order missing_column = Order::counter();
  missing_column.item("P1", 1, 10.00).without_payment("DSMOVIVEND");
  Order account = Order::counter();
  account.item("P1", 1, 10.00)
      .payment("A", 10.00)
      .with_payment("CDCLIENTE", "C1")
      .with_payment("CDCONSUMIDOR", "K1");
  const std::vector<Case> cases = {
      {"amount that is not a number", not_a_number, nullptr, "dez"},
      {"required column missing", missing_column, nullptr, "DSMOVIVEND"},
      {"balance procedure failing", account, "broken_balance_procedure", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fixture_rows) connection().execute_script(fixture(c.fixture_rows));
    const Variant result = record(c.order);
    expect_failure(result);
    // An empty mention is always found, so the last case checks only the shape of the failure.
    EXPECT_NE(result.as_string().find(c.mentions), std::string::npos) << result.as_string();
    // The recording leaves its transaction open on failure, so the test rolls it back before the
    // next case.
    EXPECT_TRUE(module_->InTransaction()) << "the caller rolls back";
    module_->RollbackTrans();
  }
}

ZEL_ENGINE_TEST_SUITE(CashMovementsTest);

}  // namespace
}  // namespace zel::sales
