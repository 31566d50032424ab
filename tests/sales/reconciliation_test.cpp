// The sale total matched to the cash its movements brought in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rounding.h"
#include "module/funcoes_geral.h"
#include "sales/order_fixture.h"
#include "sales/recording_fixture.h"

namespace zel::sales {
namespace {

using testing::fixture;
using testing::Order;
using testing::Table;

class ReconciliationTest : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    module_->adcFuncoesGerais().execute_script(fixture(engine() == db::Engine::PostgreSQL
                                                           ? "stored_sale_total_postgresql"
                                                           : "stored_sale_total_sqlite"));
  }

  struct Cash {
    const char* kind;  // IDTIPOMOVIVE: "S" takes money out
    double amount;
  };
  // The order records no payment of its own: the sale's cash is the movements written here.
  void add_cash(const std::string& sale, const std::vector<Cash>& movements) {
    for (const Cash& m : movements) {
      module_->adcFuncoesGerais().execute(fixture("cash_movement"),
                                          {{"NRSEQUMOVI", Ajusta(std::to_string(++movement_), 10)},
                                           {"IDTIPOMOVIVE", m.kind},
                                           {"VRMOVIVEND", m.amount},
                                           {"NRSEQVENDA", sale}});
    }
  }
  // The discount of each item of a sale and the sale's total.
  std::vector<double> discounts(const std::string& sale) {
    std::vector<double> found;
    const Table items = read("items");
    for (size_t i = 0; i < items.size(); ++i) {
      if (items.text(i, "NRSEQVENDA") == sale) found.push_back(items.number(i, "VRDESITVEND"));
    }
    return found;
  }
  double total(const std::string& sale) {
    const Table sales = read("sales");
    for (size_t i = 0; i < sales.size(); ++i) {
      if (sales.text(i, "NRSEQVENDA") == sale) return sales.number(i, "VRTOTVENDA");
    }
    ADD_FAILURE() << "no sale " << sale;
    return -1;
  }

  int movement_ = 0;
};

TEST_P(ReconciliationTest, AShortfallOfCashBecomesDiscountOnTheSmallestQualifyingItem) {
  struct Item {
    const char* product;
    double quantity;
    double price;
  };
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<Cash> cash;
    std::vector<double> discounts;  // per item after the reconciliation
    double total;
  };
  const Case cases[] = {
      {"one cent short", {{"P2", 1, 20.00}, {"P1", 1, 10.01}}, {{"D", 30.00}}, {0, 0.01}, 30.00},
      {"more cash than the sale",
       {{"P1", 1, 10.00}, {"P2", 1, 20.00}},
       {{"D", 30.05}},
       {0, 0},
       30.00},
      {"exact cash", {{"P1", 1, 10.00}, {"P2", 1, 20.00}}, {{"D", 30.00}}, {0, 0}, 30.00},
      // Three units left with 0.02 would keep less than a cent each: the next item takes it.
      {"per-unit cent", {{"P1", 1, 10.00}, {"P3", 3, 0.01}}, {{"D", 10.02}}, {0.01, 0}, 10.02},
      // Exactly a cent per unit left qualifies (0.03 - 0.01 taken at its decimal value).
      {"cent per unit left",
       {{"P1", 1, 10.00}, {"P3", 2, 0.015}},
       {{"D", 10.02}},
       {0, 0.01},
       10.02},
      // Withdrawals count against the cash.
      {"withdrawal",
       {{"P1", 1, 10.00}, {"P2", 1, 20.00}},
       {{"D", 31.00}, {"S", 1.50}},
       {0.50, 0},
       29.50},
      // No item can take it: the total is recomputed unchanged.
      {"nothing qualifies", {{"P3", 1, 0.01}}, {{"D", 0.00}}, {0}, 0.01},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sale = Ajusta(std::to_string(++number), 10);
    add_cash(sale, c.cash);
    Order order = Order::counter();
    for (const Item& item : c.items) order.item(item.product, item.quantity, item.price);
    ASSERT_EQ(record(order.unpaid()).as_string(), sale);
    EXPECT_EQ(discounts(sale), c.discounts);
    EXPECT_EQ(total(sale), c.total);
  }
}

TEST_P(ReconciliationTest, TheDifferenceIsLoggedWithTheItemThatTookIt) {
  add_cash("0000000001", {{"D", 30.00}});
  Order order = Order::counter();
  order.item("P1", 1, 20.00).item("P2", 1, 10.01);
  ASSERT_EQ(record(order.unpaid()).as_string(), "0000000001");
  const std::vector<std::string> lines = log_lines();
  const std::vector<std::string> expected = {
      "Início acerta diferenças entre venda e movcaixa",
      "Valor Venda:     30,01",
      "Valor MovCaixa:  30",
      "Valor Diferenca: 0,01",
      "Item menor valor: 002",
      "Execute do acmUpdItemMenorValor",
      "Calcula o valor total da venda",
      "VRTOTVENDA: 30",
      "Fim acerta diferenças entre venda e movcaixa",
      "Fim da setGeraVendas V2",
  };
  const auto start = std::find(lines.begin(), lines.end(), expected.front());
  ASSERT_GE(lines.end() - start, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected);
}

TEST_P(ReconciliationTest, ASaleWithoutCashMovementsIsLeftAsRecorded) {
  Order order = Order::counter();
  order.item("P1", 1, 10.01);
  ASSERT_EQ(record(order.unpaid()).as_string(), "0000000001");
  EXPECT_EQ(discounts("0000000001"), std::vector<double>{0});
  EXPECT_EQ(total("0000000001"), 10.01);
  EXPECT_TRUE(logged("Início acerta diferenças entre venda e movcaixa"));
  // The totals step computes the total once; the reconciliation found nothing to book.
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Calcula o valor total da venda"), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Valor Diferenca: ", 0) == 0; }),
            0);
}

ZEL_ENGINE_TEST_SUITE(ReconciliationTest);

}  // namespace
}  // namespace zel::sales
