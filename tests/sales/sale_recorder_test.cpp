/*
 * Tests the sale recorder end to end on the RecordingTest fixture. An Order built in the test is
 * recorded, and the written header, items, tax rows, tab-item hours, components, coupons, links
 * and log lines are read back through named queries. A recording returns the ten-character sale
 * number on success or the error's message on failure, and leaves the transaction open for the
 * test to commit or roll back. CountingNumbering counts numbering requests and fails them on
 * demand, while the extra_sets_ slots supply the optional data sets an order may carry. Several
 * tests record more than one sale in a row to show that nothing carries over from one to the next.
 */
#include "sales/sale_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "core/rounding.h"
#include "core/text.h"
#include "db/connection.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "sales/order_fixture.h"
#include "sales/recording_fixture.h"
#include "sales/sale_numbering.h"
#include "support/engines.h"

namespace zel::sales {
namespace {

using testing::CountingNumbering;
using testing::fixture;
using testing::Order;
using testing::Table;

class SaleRecorderTest : public testing::RecordingTest {};

// A table order: two items of one rate group, the tab's discount of 10.00 spread over them.
Order table_with_discount() {
  // 30.00 and 2 × 35.00 make 100.00, so the discount splits into 3.00 and 7.00 by each item's
  // part.
  Order order = Order::table("0001");
  order.item("P1", 1, 30.00).item("P2", 2, 35.00).tab("VRDESCOMANDA", "10");
  return order;
}

TEST_P(SaleRecorderTest, RecordsHeaderItemsAndTaxRowsOfATableOrder) {
  // Loads the tab's items, so the recording can book tab-item hours for them.
  connection().execute_script(fixture("tab_items"));
  const Variant result = record(table_with_discount());
  EXPECT_EQ(result.as_string(), "0000000001");
  EXPECT_TRUE(module_->InTransaction()) << "the caller commits or rolls back";

  const Table sales = read("sales");
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales.text(0, "CDFILIAL"), "T01");
  EXPECT_EQ(sales.text(0, "NRSEQVENDAMSDE"), "0000000001");
  EXPECT_EQ(sales.text(0, "IDSITUVENDA"), "O");
  EXPECT_EQ(sales.text(0, "NRCUPOMFIS"), "001234");
  EXPECT_EQ(sales.text(0, "NRCONTCUPOMFISC"), "000321");
  EXPECT_EQ(sales.text(0, "IDORIGEMVENDA"), "MES_ZEL");
  EXPECT_EQ(sales.text(0, "CDCLIENTE"), "C0");
  EXPECT_EQ(sales.text(0, "CDCCUSCLIE"), "CC0");
  EXPECT_TRUE(sales.null(0, "CDCONSUMIDOR"));
  EXPECT_TRUE(sales.null(0, "NRINSCRCONS"));
  EXPECT_EQ(sales.text(0, "NRPESMESAVENDA"), "1");
  EXPECT_EQ(sales.text(0, "CDVENDEDOR"), "0001");
  EXPECT_EQ(sales.text(0, "IDTPAMBNFCE"), "1");
  EXPECT_EQ(sales.text(0, "IDENVIOFID4ALL"), "N");
  EXPECT_EQ(sales.text(0, "IDSITENVCUPOM"), "U");
  EXPECT_EQ(sales.text(0, "IDCHECKEDVEN"), "N");
  EXPECT_EQ(sales.text(0, "IDENTRPLAT"), "N");
  EXPECT_EQ(sales.number(0, "VRTXSEVENDA"), 0);
  EXPECT_EQ(module_->current_sale.NRSEQVENDA, "0000000001");
  EXPECT_EQ(module_->current_sale.CDCLIENTE, "C0");

  const Table items = read("items");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.text(0, "NRSEQUITVEND"), "001");
  EXPECT_EQ(items.text(1, "NRSEQUITVEND"), "002");
  EXPECT_EQ(items.number(0, "VRDESITVEND"), 3.00);
  EXPECT_EQ(items.number(1, "VRDESITVEND"), 7.00);
  EXPECT_EQ(items.number(0, "VRRATDESCVEN"), 3.00);
  EXPECT_EQ(items.number(1, "VRRATDESCVEN"), 7.00);
  EXPECT_EQ(items.text(0, "CDCLASFISC"), "2106");
  EXPECT_EQ(items.text(0, "CDCBENEFIT"), "BEN1");
  EXPECT_EQ(items.text(1, "CDCBENEFIT"), "BENF2");
  EXPECT_EQ(items.text(0, "NRORDITCUPFIS"), "00001");
  EXPECT_EQ(items.text(0, "CDVENDEDOR"), "0001");
  EXPECT_EQ(items.text(1, "NRPRODCOMVENIT"), "002");
  EXPECT_EQ(items.text(0, "IDORIGPEDVEN"), "ZEL");
  EXPECT_EQ(items.text(0, "CDCAIXAPEDVEN"), "001");
  EXPECT_EQ(items.number(0, "QTPRODREFIL"), 0);
  EXPECT_TRUE(items.null(0, "CDGRUPPROD"));

  const Table taxes = read("tax_rows");
  ASSERT_EQ(taxes.size(), 2u);
  // P1: 18 % on 30.00 less its share of 3.00; PIS 1.65 % cut, COFINS 7.6 % unrounded.
  EXPECT_EQ(taxes.text(0, "NRSEQITIMPOS"), "001");
  EXPECT_EQ(taxes.text(0, "CDIMPOSTO"), "T18");
  EXPECT_EQ(taxes.text(0, "CDIMPOSTOEX"), "18");
  EXPECT_NEAR(taxes.number(0, "VRIMPOPRODIT"), 4.86, 1e-9);
  EXPECT_EQ(taxes.number(0, "VRBASECALCICMS"), 27.00);
  EXPECT_EQ(taxes.number(0, "VRPERPIS"), 1.65);
  // 1.65 % of 27.00 is 0.4455, kept as 0.44; COFINS 7.6 % of 27.00 is 2.052 as it stands.
  EXPECT_EQ(taxes.number(0, "VRIMPPIS"), 0.44);
  EXPECT_EQ(taxes.number(0, "VRPERCOFINS"), 7.6);
  EXPECT_NEAR(taxes.number(0, "VRIMPCOFINS"), 2.052, 1e-9);
  // P2: reduction 20 % of 63.00.
  EXPECT_NEAR(taxes.number(1, "VRIMPOPRODIT"), 9.072, 1e-9);
  EXPECT_NEAR(taxes.number(1, "VRBASECALCREDUZ"), 12.6, 1e-9);
  EXPECT_NEAR(taxes.number(1, "VRIMPOPRODREDUZ"), 2.268, 1e-9);
  EXPECT_NEAR(taxes.number(1, "VRBCREDUZICMS"), 50.4, 1e-9);
  EXPECT_EQ(taxes.number(1, "VRPRBCREDUICMS"), 20);
  EXPECT_EQ(taxes.number(1, "VRIMPPIS"), 0);
  for (size_t row = 0; row < taxes.size(); ++row) {
    EXPECT_EQ(taxes.number(row, "VRTOTTRIBIBPT"), 3.21);
  }

  // The tab items of seat 1 only, numbered from 001.
  const Table hours = read("tab_item_hours");
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours.text(0, "NRSEQUITEM"), "001");
  EXPECT_EQ(hours.text(1, "CDPRODUTO"), "P2");
  EXPECT_EQ(hours.text(1, "NRVENDAREST"), "0000000001");

  EXPECT_TRUE(logged("Inicio da setGeraVendas V2"));
  EXPECT_TRUE(logged("IDORIGEMVENDA VAZIO"));
  EXPECT_TRUE(logged("CDCLIENTE - adqParaVend: C0"));
  EXPECT_TRUE(logged("NRSEQITIMPOS: 001"));
  // The separator line of 53 dashes.
  EXPECT_TRUE(logged(std::string(53, '-')));
  EXPECT_TRUE(logged("Fim da setGeraVendas V2"));
}

// The first sale carries a scheduled time, a paying customer and consumer, a sending state and an
// inscription; the counter sale after it must show its own defaults or NULL.
TEST_P(SaleRecorderTest, NoValueOfOneSaleLeaksIntoTheNext) {
  Order first = table_with_discount();
  first.tab("DTHRAGENDADA", DateTime::encode(2026, 5, 1, 21, 0, 0)).paid_by("C1", "K1", "CC1");
  first.tab("IDSITENVCUPOM", "E").tab("NRINSCRCONS", "12345678901");
  ASSERT_EQ(record(first).as_string(), "0000000001");
  Order second = Order::counter();
  second.item("P1", 1, 10.00);
  ASSERT_EQ(record(second).as_string(), "0000000002");

  const Table sales = read("sales");
  ASSERT_EQ(sales.size(), 2u);
  EXPECT_FALSE(sales.null(0, "DTHRAGENDADA"));
  EXPECT_TRUE(sales.null(1, "DTHRAGENDADA"));
  EXPECT_EQ(sales.text(0, "CDCONSUMIDOR"), "K1");
  EXPECT_EQ(sales.text(0, "CDCONSPRINC"), "K0");
  EXPECT_TRUE(sales.null(1, "CDCONSUMIDOR"));
  EXPECT_TRUE(sales.null(1, "CDCONSPRINC"));
  EXPECT_EQ(sales.text(0, "IDSITENVCUPOM"), "E");
  EXPECT_EQ(sales.text(1, "IDSITENVCUPOM"), "U");
  EXPECT_EQ(sales.text(0, "NRINSCRCONS"), "12345678901");
  EXPECT_TRUE(sales.null(1, "NRINSCRCONS"));
  // The counter sale gets BAL_ZEL, while the table sale before it got MES_ZEL.
  EXPECT_EQ(sales.text(1, "IDORIGEMVENDA"), "BAL_ZEL");

  const Table items = read("items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.text(2, "NRSEQUITVEND"), "001") << "each sale numbers its items from 001";
  EXPECT_EQ(items.number(2, "VRDESITVEND"), 0) << "no share of the first sale's discount";
  EXPECT_TRUE(items.null(2, "NRPRODCOMVENIT"));
  // A counter sale books one tab-item hour per item, without a visit.
  const Table hours = read("tab_item_hours");
  ASSERT_EQ(hours.size(), 1u);
  EXPECT_EQ(hours.text(0, "NRSEQVENDA"), "0000000002");
  EXPECT_TRUE(hours.null(0, "NRVENDAREST"));
}

// The missing column's message becomes the result in place of a sale number and is logged after
// Exception:.
TEST_P(SaleRecorderTest, MissingRequiredColumnEndsWithItsMessage) {
  Order order = table_with_discount();
  order.without("CDOPERADOR");
  const Variant result = record(order);
  EXPECT_EQ(result.as_string(), "Field 'CDOPERADOR' not found");
  EXPECT_TRUE(logged("Exception: Field 'CDOPERADOR' not found"));
  EXPECT_TRUE(module_->InTransaction()) << "left open for the caller to roll back";
  // Rolling back shows that nothing of the sale was kept.
  module_->RollbackTrans();
  EXPECT_EQ(read("sales").size(), 0u);
}

// Two inputs that fail inside the recording: a discount that is not a number, and a 1.00 discount
// over a sale whose rate group 02 holds only a zero-priced item.
TEST_P(SaleRecorderTest, BadInputEndsWithAClearMessage) {
  struct Case {
    const char* what;
    Order order;
  };
  Order not_a_number = table_with_discount();
  not_a_number.tab("VRDESCOMANDA", "dez");
  Order group_of_nothing = Order::counter();
  group_of_nothing.item("P1", 1, 10.00, "01").item("P2", 1, 0, "02").tab("VRDESCOMANDA", "1");
  for (Case& c :
       std::vector<Case>{{"discount text", not_a_number}, {"empty group", group_of_nothing}}) {
    const Variant result = record(c.order);
    // A result that is not ten characters long is no sale number; each error is also logged after
    // Exception:.
    EXPECT_NE(result.as_string().size(), 10u) << c.what;
    EXPECT_FALSE(result.as_string().empty()) << c.what;
    EXPECT_TRUE(logged("Exception: " + result.as_string())) << c.what;
    module_->RollbackTrans();
    EXPECT_EQ(read("sales").size(), 0u) << c.what;
  }
}

TEST_P(SaleRecorderTest, EmptyOrderLeavesTheResultAndWritesNothing) {
  Order empty = Order::counter();
  // The second argument is the result the recording starts with; with no items it comes back
  // unchanged and no row is written.
  const Variant result = record(empty, Variant("antes"));
  EXPECT_EQ(result.as_string(), "antes");
  EXPECT_TRUE(module_->InTransaction());
  EXPECT_EQ(read("sales").size(), 0u);
}

// One failure of the sale numbering is logged as Exception1 and the retry gets 0000000001; two
// failures log Exception2 and end the recording without a number.
TEST_P(SaleRecorderTest, NumberingRetriedOnceAfterAFailure) {
  CountingNumbering::sale_failures = 1;
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  EXPECT_EQ(record(order).as_string(), "0000000001");
  EXPECT_TRUE(logged("Exception1: numeração indisponível"));
  EXPECT_TRUE(logged("stSeqVenda:=0000000001"));

  CountingNumbering::sale_failures = 2;
  const Variant failed = record(order);
  EXPECT_TRUE(logged("Exception2: numeração indisponível"));
  EXPECT_NE(failed.as_string().size(), 10u);
}

// When the printer reports ERRO, the next numbers are inferred from the last recorded sale: 000100
// + 1 = 000101 and 000041 + 1 = 000042, even from the padded ' ERRO '. Mode N has no printer
// coupon, so NRCUPOMFIS stays NULL and the counter is kept as sent.
TEST_P(SaleRecorderTest, CouponNumberInferredFromThePrinterHistory) {
  Order first = Order::counter();
  first.item("P1", 1, 10.00);
  first.request().reported_coupon = "000100";
  first.request().reported_coupon_counter = "000041";
  ASSERT_EQ(record(first).as_string(), "0000000001");
  Order second = Order::counter();
  second.item("P1", 1, 10.00);
  second.request().reported_coupon = "ERRO";
  second.request().reported_coupon_counter = " ERRO ";
  ASSERT_EQ(record(second).as_string(), "0000000002");
  Order nfce = Order::counter();
  nfce.item("P1", 1, 10.00);
  nfce.request().emission_mode = "N";
  nfce.request().reported_coupon_counter = "ERRO";
  ASSERT_EQ(record(nfce).as_string(), "0000000003");

  const Table sales = read("sales");
  EXPECT_EQ(sales.text(1, "NRCUPOMFIS"), "000101");
  EXPECT_EQ(sales.text(1, "NRCONTCUPOMFISC"), "000042");
  EXPECT_TRUE(sales.null(2, "NRCUPOMFIS"));
  EXPECT_EQ(sales.text(2, "NRCONTCUPOMFISC"), "ERRO");
  EXPECT_EQ(sales.text(2, "IDTPAMBNFCE"), "1") << "register with a production SAT";
  EXPECT_TRUE(logged("NRCUPOMFIS >= NRCUPOMNF"));
}

// A counter that is no number, recorded before the doors refused them, never stops the printer's
// automatic numbering: the next sale counts on from the highest counter that is a number.
TEST_P(SaleRecorderTest, APoisonedCouponCounterOfAnEarlierSaleIsPassedOver) {
  // With counters 000041, abc and ERRO, the third sale must infer its counter: it passes over the
  // stored abc and counts on from 000041 to 000042.
  for (const char* counter : {"000041", "abc", "ERRO"}) {
    Order order = Order::counter();
    order.item("P1", 1, 10.00);
    order.request().reported_coupon = "000100";
    order.request().reported_coupon_counter = counter;
    ASSERT_EQ(record(order).as_string().size(), 10u) << counter;
  }
  const Table sales = read("sales");
  ASSERT_EQ(sales.size(), 3u);
  EXPECT_EQ(sales.text(1, "NRCONTCUPOMFISC"), "abc");
  EXPECT_EQ(sales.text(2, "NRCONTCUPOMFISC"), "000042");
  EXPECT_TRUE(logged("NRCONTCUPOMFISC não numérico ignorado: abc"));
}

TEST_P(SaleRecorderTest, ItemExtrasCouponAndObservations) {
  // The fixture records an earlier use, so P1's coupon is skipped.
  connection().execute_script(fixture("used_coupon"));
  Order order = Order::counter();
  order.item("P1", 1, 10.00).with("CDCUPOMDESCZEL", "CUPOM10");
  order.item("P2", 1, 5.00).with("CDCUPOMDESCZEL", "CUPOM5");
  // Observations in extra set 8: item 001's repeated G1/O1 is written once, G9/O9 is unknown and
  // skipped, and item 002 gets its own G1/O1.
  extra_sets_[8] = ClientDataSet::from_rows({"NRSEQ", "NRCOMANDA", "CDGRPOCOR", "CDOCORR"},
                                            {{"001", "", "G1", "O1"},
                                             {"001", "", "G1", "O1"},
                                             {"001", "", "G9", "O9"},
                                             {"002", "", "G1", "O1"}});
  EXPECT_EQ(record(order).as_string(), "0000000001");
  EXPECT_TRUE(logged("CDCUPOMDESCZEL: ")) << "the used coupon is skipped";
  const Table coupons = read("coupon_uses");
  ASSERT_EQ(coupons.size(), 2u) << "the earlier use and the second item's coupon";
  EXPECT_EQ(coupons.text(1, "CDCUPOMDESCZEL"), "CUPOM5");
  const Table observations = read("observations");
  ASSERT_EQ(observations.size(), 2u) << "once per item, unknown observation skipped";
  EXPECT_EQ(observations.text(0, "CDEXTOBSITE"), "EXT1");
  EXPECT_EQ(observations.text(1, "NRSEQUITVEND"), "002");
}

TEST_P(SaleRecorderTest, CounterComponentsAggregatedByProduct) {
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  // Component rows in extra set 5: both P2 rows of item 001 merge into one, with quantity 1 + 2 =
  // 3, discount 0.50 + 0.25 = 0.75 and the first row's unit price of 2.50. Row 002 matches no item
  // of this one-item order.
  extra_sets_[5] = ClientDataSet::from_rows({"NRSEQ", "CDPRODUTO", "QTPRODVEND", "VRUNVENDAEST",
                                             "VRDESITVENDAEST", "NRSEQORIG", "NRSEQITEMADD"},
                                            {{"001", "P2", 1.0, 2.50, 0.50, "1", 1},
                                             {"001", "P2", 2.0, 9.99, 0.25, "2", 2},
                                             {"002", "P3", 1.0, 1.00, 0.00, "3", 3}});
  EXPECT_EQ(record(order).as_string(), "0000000001");
  const Table components = read("components");
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components.number(0, "QTITVENDAEST"), 3.0);
  EXPECT_EQ(components.number(0, "VRDESITVENDAEST"), 0.75);
  EXPECT_EQ(components.number(0, "VRUNVENDAEST"), 2.50);
  EXPECT_EQ(components.text(0, "IDIMPPRGRPROMO"), "N");
}

TEST_P(SaleRecorderTest, SpecialProductsAndHeaderServiceKinds) {
  Order order = Order::table("0001");
  order.item("P1", 1, 100.00).item("TAXA", 1, 12.50).item("ENTREGA", 2, 4.00);
  // The service charge is given with a decimal comma and read as 12.5.
  order.tab("VRTXSERVICO", "12,5");
  order.request().sale_kind = 30;
  EXPECT_EQ(record(order).as_string(), "0000000001");
  const Table sales = read("sales");
  EXPECT_EQ(sales.number(0, "VRTXSEVENDA"), 12.5);
  const Table items = read("items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.number(0, "VRACRITVEND"), 0) << "sale kind 30 spreads no surcharge";
  EXPECT_EQ(items.number(0, "VRRATTXSERV"), 0);
  // TAXA and ENTREGA are recorded with unit price 0 and their value as surcharge: 12.50, and 2 ×
  // 4.00 = 8.00.
  EXPECT_EQ(items.number(1, "VRUNITVEND"), 0);
  EXPECT_EQ(items.number(1, "VRACRITVEND"), 12.5);
  EXPECT_EQ(items.number(2, "VRUNITVEND"), 0);
  EXPECT_EQ(items.number(2, "VRACRITVEND"), 8.0);
  // Tax included for sale kind 30, on the price and the surcharge share the item was not given:
  // 12.5 % of the group's 120.50 is 15.06, of which 100.00 takes 12.49.
  const Table taxes = read("tax_rows");
  EXPECT_NEAR(taxes.number(0, "VRIMPOPRODIT"), 18 * (100.0 + 12.49) / 118, 1e-9);
}

TEST_P(SaleRecorderTest, ItemOrderByTabForTablesAndByOrderItemForDelivery) {
  // Two tabs of one table, their rows interleaved: items follow the tabs, each tab's people
  // count once.
  Order table = Order::table("0001");
  // Tabs B and b are taken as one tab: P3 follows P1 after tab A's P2, and the people count 2 + 3
  // = 5 counts that tab once.
  table.item("P1", 1, 10.00).with("NRCOMANDA", "B").with("NRPESMESAVEN", 3);
  table.item("P2", 1, 20.00).with("NRCOMANDA", "A").with("NRPESMESAVEN", 2);
  table.item("P3", 1, 30.00).with("NRCOMANDA", "b").with("NRPESMESAVEN", 3);
  ASSERT_EQ(record(table).as_string(), "0000000001");
  EXPECT_EQ(read("sales").text(0, "NRPESMESAVENDA"), "5");
  Table items = read("items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.text(0, "CDPRODUTO"), "P2");
  EXPECT_EQ(items.text(1, "CDPRODUTO"), "P1");
  EXPECT_EQ(items.text(2, "CDPRODUTO"), "P3");
  // The table sale leaves the items set sorted by its IndiceNr index.
  EXPECT_EQ(module_->datasets.cdsItensVenda()->IndexName(), "IndiceNr");

  Order delivery = Order::table("0002");
  delivery.request().front_end = "DLV";
  // A DLV delivery orders its items by NRPRODCOMVEN (001, 002, 003) whatever their tab, and leaves
  // the set unindexed.
  delivery.item("P1", 1, 10.00).with("NRPRODCOMVEN", "003").with("NRCOMANDA", "A");
  delivery.item("P2", 1, 20.00).with("NRPRODCOMVEN", "001").with("NRCOMANDA", "B");
  delivery.item("P3", 1, 30.00).with("NRPRODCOMVEN", "002").with("NRCOMANDA", "C");
  ASSERT_EQ(record(delivery).as_string(), "0000000002");
  items = read("items");
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items.text(3, "CDPRODUTO"), "P2");
  EXPECT_EQ(items.text(4, "CDPRODUTO"), "P3");
  EXPECT_EQ(items.text(5, "CDPRODUTO"), "P1");
  EXPECT_EQ(module_->datasets.cdsItensVenda()->IndexName(), "");
}

// The header's customer comes from the first payment naming a customer or a consumer, else from
// the branch's sale parameters; the cost centre from that payment, else from the branch.
TEST_P(SaleRecorderTest, HeaderCustomerFromTheFirstPaymentNamingOne) {
  struct Payment {
    std::string customer, consumer, cost_centre;
  };
  struct Case {
    const char* what;
    std::vector<Payment> payments;
    std::string customer, consumer, cost_centre;  // "-" for NULL
  };
  const std::vector<Case> cases = {
      {"second payment names one", {{"", "", "X"}, {"C1", "K1", "CC1"}}, "C1", "K1", "CC1"},
      {"first of two with a customer", {{"C1", "", "CC1"}, {"C1", "K1", "CC2"}}, "C1", "-", "CC1"},
      // The set stays on its last row, whose own cost centre still counts.
      {"none names one", {{"", "", "X"}, {"", "", "Y"}}, "C0", "-", "Y"},
      {"none names one, no cost centre", {{"", "", "X"}, {"", "", ""}}, "C0", "-", "CC0"},
  };
  // Sales accumulate across cases, so the newest header is the last row.
  int sale = 0;
  for (const Case& c : cases) {
    Order order = Order::counter();
    order.item("P1", 1, 10.00);
    for (const Payment& p : c.payments) {
      // Each 5.00 payment carries its own customer, consumer and cost centre, any of them possibly
      // empty.
      order.payment("1", 5.00)
          .with_payment("CDCLIENTE", p.customer)
          .with_payment("CDCONSUMIDOR", p.consumer)
          .with_payment("CDCCUSCLIE", p.cost_centre);
    }
    ASSERT_EQ(record(order).as_string().size(), 10u) << c.what;
    const Table sales = read("sales");
    ASSERT_EQ(sales.size(), static_cast<size_t>(++sale)) << c.what;
    const size_t row = sales.size() - 1;
    EXPECT_EQ(sales.text(row, "CDCLIENTE"), c.customer) << c.what;
    if (c.consumer == "-") {
      EXPECT_TRUE(sales.null(row, "CDCONSUMIDOR")) << c.what;
    } else {
      EXPECT_EQ(sales.text(row, "CDCONSUMIDOR"), c.consumer) << c.what;
    }
    EXPECT_EQ(sales.text(row, "CDCCUSCLIE"), c.cost_centre) << c.what;
    EXPECT_EQ(module_->current_sale.CDCLIENTE, c.customer) << c.what;
  }
}

// Two sale items with the same order item and tab: its component rows belong to it once.
TEST_P(SaleRecorderTest, TabComponentsWrittenUnderTheFirstMatchingItemOnly) {
  // Two items share order item 001 on tab 0001, and only the first, 001, receives its two
  // components; the row for order item 002 sits on tab 0009, so no item takes it.
  Order order = Order::table("0001");
  order.item("P1", 1, 10.00).with("NRPRODCOMVEN", "001");
  order.item("P1", 1, 10.00).with("NRPRODCOMVEN", "001");
  order.item("P2", 1, 5.00).with("NRPRODCOMVEN", "002");
  extra_sets_[5] = ClientDataSet::from_rows(
      {"NRPRODCOMVEN", "NRCOMANDA", "CDPRODUTO", "QTPROCOMEST", "VRPRECCOMEST", "VRDESITCOMEST",
       "NRSEQCOMB", "NRSEQITVENDAEST"},
      {{"001", "0001", "P3", 1.0, 4.00, 0.0, "1", "1"},
       {"001", "0001", "P2", 2.0, 3.00, 0.5, "2", "2"},
       {"002", "0009", "P3", 1.0, 1.00, 0.0, "3", "3"}});
  ASSERT_EQ(record(order).as_string(), "0000000001");
  const Table components = read("components");
  ASSERT_EQ(components.size(), 2u) << "the other tab's component is nobody's";
  for (size_t row = 0; row < components.size(); ++row) {
    EXPECT_EQ(components.text(row, "NRSEQUITVEND"), "001");
  }
  // Components come back as P2 (2 units, 0.50 discount), then P3 at 4.00.
  EXPECT_EQ(components.text(0, "CDPRODUTO"), "P2");
  EXPECT_EQ(components.number(0, "QTITVENDAEST"), 2.0);
  EXPECT_EQ(components.number(0, "VRDESITVENDAEST"), 0.5);
  EXPECT_EQ(components.text(1, "CDPRODUTO"), "P3");
  EXPECT_EQ(components.number(1, "VRUNVENDAEST"), 4.00);
}

// The order items of the visit are linked to the sale: every tab of a joined table's visit, or the
// sale's own tab (without the table terminals' prefix character).
TEST_P(SaleRecorderTest, OrderItemsLinkedToTheSale) {
  struct Case {
    const char* what;
    bool joined;
    std::string origin, tab;
    std::vector<std::string> linked;  // NRPEDIDOZEL/NRSEQITPEDIDO given the sale number
  };
  const std::vector<Case> cases = {
      {"joined table, three tabs", true, "", "0001", {"PED1/001", "PED1/002", "PED1/003"}},
      {"own tab", false, "", "0001", {"PED1/004"}},
      {"table terminal's tab text", false, "MES_ZEL", "X0001", {"PED1/004"}},
      {"prefix kept for other origins", false, "", "X0001", {}},
  };
  // Each case clears the item, join, tab and order tables, reloads the fixtures and ends with a
  // rollback, so no case sees another's links.
  for (const Case& c : cases) {
    connection().execute("DELETE FROM ITPEDIDOZEL", {});
    connection().execute("DELETE FROM MESAJUNCAO", {});
    connection().execute("DELETE FROM COMANDAVEN", {});
    connection().execute("DELETE FROM VENDAREST", {});
    connection().execute_script(fixture("order_items"));
    if (c.joined) connection().execute_script(fixture("joined_tables"));
    Order order = Order::table("0001");
    order.item("P1", 1, 10.00).item("P2", 1, 5.00);
    // With origin MES_ZEL the leading character of X0001 is dropped before the tab is looked up;
    // with no origin the text is used as it is and matches nothing.
    order.request().NRCOMANDA = c.tab;
    order.request().sale_origin = c.origin;
    const std::string sale = record(order).as_string();
    ASSERT_EQ(sale.size(), 10u) << c.what;
    std::vector<std::string> linked;
    const Table links = read("order_item_links");
    for (size_t row = 0; row < links.size(); ++row) {
      if (links.text(row, "NRSEQVENDA") == sale) {
        linked.push_back(links.text(row, "NRPEDIDOZEL") + "/" + links.text(row, "NRSEQITPEDIDO"));
      }
    }
    EXPECT_EQ(linked, c.linked) << c.what;
    module_->RollbackTrans();
  }
}

// Address and grouped tabs are cut to their widths in letters: a cut inside "ç" would leave a lone
// byte that PostgreSQL refuses and SQLite stores as broken text.
TEST_P(SaleRecorderTest, TextsCutByLettersNotBytes) {
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  // 49 letters plus ção is cut to 50 letters, keeping the two-byte ç whole; the grouped tabs are
  // cut the same way at 500.
  order.request().consumer_address = std::string(49, 'R') + "ção";
  order.request().DSCOMANDASAGRUP = std::string(499, 'A') + "ção";
  ASSERT_EQ(record(order).as_string(), "0000000001");
  const Table sales = read("sales");
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales.text(0, "DSENDECONSVENDA"), std::string(49, 'R') + "ç");
  EXPECT_EQ(sales.text(0, "DSCOMANDASAGRUP"), std::string(499, 'A') + "ç");
}

// A product taxed by two taxes at the branch: its tax row takes the first by tax code, whatever
// order the engine keeps the rates in.
TEST_P(SaleRecorderTest, AProductWithTwoTaxesTakesTheFirstByCode) {
  // Adds tax A07 at 7 % for P1 beside its T18, so two taxes compete and the lower code is taken.
  connection().execute(
      "INSERT INTO IMPOSTO (CDIMPOSTO, IDTPIMPOSFIS, CDINTIMPOSTO, IDTRATIMPO) "
      "VALUES ('A07', 'T', '07', 'T')",
      {});
  connection().execute(
      "INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, VRPEALIMPFIS, CDCSTICMS, "
      "CDCSTPISCOF, CDCFOPPFIS, VRALIQPIS, VRALIQCOFINS, IDMODALBASECALC, VRPERCREDUCAO) "
      "VALUES ('T01', 'P1', 'A07', 7, '00', '01', '5102', '1.65', '7,6', '3', 0)",
      {});
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  ASSERT_EQ(record(order).as_string(), "0000000001");
  const Table taxes = read("tax_rows");
  ASSERT_EQ(taxes.size(), 1u);
  EXPECT_EQ(taxes.text(0, "CDIMPOSTO"), "A07");
  EXPECT_EQ(taxes.number(0, "VRPEALPRODIT"), 7);
}

// Another register's counter sale, its first item P1 ordered in the same second: its tab-item hour
// is its own, and this sale writes one of its own.
TEST_P(SaleRecorderTest, CounterItemHourNeverTouchesAnotherSale) {
  // The recording stamps the item with the current second: the other sale has a row for every
  // second of the next minute, one of them the same as this sale's.
  const DateTime start = DateTime::now().whole_seconds();
  for (int second = -1; second < 60; ++second) {
    // The offset is in days and falls mid-second, so whole_seconds gives the intended second; the
    // loop writes 61 rows, from one second before the start to 59 seconds after.
    const DateTime at = DateTime(start.value() + (second + 0.5) / 86400).whole_seconds();
    connection().execute(fixture("other_register_tab_item_hour"),
                         {{"P_NRSEQVENDA", Variant("9" + Ajusta(std::to_string(second + 1), 9))},
                          {"P_DTHRPEDIDO", Variant(at)}});
  }
  Order order = Order::counter();
  order.item("P1", 2, 10.00);
  ASSERT_EQ(record(order).as_string(), "0000000001");
  const Table hours = read("tab_item_hours");
  // Register 002's 61 rows plus this sale's one.
  ASSERT_EQ(hours.size(), 62u);
  size_t own = 0;
  for (size_t row = 0; row < hours.size(); ++row) {
    // Register 002's rows all keep their quantity of 1; the remaining row is this sale's, with its
    // 2 units.
    if (hours.text(row, "CDCAIXA") == "002") {
      EXPECT_EQ(hours.number(row, "QTPRODCOMVEN"), 1) << hours.text(row, "NRSEQVENDA");
    } else {
      own = row;
    }
  }
  EXPECT_EQ(hours.text(own, "CDCAIXA"), "001");
  EXPECT_EQ(hours.text(own, "NRSEQVENDA"), "0000000001");
  EXPECT_EQ(hours.number(own, "QTPRODCOMVEN"), 2);
}

TEST_P(SaleRecorderTest, CashMovementNumberingFailingTwiceEndsWithItsMessage) {
  // Both cash-movement numbering attempts fail, so that message becomes the result and neither a
  // sale nor a cash-movement row is left.
  CountingNumbering::movement_failures = 2;
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  const Variant result = record(order);
  EXPECT_EQ(result.as_string(), "numeração indisponível");
  EXPECT_TRUE(logged("Exception2: numeração indisponível"));
  EXPECT_TRUE(logged("Exception: numeração indisponível"));
  EXPECT_EQ(read("sales").size(), 0u);
  EXPECT_EQ(read("cash_movements").size(), 0u);
}

// These two header lines are compared as whole texts.
TEST_P(SaleRecorderTest, FixedHeaderLinesLoggedExactly) {
  Order order = Order::counter();
  order.item("P1", 1, 10.00);
  ASSERT_EQ(record(order).as_string(), "0000000001");
  EXPECT_TRUE(logged("IDTPAMBNFCE: 1 Ecf"));
  EXPECT_TRUE(logged("IDCHECKEDVEN: N - default"));
}

ZEL_ENGINE_TEST_SUITE(SaleRecorderTest);

}  // namespace
}  // namespace zel::sales
