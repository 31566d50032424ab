// A register's drawer against the branch's withdrawal limits, and a store's average ticket.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "consumer/cash_control.h"
#include "core/error.h"
#include "core/formats.h"
#include "core/messages.h"
#include "db/value_text.h"
#include "module/funcoes_geral.h"
#include "support/engines.h"

namespace zel {
namespace {

// This is the drawer's opening time. movement() stamps it on every row unless told otherwise, and
// a row with any other opening is not part of the drawer under test.
const DateTime kOpening = DateTime::encode(2026, 5, 1, 8, 30);
// Sales are recorded on this midnight. CalcTicketMedio matches by day only, so 15:45 on the same
// date finds the same sales.
const DateTime kDay = DateTime::encode(2026, 5, 1);

// The text is compared whole, including the \r\n and the trailing space.
const std::string kMaximum =
    "Atenção! O valor MÁXIMO na gaveta foi atingido!\r\nRealize a Sangria para desbloquear o "
    "caixa. A venda não sera concluída! ";
// This text also appears when the drawer sits exactly at the maximum, since that is not above it.
const std::string kMinimum =
    "Atenção! O valor MÍNIMO na gaveta foi atingido!\r\nRealize a Sangria para evitar o bloqueio "
    "do caixa.";

// Branch F1 with registers 001 and 002; receipt kind 01 is cash, 02 a card.
constexpr const char* kReferenceRows = R"(
INSERT INTO FILIAL (CDFILIAL) VALUES ('F1');
INSERT INTO PARAVEND (CDFILIAL) VALUES ('F1');
INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES ('F1', '001');
INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES ('F1', '002');
INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE) VALUES ('01', 'DINHEIRO', '4');
INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE) VALUES ('02', 'CARTAO', '2');
)";

// Each test starts on a fresh engine database holding kReferenceRows, with module_ pointing at the
// module point_module() returns.
class CashControlTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    module_ = &point_module();
    // The reference rows must exist before limits() runs. That update has no WHERE, so without the
    // PARAVEND row for F1 it would change nothing.
    connection().execute_script(kReferenceRows);
  }

  // This updates every PARAVEND row, and the only one is F1's.
  void limits(double minimum, double maximum) {
    connection().execute("UPDATE PARAVEND SET VRMINSANGRIA = :MIN, VRMAXSANGRIA = :MAX",
                         {{"MIN", minimum}, {"MAX", maximum}});
  }
  void movement(const std::string& kind, double amount, const std::string& receipt = "01",
                const std::string& cash_register = "001", DateTime opening = kOpening) {
    // The counter is static, so it is shared by every call in the process. NRSEQUMOVI stays unique
    // even after a case deletes MOVCAIXA: the third movement ever written gets "3" whatever the
    // case.
    static int number = 0;
    connection().execute(
        "INSERT INTO MOVCAIXA (CDFILIAL, CDCAIXA, DTABERCAIX, NRSEQUMOVI, IDTIPOMOVIVE, "
        "VRMOVIVEND, CDTIPORECE) VALUES ('F1', :CX, :DT, :NR, :TP, :VR, :TR)",
        {{"CX", cash_register},
         {"DT", opening},
         {"NR", std::to_string(++number)},
         {"TP", kind},
         {"VR", amount},
         {"TR", receipt}});
  }
  // A recorded sale of store 01 with one item; `state` and `day` pick it in or out.
  void sale(const std::string& number, double quantity, double price, double complement = 0,
            double discount = 0, double surcharge = 0, const std::string& state = "O",
            DateTime day = kDay, const std::string& store = "01") {
    // The sale is always on register 001 of branch F1. Only state, day and store vary.
    connection().execute(
        "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDLOJA, IDSITUVENDA, DTENTRVENDA) "
        "VALUES ('F1', '001', :NR, :LJ, :ST, :DT)",
        {{"NR", number}, {"LJ", store}, {"ST", state}, {"DT", day}});
    // Each sale gets a single item, with sequence '001'.
    connection().execute(
        "INSERT INTO ITEMVENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, QTPRODVEND, "
        "VRUNITVEND, VRUNITVENDCL, VRDESITVEND, VRACRITVEND) "
        "VALUES ('F1', '001', :NR, '001', :QT, :PR, :CL, :DS, :AC)",
        {{"NR", number},
         {"QT", quantity},
         {"PR", price},
         {"CL", complement},
         {"DS", discount},
         {"AC", surcharge}});
  }

  // Set in SetUp and not owned by the fixture.
  TrdmFuncoesGeral* module_ = nullptr;
};

TEST_P(CashControlTest, TheDrawerAgainstTheLimitsBlocksAboveTheMaximumAndWarnsAboveTheMinimum) {
  struct Movement {
    const char* kind;
    double amount;
  };
  struct Case {
    const char* name;
    double minimum;
    double maximum;
    std::vector<Movement> movements;
    bool blocked;
    std::string message;
  };
  const Case cases[] = {
      {"no movements", 100, 500, {}, false, ""},
      {"below the minimum", 100, 500, {{"E", 100.00}}, false, ""},
      {"above the minimum only", 100, 500, {{"E", 100.01}}, false, kMinimum},
      // 1.10 + 2.20 is 3.3000000000000003 in binary: the drawer holds exactly the maximum.
      {"exactly the maximum", 1, 3.30, {{"E", 1.10}, {"E", 2.20}}, false, kMinimum},
      {"above the maximum", 100, 500, {{"E", 500.01}}, true, kMaximum},
      // Entries and change add, withdrawals and refunds take away: 400 + 150 - 30 - 20.
      {"withdrawals taken away", 100, 500, {{"E", 400}, {"U", 150}, {"S", 30}, {"G", 20}},
       false, kMinimum},
      {"minimum below 1 switches both off", 0.99, 500, {{"E", 900}}, false, ""},
      {"maximum below 1 switches both off", 100, 0.5, {{"E", 900}}, false, ""},
  };
  for (const Case& c : cases) {
    // The table is emptied for each case, so the drawer holds only that case's movements plus the
    // three outside rows below.
    connection().execute_script("DELETE FROM MOVCAIXA");
    limits(c.minimum, c.maximum);
    for (const Movement& m : c.movements) movement(m.kind, m.amount);
    // What other registers, openings and payment kinds hold is not in this drawer.
    movement("E", 10000, "02");
    movement("E", 10000, "01", "002");
    movement("E", 10000, "01", "001", DateTime::encode(2026, 4, 30, 8, 0));

    // A variable the host reuses: a register blocked before sells again once it may.
    Variant blocked(!c.blocked);
    // While it lives, the sink collects every message the call under test sends. The expectations
    // below read it.
    CollectingMessageSink messages;
    Vd_VrMinMaxSangria(*module_, "F1", "001", blocked, kOpening);
    // The call must leave a Boolean in the Variant whatever it held before.
    EXPECT_EQ(blocked.type(), Variant::Type::Boolean) << c.name;
    EXPECT_EQ(blocked.as_boolean(), c.blocked) << c.name;
    // An empty expected text means no message at all, not an empty one.
    if (c.message.empty()) {
      EXPECT_TRUE(messages.messages().empty()) << c.name;
    } else {
      ASSERT_EQ(messages.messages().size(), 1u) << c.name;
      EXPECT_EQ(messages.messages()[0].text, c.message) << c.name;
      // Both the minimum and the maximum warnings are sent as kind 2.
      EXPECT_EQ(messages.messages()[0].kind, 2) << c.name;
    }
  }
}

TEST_P(CashControlTest, ARegisterTheBranchDoesNotHaveIsAnError) {
  limits(100, 500);
  // "1" and "0001" differ from "001" only by padding. They are still refused, so the code is not
  // padded or trimmed before the lookup.
  for (const char* cash_register : {"1", "0001", ""}) {
    Variant blocked(false);
    try {
      Vd_VrMinMaxSangria(*module_, "F1", cash_register, blocked, kOpening);
      ADD_FAILURE() << "register '" << cash_register << "' accepted";
    } catch (const Error& e) {
      // The error must quote the refused code, which includes the empty one as ''.
      EXPECT_NE(std::string(e.what()).find("'" + std::string(cash_register) + "'"),
                std::string::npos)
          << e.what();
    }
  }
}

// The result text is the average, a dash, then the count. The average keeps the comma mark and
// drops trailing zeros, so 7.50 is written "7,5". With no sales both sides are empty, which gives
// "-".
TEST_P(CashControlTest, TheAverageTicketOfTheDayCutToTheCentWithTheCount) {
  // 2 x (4.50 + 0.25) - 0.50 + 1.00 = 10.00 and 5.01: 15.01 / 2 = 7.505, cut to 7.50.
  sale("0000000001", 2, 4.50, 0.25, 0.50, 1.00);
  sale("0000000002", 1, 5.01);
  // Not in the average: a cancelled sale, another day, another store.
  sale("0000000003", 1, 100, 0, 0, 0, "C");
  sale("0000000004", 1, 100, 0, 0, 0, "O", DateTime::encode(2026, 5, 2));
  sale("0000000005", 1, 100, 0, 0, 0, "O", kDay, "02");
  // Store 03's only sale: 3 x 0.3333 = 0.9999, cut to 0.99 (rounding would give 1.00).
  sale("0000000006", 3, 0.3333, 0, 0, 0, "O", kDay, "03");

  struct Case {
    const char* store;
    DateTime day;
    const char* expected;
  };
  const Case cases[] = {
      {"01", kDay, "7,5-2"},
      {"01", DateTime::encode(2026, 5, 1, 15, 45), "7,5-2"},  // the time of the day is ignored
      {"03", kDay, "0,99-1"},
      {"01", DateTime::encode(2026, 5, 3), "-"},  // a day without sales
      {"09", kDay, "-"},
  };
  for (const Case& c : cases) {
    // The starting text must be replaced even when there are no sales.
    Variant result("antes");
    CalcTicketMedio(*module_, "F1", c.store, result, c.day);
    EXPECT_EQ(result.as_string(), c.expected) << c.store << " " << db::date_time_text(c.day);
  }
}

ZEL_ENGINE_TEST_SUITE(CashControlTest);

}  // namespace
}  // namespace zel
