// Who decides a transaction: an operation called by a host commits its own work; called inside a
// closing's transaction it joins it and leaves commit or rollback to the closing.
#include <gtest/gtest.h>

#include <functional>

#include "db/query.h"
#include "tables/table_service.h"
#include "tables_fixture.h"

namespace zel::tables_test {
namespace {

const std::string kSale = "0000000100";
const std::string kTab = "0000000001";

class TableTransactions : public TablesTest {
 protected:
  // Table 05 with two people, one tab with a surcharge and items at two seats, the sale recorded
  // for it; the paid item is the one at seat 1.
  void SetUp() override {
    TablesTest::SetUp();
    floor()
        .table("05")
        .visit({.sale = kSale, .table = "05", .people = 2})
        .tab({.sale = kSale, .tab = kTab, .label = "C1", .surcharge = 5.0})
        .item({.sale = kSale,
               .tab = kTab,
               .item = "001",
               .product = "P1",
               .seat = "1",
               .companions = 1})
        .item({.sale = kSale, .tab = kTab, .item = "002", .product = "P2", .seat = "2"})
        .recorded_sale("001", "0000000010", kSale, "2");
    paid({{.sale = kSale,
           .tab = kTab,
           .item = "001",
           .product = "P1",
           .seat = "1",
           .surcharge = 1.5}});
    cancelled({});
  }

  // What the floor looks like before any clearing, as a reader of committed rows sees it.
  void expect_untouched(RestaurantFloor& seen) {
    EXPECT_EQ(seen.items_on(kSale, kTab), (std::vector<std::string>{"001", "002"}));
    EXPECT_EQ(seen.count("ITCOMANDAEST"), 1);
    EXPECT_DOUBLE_EQ(seen.value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), 5.0);
    EXPECT_EQ(seen.value("VENDAREST", "NRPESMESAVEN", {}).as_integer(), 2);
    EXPECT_EQ(seen.table_status("05"), "O");
  }
};

struct Operation {
  const char* name;
  std::function<Variant(TrdmFuncoesGeral&)> call;
};

// The clearings a closing can run inside its own transaction, through the one entry it uses.
const Operation kClosingClearings[] = {
    {"paid seats",
     [](TrdmFuncoesGeral& m) {
       return setLimpaMesaGeral(m, 1, kSale, kTab, "05", "RES", kBranch, kStore, "", "001",
                                "0000000010", "", false);
     }},
    {"paid products",
     [](TrdmFuncoesGeral& m) {
       return setLimpaMesaGeral(m, 2, kSale, kTab, "05", "RES", kBranch, kStore, "", "001",
                                "0000000010", "", false);
     }},
    {"tab keeping items",
     [](TrdmFuncoesGeral& m) {
       return setLimpaMesaGeral(m, 0, kSale, kTab, "05", "CMD", kBranch, kStore, "", "001",
                                "0000000010", "002", false);
     }},
    {"whole tab",
     [](TrdmFuncoesGeral& m) {
       return setLimpaMesaGeral(m, 0, kSale, kTab, "05", "CMD", kBranch, kStore, "", "001",
                                "0000000010", "", false);
     }},
};

TEST_P(TableTransactions, ACallByTheHostCommitsItsOwnWork) {
  const Operation operations[] = {
      {"setLimpaPosicaoMesa",
       [](TrdmFuncoesGeral& m) {
         return setLimpaPosicaoMesa(m, kBranch, "001", kSale, "0000000010", false);
       }},
      {"setAcrescimoComanda",
       [](TrdmFuncoesGeral& m) { return setAcrescimoComanda(m, kBranch, kSale, ""); }},
      {"setLimpaProdNatMesa", [](TrdmFuncoesGeral& m) { return setLimpaProdNatMesa(m); }},
      {"setApagaItensComanda",
       [](TrdmFuncoesGeral& m) { return setApagaItensComanda(m, kBranch, kSale, kTab, "002"); }},
      {"setLimpaMesaComanda S",
       [](TrdmFuncoesGeral& m) {
         return setLimpaMesaComanda(m, kBranch, kTab, kStore, kSale, "05", "CMD", "S");
       }},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    if (&op != &operations[0]) restart();
    EXPECT_TRUE(op.call(module()).as_string().empty());
    EXPECT_FALSE(module().InTransaction());
    // Another connection sees the change: it was committed.
    const bool surcharge_only = std::string(op.name) == "setAcrescimoComanda";
    if (surcharge_only) {
      EXPECT_DOUBLE_EQ(committed().value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), 3.5);
    } else {
      EXPECT_EQ(committed().count("ITCOMANDAVEN", {{"NRPRODCOMVEN", "001"}}), 0);
    }
  }
}

TEST_P(TableTransactions, AClosingsClearingWaitsForTheClosingToDecide) {
  for (const Operation& op : kClosingClearings) {
    SCOPED_TRACE(op.name);
    if (&op != &kClosingClearings[0]) restart();
    module().StartTrans();
    op.call(module());
    EXPECT_TRUE(module().InTransaction());
    expect_untouched(committed());

    // The closing fails after the clearing: nothing of it was committed.
    module().RollbackTrans();
    expect_untouched(floor());
  }
}

TEST_P(TableTransactions, AClosingThatCommitsKeepsTheClearing) {
  module().StartTrans();
  setLimpaMesaGeral(module(), 1, kSale, kTab, "05", "RES", kBranch, kStore, "", "001", "0000000010",
                    "", false);
  module().CommitTrans();
  EXPECT_EQ(committed().items_on(kSale, kTab), std::vector<std::string>{"002"});
  EXPECT_EQ(committed().table_status("05"), "D");
  EXPECT_DOUBLE_EQ(committed().value("COMANDAVEN", "VRACRCOMANDA", {}).as_float(), 3.5);
}

TEST_P(TableTransactions, AFailureInsideTheClosingLeavesTheDecisionToTheClosing) {
  module().StartTrans();
  setVendaComanda(module(), kBranch, kTab, kSale);  // the closing's own work
  module().datasets.slots[0] =
      ClientDataSet::from_rows({"CDFILIAL", "NRVENDAREST"}, {{kBranch, kSale}});
  EXPECT_FALSE(setLimpaPosicaoMesa(module(), kBranch, "001", kSale, "0000000010", false)
                   .as_string()
                   .empty());
  EXPECT_TRUE(module().InTransaction());
  EXPECT_EQ(committed().value("COMANDAVEN", "IDSTCOMANDA", {}), Variant("A"));

  module().RollbackTrans();
  EXPECT_EQ(floor().value("COMANDAVEN", "IDSTCOMANDA", {}), Variant("A"));
  expect_untouched(floor());
}

TEST_P(TableTransactions, SurchargesOfAHostCallAreCommittedItemByItem) {
  floor().tab({.sale = kSale, .tab = "0000000002", .label = "C2", .surcharge = 2.0});
  paid({{.sale = kSale, .tab = kTab, .item = "001", .surcharge = 1.5},
        {.sale = kSale, .tab = "0000000002", .item = "001", .surcharge = 0.5}});
  // The second item's update fails: the first item's surcharge stays taken off.
  db::inject_failure_at_run(2);
  const Variant result = setAcrescimoComanda(module(), kBranch, kSale, "");
  db::inject_failure_at_run(0);
  EXPECT_NE(result.as_string().find("adqLimpaAcrescimo"), std::string::npos) << result.as_string();
  EXPECT_FALSE(module().InTransaction());
  EXPECT_DOUBLE_EQ(
      committed().value("COMANDAVEN", "VRACRCOMANDA", {{"NRCOMANDA", kTab}}).as_float(), 3.5);
  EXPECT_DOUBLE_EQ(
      committed().value("COMANDAVEN", "VRACRCOMANDA", {{"NRCOMANDA", "0000000002"}}).as_float(),
      2.0);
}

ZEL_ENGINE_TEST_SUITE(TableTransactions);

}  // namespace
}  // namespace zel::tables_test
