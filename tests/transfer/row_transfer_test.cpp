/*
 * Checks TransfereDados and its dispatcher doors, which move staged rows (column names with "1"
 * appended) into a principal table and return the number of rows moved. A plain table is emptied
 * and refilled from its staging. MESA, only under that exact name, keeps tables marked "O" or
 * unmarked, replaces those marked "D", brings new ones in marked "D" and drops the staged twins.
 * After a transfer the staging is empty and boAtualiza reflects whether rows came in. Further
 * tests cover rollback on failure, deferring to the caller's transaction, refusing bad names or
 * store-owned tables before any change, and the command-line transfer.
 */
#include "transfer/row_transfer.h"

#include <gtest/gtest.h>

#include "api/dispatcher.h"
#include "core/error.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/zel_process.h"
#include "transfer_fixture.h"

namespace zel {
namespace {

using test_support::TransferTest;

class RowTransferTest : public TransferTest {
 protected:
  // boAtualiza is exported and persists between tests, so it is reset before each one.
  void SetUp() override {
    TransferTest::SetUp();
    boAtualiza = false;
  }

  // Prices staged for ITEMPRECO: a money column and a date in the key.
  void create_price_staging() {
    // The staged names carry a "1". The date and money columns check that those values survive the
    // move unchanged.
    create_table("ITEMPRECOTEMP", {{"CDFILIAL1", Kind::Code},
                                   {"CDTABEPREC1", Kind::Code},
                                   {"DTINIVGPREC1", Kind::Date},
                                   {"CDPRODUTO1", Kind::Code},
                                   {"CDPRPAITABPR1", Kind::Code},
                                   {"VRPRECITEM1", Kind::Money}});
  }
  void add_price(const std::string& table, const std::string& product, double price) {
    // Every row shares one fixed start date, which is what prices() selects on.
    connection().execute(
        "INSERT INTO " + table + " VALUES ('0001', '01', '2025-03-01 00:00:00', :P, '0', :V)",
        {{"P", product}, {"V", price}});
  }
  std::string prices() {
    const db::RowSet rows = connection().query(
        "SELECT CDPRODUTO, VRPRECITEM FROM ITEMPRECO"
        " WHERE DTINIVGPREC = '2025-03-01 00:00:00' ORDER BY CDPRODUTO",
        {});
    std::string out;
    for (const auto& row : rows.rows) {
      // Scaling to hundredths and rounding half up hides floating-point error: 12.34 becomes 1234
      // and 0.10 becomes 10.
      out += (out.empty() ? "" : "|") + row[0].as_string() + "=" +
             std::to_string(static_cast<long>(row[1].as_float() * 100 + 0.5));
    }
    return out;
  }
};

// OLD disappears, so a plain table is replaced wholesale rather than merged with the staging.
TEST_P(RowTransferTest, APlainTableTakesExactlyTheStagedRowsAndTheStagingEmpties) {
  TrdmFuncoesGeral& module = point_module();
  create_price_staging();
  add_price("ITEMPRECO", "OLD", 1.00);
  add_price("ITEMPRECOTEMP", "10", 12.34);
  add_price("ITEMPRECOTEMP", "11", 0.10);

  EXPECT_EQ(TransfereDados(module, "ITEMPRECOTEMP", "ITEMPRECO", "x", "y"), 2);
  EXPECT_EQ(prices(), "10=1234|11=10");  // date key and money read back as staged
  EXPECT_EQ(count("ITEMPRECOTEMP"), 0);
  EXPECT_TRUE(boAtualiza);
  EXPECT_FALSE(module.InTransaction());
}

// For a plain table an empty staging still empties the principal, yet the call returns 0 and
// leaves boAtualiza false. For MESA an empty staging changes nothing.
TEST_P(RowTransferTest, AnEmptyStagingEmptiesAPlainTableButChangesNoMesa) {
  TrdmFuncoesGeral& module = point_module();
  create_price_staging();
  add_price("ITEMPRECO", "OLD", 1.00);
  EXPECT_EQ(TransfereDados(module, "ITEMPRECOTEMP", "ITEMPRECO", "", ""), 0);
  EXPECT_EQ(count("ITEMPRECO"), 0);
  EXPECT_FALSE(boAtualiza);

  create_mesa_staging();
  add_mesa("MESA", "001", "Kept", "O");
  add_mesa("MESA", "002", "Transferred", "D");
  EXPECT_EQ(TransfereDados(module, "MESATEMP", "MESA", "", ""), 0);
  EXPECT_EQ(mesa_rows(), "001 Kept O|002 Transferred D");
  EXPECT_FALSE(boAtualiza);
}

// Only 003 counts as moved. 001 ("O") and 005 (unmarked) are kept and their twins dropped, 002
// ("D") goes with no replacement, and 003 arrives as "D" although it was staged as "O".
TEST_P(RowTransferTest, MesaKeepsTheStoresTablesAndDropsTheirStagedTwins) {
  TrdmFuncoesGeral& module = point_module();
  create_mesa_staging();
  add_mesa("MESA", "001", "Kept", "O");
  add_mesa("MESA", "002", "Transferred", "D");
  add_mesa("MESA", "005", "Unmarked", nullptr);
  stage_mesa("001", "Staged twin");
  stage_mesa("003", "New");
  stage_mesa("005", "Twin of unmarked");

  EXPECT_EQ(TransfereDados(module, "MESATEMP", "MESA", "", ""), 1);
  // The kept table is untouched, the transferred one gave way, the new one came in free ("D")
  // whatever the staging held, and the staged twins went with the rest of the staging.
  EXPECT_EQ(mesa_rows(), "001 Kept O|003 New D|005 Unmarked ");
  EXPECT_EQ(count("MESATEMP"), 0);
  EXPECT_TRUE(boAtualiza);
}

TEST_P(RowTransferTest, MesaInLowerCaseTakesThePlainPath) {
  TrdmFuncoesGeral& module = point_module();
  create_mesa_staging();
  add_mesa("MESA", "001", "Kept", "O");
  stage_mesa("001", "Staged twin");
  stage_mesa("003", "New");

  // "mesa" does not select the MESA strategy: both staged rows replace the table, and both still
  // end up marked "D".
  EXPECT_EQ(TransfereDados(module, "MESATEMP", "mesa", "", ""), 2);
  EXPECT_EQ(mesa_rows(), "001 Staged twin D|003 New D");
}

TEST_P(RowTransferTest, AFailureHalfWayLeavesBothTablesAsTheyWere) {
  TrdmFuncoesGeral& module = point_module();
  create_price_staging();
  add_price("ITEMPRECO", "OLD", 1.00);
  add_price("ITEMPRECOTEMP", "10", 2.00);
  // The duplicate key makes the second insert fail in the middle of the transfer.
  add_price("ITEMPRECOTEMP", "10", 3.00);  // the same key twice: the second insert fails

  // The DatabaseError propagates, OLD and both staged rows are restored, and no transaction
  // remains open.
  EXPECT_THROW(TransfereDados(module, "ITEMPRECOTEMP", "ITEMPRECO", "", ""), DatabaseError);
  EXPECT_EQ(prices(), "OLD=100");
  EXPECT_EQ(count("ITEMPRECOTEMP"), 2);
  EXPECT_FALSE(module.InTransaction());
}

// Inside an open transaction TransfereDados neither commits nor rolls back, so the caller's
// rollback also undoes the deletion of OLD and the emptying of the staging.
TEST_P(RowTransferTest, InsideTheCallersTransactionTheCallerDecides) {
  TrdmFuncoesGeral& module = point_module();
  create_price_staging();
  add_price("ITEMPRECO", "OLD", 1.00);
  add_price("ITEMPRECOTEMP", "10", 2.00);

  module.StartTrans();
  EXPECT_EQ(TransfereDados(module, "ITEMPRECOTEMP", "ITEMPRECO", "", ""), 1);
  EXPECT_TRUE(module.InTransaction());
  module.RollbackTrans();
  EXPECT_EQ(prices(), "OLD=100");
  EXPECT_EQ(count("ITEMPRECOTEMP"), 1);
}

TEST_P(RowTransferTest, NamesAndStagingsThatDoNotFitAreRefusedBeforeAnythingChanges) {
  TrdmFuncoesGeral& module = point_module();
  create_mesa_staging();
  create_table("MESAERRADA", {{"CDFILIAL1", Kind::Code}, {"NRMESAX1", Kind::Code}});
  create_table("MESASEMCHAVE", {{"CDFILIAL1", Kind::Code}, {"NMMESA1", Kind::Code}});
  add_mesa("MESA", "002", "Transferred", "D");
  stage_mesa("003", "New");
  connection().execute("INSERT INTO MESAERRADA VALUES ('0001', '009')", {});
  connection().execute("INSERT INTO MESASEMCHAVE VALUES ('0001', 'x')", {});

  struct Case {
    const char* temporary;
    const char* principal;
    const char* mentions;
  };
  // Names must be bare identifiers of existing tables, and the two names must differ. Every staged
  // column must map onto a principal column, and the key column CDLOJA1 must be present. Each
  // message names the problem.
  const Case cases[] = {
      {"MESATEMP", "MESA; DELETE FROM VENDA", "not a table name"},
      {"MESATEMP WHERE 1=0", "MESA", "not a table name"},
      {"MESATEMP", "\"MESA\"", "not a table name"},
      {"", "MESA", "not a table name"},
      {"MESATEMP", "NOSUCHTABLE", "not a table of the database"},
      {"MESATEMP", "MESATEMP", "are both"},
      {"MESAERRADA", "MESA", "NRMESAX"},
      {"MESASEMCHAVE", "MESA", "CDLOJA1"},
  };
  for (const Case& c : cases) {
    try {
      TransfereDados(module, c.temporary, c.principal, "", "");
      ADD_FAILURE() << c.temporary << " -> " << c.principal << " was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    // Every refusal happens before anything is written, so MESA and MESATEMP keep their rows.
    EXPECT_EQ(mesa_rows(), "002 Transferred D") << c.temporary << " -> " << c.principal;
    EXPECT_EQ(count("MESATEMP"), 1);
  }
  // The DELETE appended to a name never ran.
  EXPECT_EQ(count("VENDA"), 0);
  EXPECT_FALSE(boAtualiza);
}

// A loader may stage tables without their status. Every table a transfer brings in is marked as
// transferred all the same, so the next transfer replaces it instead of keeping it as the store's.
TEST_P(RowTransferTest, TablesStagedWithoutStatusAreMarkedTransferredAndReplacedNextTime) {
  TrdmFuncoesGeral& module = point_module();
  create_table("MESASEMSTATUS", {{"CDFILIAL1", Kind::Code},
                                 {"CDLOJA1", Kind::Code},
                                 {"NRMESA1", Kind::Code},
                                 {"NMMESA1", Kind::Code}});
  add_mesa("MESA", "001", "Kept", "O");
  const auto stage = [&](const std::string& name) {
    connection().execute("INSERT INTO MESASEMSTATUS VALUES ('0001', '001', '003', :NM)",
                         {{"NM", name}});
  };
  stage("First");
  // Without a staged status the new table still comes in as "D", so the second transfer replaces
  // it while 001 ("O") stays.
  EXPECT_EQ(TransfereDados(module, "MESASEMSTATUS", "MESA", "", ""), 1);
  EXPECT_EQ(mesa_rows(), "001 Kept O|003 First D");
  stage("Second");
  EXPECT_EQ(TransfereDados(module, "MESASEMSTATUS", "MESA", "", ""), 1);
  EXPECT_EQ(mesa_rows(), "001 Kept O|003 Second D");
}

// A transfer replaces reference data only. The records of what the store sold and took are never
// a principal table, whatever the staging holds (an empty staging would empty them).
TEST_P(RowTransferTest, TheStoresOwnRecordsAreNeverReplaced) {
  TrdmFuncoesGeral& module = point_module();
  create_table("STAGED", {{"CDFILIAL1", Kind::Code}});
  connection().execute("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA) VALUES ('0001', '001', "
                       "'0000000001')",
                       {});
  // The store's own record tables are refused whatever their case. An empty staging would
  // otherwise have emptied them.
  const char* const principals[] = {"VENDA",       "venda",       "ITEMVENDA",    "ITVENDAIMPOS",
                                    "MOVCAIXA",    "EXTRATOCONS", "COMANDAVEN",   "ITCOMANDAVEN",
                                    "ZELPROXCODIGO"};
  for (const char* principal : principals) {
    SCOPED_TRACE(principal);
    // The refusal holds through both doors, and the VENDA row below survives them all.
    for (const char* door : {"TransfereDados", "InsereTabela"}) {
      try {
        api::call(door, api::Json::array({"STAGED", principal, "", ""}));
        ADD_FAILURE() << door << " was accepted";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("reference data"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_EQ(count("VENDA"), 1);
  EXPECT_FALSE(boAtualiza);
  EXPECT_FALSE(module.InTransaction());
}

TEST_P(RowTransferTest, TheStrategiesAreDoorsOfTheirOwn) {
  point_module();
  create_mesa_staging();
  add_mesa("MESA", "001", "Kept", "O");
  stage_mesa("001", "Staged twin");
  stage_mesa("004", "New");

  // InsereTabelaMesa applies the MESA strategy: 001 is kept, 004 is added, and one row counts as
  // moved.
  const api::Json answer =
      api::call("InsereTabelaMesa", api::Json::parse(R"(["MESATEMP", "MESA", "", ""])"));
  EXPECT_EQ(answer["result"], 1);
  EXPECT_EQ(mesa_rows(), "001 Kept O|004 New D");

  // The table-of-tables strategy only moves tables.
  create_price_staging();
  // The MESA strategy refuses a principal that is not a table of tables.
  EXPECT_THROW(
      api::call("InsereTabelaMesa", api::Json::parse(R"(["ITEMPRECOTEMP", "ITEMPRECO", "", ""])")),
      Error);

  stage_mesa("001", "Replaced");
  // InsereTabela takes the plain path even for MESA, so the kept 001 is replaced and 004 is
  // removed.
  EXPECT_EQ(
      api::call("InsereTabela", api::Json::parse(R"(["MESATEMP", "MESA", "", ""])"))["result"], 1);
  EXPECT_EQ(mesa_rows(), "001 Replaced D");
}

TEST_P(RowTransferTest, TheTransferCommandSaysHowManyRowsMoved) {
  create_mesa_staging();
  stage_mesa("001", "One");
  stage_mesa("002", "Two");
  // The URL is wrapped in single quotes so that the shell passes it as one argument.
  const std::string db = "'" + database().url() + "'";

  // A successful run exits with 0 and reports rows_moved in its JSON answer.
  const auto moved = test_support::run_zel("transfer --db " + db + " MESATEMP MESA");
  ASSERT_EQ(moved.status, 0) << moved.out;
  EXPECT_EQ(moved.answer["rows_moved"], 2);
  EXPECT_EQ(mesa_rows(), "001 One D|002 Two D");

  // A name with ";" makes the command exit with 1, and the error quotes the rejected name.
  const auto refused = test_support::run_zel("transfer --db " + db + " 'MESATEMP;' MESA");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.answer["error"].get<std::string>().find("MESATEMP;"), std::string::npos);
}

ZEL_ENGINE_TEST_SUITE(RowTransferTest);

}  // namespace
}  // namespace zel
