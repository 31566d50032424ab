/*
 * Tests three sale lookups on the point module's database, each called directly and through the
 * dispatcher. CalcVrTotVenda sums a sale's items and writes the total back to VENDA; VerificaVenda
 * looks for an open sale of a restaurant order; getIDHABCAIXAVENDA reads a register's mode. The
 * fixture inserts VENDA, VENDAREST, ITEMVENDA and ITVENDACAN rows for branch 0001, register 001,
 * and reads the stored total back to see what the sum wrote.
 */
#include "sales/sale_lookups.h"

#include <gtest/gtest.h>

#include "api/dispatcher.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"

namespace zel {
namespace {

using test_support::EngineTest;

// A sale of branch 0001, register 001, with what a test puts in it.
class SaleLookupsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    module_ = &point_module();
  }
  db::Connection& db() { return module_->adcFuncoesGerais(); }
  // A sale header in state O or C, optionally tied to a restaurant order and a store.
  void a_sale(const std::string& number, const std::string& state, const std::string& order = "",
              const std::string& store = "01") {
    db().execute(
        "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, NRVENDAREST, IDSITUVENDA) "
        "VALUES ('0001', '001', :N, :L, :O, :S)",
        {{"N", number}, {"L", store}, {"O", order}, {"S", state}});
  }
  void an_order(const std::string& order, const std::string& store = "01") {
    db().execute("INSERT INTO VENDAREST (CDFILIAL, NRVENDAREST, CDLOJA) VALUES ('0001', :O, :L)",
                 {{"O", order}, {"L", store}});
  }
  // A null complement, surcharge or discount can be passed, to show how the total treats missing
  // values.
  void an_item(const std::string& sale, const std::string& seq, double qty, double price,
               const Variant& complement = Variant::null(), const Variant& surcharge = 0.0,
               const Variant& discount = 0.0) {
    db().execute(
        "INSERT INTO ITEMVENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, QTPRODVEND, "
        "VRUNITVEND, VRUNITVENDCL, VRACRITVEND, VRDESITVEND) "
        "VALUES ('0001', '001', :V, :S, :Q, :P, :C, :A, :D)",
        {{"V", sale},
         {"S", seq},
         {"Q", qty},
         {"P", price},
         {"C", complement},
         {"A", surcharge},
         {"D", discount}});
  }
  void a_cancelled_item(const std::string& sale, const std::string& seq, double qty, double price,
                        const Variant& discount = Variant::null()) {
    db().execute(
        "INSERT INTO ITVENDACAN (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQITVENDC, QTPRODVENDC, "
        "VRUNITVENDC, VRDESITVENDC) VALUES ('0001', '001', :V, :S, :Q, :P, :D)",
        {{"V", sale}, {"S", seq}, {"Q", qty}, {"P", price}, {"D", discount}});
  }
  Variant stored_total(const std::string& sale) {
    const auto r = db().query(
        "SELECT VRTOTVENDA FROM VENDA WHERE CDFILIAL = '0001' AND CDCAIXA = '001' "
        "AND NRSEQVENDA = :N",
        {{"N", sale}});
    // A missing row gives a default Variant.
    return r.rows.empty() ? Variant() : r.rows[0][0];
  }
  // Also writes VRTOTVENDA, which stored_total then reads.
  double total(const std::string& sale) { return CalcVrTotVenda(*module_, "0001", "001", sale); }

  TrdmFuncoesGeral* module_ = nullptr;
};

TEST_P(SaleLookupsTest, EachItemIsTruncatedToTheCentBeforeSurchargeAndDiscount) {
  a_sale("0000000001", "O");
  an_item("0000000001", "001", 3, 0.3333);                // 0.9999 -> 0.99, not 1.00
  an_item("0000000001", "002", 1, 0.29);                  // 0.29 stays 0.29
  an_item("0000000001", "003", 2, 1.005, 0.5, 0.1, 0.2);  // 2 x 1.505 = 3.01, +0.1 -0.2
  an_item("0000000001", "004", 1, 10, Variant::null(), Variant::null(), Variant::null());
  // Each item's quantity × (price + complement) is cut to the cent before its surcharge is added
  // and its discount taken. That gives 0.99 + 0.29 + 2.91 + 10 = 14.19, with the fourth item's
  // nulls counting as zero.
  EXPECT_DOUBLE_EQ(total("0000000001"), 0.99 + 0.29 + 2.91 + 10);
  EXPECT_DOUBLE_EQ(stored_total("0000000001").as_float(), 14.19);
}

TEST_P(SaleLookupsTest, ACancelledSaleCountsItsCancelledItems) {
  a_sale("0000000002", "C");
  a_cancelled_item("0000000002", "001", 3, 0.3333);
  a_cancelled_item("0000000002", "002", 2, 5, 1.0);
  // A cancelled sale sums its ITVENDACAN rows the same way: 0.99 + (2 × 5 − 1.00) = 9.99.
  EXPECT_DOUBLE_EQ(total("0000000002"), 0.99 + 9);
  EXPECT_DOUBLE_EQ(stored_total("0000000002").as_float(), 9.99);

  // An open sale does not add cancelled items.
  a_sale("0000000003", "O");
  an_item("0000000003", "001", 1, 2.5);
  a_cancelled_item("0000000003", "001", 1, 7);
  EXPECT_DOUBLE_EQ(total("0000000003"), 2.5);
}

TEST_P(SaleLookupsTest, ASaleWithoutItemsOrWithoutARowTotalsZero) {
  a_sale("0000000004", "O");
  EXPECT_EQ(total("0000000004"), 0);
  EXPECT_EQ(stored_total("0000000004").as_float(), 0);
  // The stored total is the number 0, not a missing value.
  EXPECT_TRUE(stored_total("0000000004").is_numeric());
  EXPECT_EQ(total("9999999999"), 0);  // the update finds no row; nothing fails
}

TEST_P(SaleLookupsTest, VerificaVendaFindsOnlyOpenSalesOfTheOrder) {
  an_order("123");
  EXPECT_FALSE(VerificaVenda(*module_, "0001", "01", "123"));
  a_sale("0000000005", "C", "123");
  EXPECT_FALSE(VerificaVenda(*module_, "0001", "01", "123"));  // only a cancelled sale
  a_sale("0000000006", "O", "123");
  EXPECT_TRUE(VerificaVenda(*module_, "0001", "01", "123"));
  // The store is part of the match, as are the branch and the order.
  EXPECT_FALSE(VerificaVenda(*module_, "0001", "02", "123"));  // another store
  EXPECT_FALSE(VerificaVenda(*module_, "0001", "01", "124"));
}

TEST_P(SaleLookupsTest, TheRegistersModeOrEmptyTextForAnUnknownRegister) {
  db().execute(
      "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDHABCAIXAVENDA) VALUES ('0001', '001', 'TAA')", {});
  EXPECT_EQ(getIDHABCAIXAVENDA(*module_, "0001", "001"), "TAA");
  EXPECT_EQ(getIDHABCAIXAVENDA(*module_, "0001", "002"), "");
  EXPECT_EQ(getIDHABCAIXAVENDA(*module_, "0002", "001"), "");
}

TEST_P(SaleLookupsTest, TheDoorsAnswerThroughTheDispatcher) {
  an_order("77");
  a_sale("0000000007", "O", "77");
  an_item("0000000007", "001", 2, 1.25);
  const auto found = api::call("VerificaVenda", {"0001", "01", "77"});
  EXPECT_EQ(found["result"], true);
  const auto sum = api::call("CalcVrTotVenda", {"0001", "001", "0000000007"});
  EXPECT_EQ(sum["result"], 2.5);
  db().execute(
      "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDHABCAIXAVENDA) VALUES ('0001', '001', 'APC')", {});
  EXPECT_EQ(api::call("getIDHABCAIXAVENDA", {"0001", "001"})["result"], "APC");
  // The operation answers both under its bare name and under the module-qualified one.
  EXPECT_EQ(api::call("Srv_Zel90000.getIDHABCAIXAVENDA", {"0001", "001"})["result"], "APC");
  // A database named in the call options is the one used.
  EXPECT_EQ(api::call("CalcVrTotVenda", {"0001", "001", "0000000007"},
                      api::CallOptions{database().url()})["result"],
            2.5);
  // A database that cannot be opened surfaces as a RequestError, not as a false answer.
  EXPECT_THROW(api::call("VerificaVenda", {"0001", "01", "77"},
                         api::CallOptions{"sqlite:/nonexistent-zel/zel.db"}),
               api::RequestError);
}

ZEL_ENGINE_TEST_SUITE(SaleLookupsTest);

}  // namespace
}  // namespace zel
