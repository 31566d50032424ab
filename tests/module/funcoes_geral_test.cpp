/*
 * Tests TrdmFuncoesGeral as one process-wide module: transaction calls that nest and join,
 * connection drops and lazy reconnects, query close across a reconnect, the lifetime of the shared
 * instance, and the dispatcher entry points that reach it. It also tests three host-library
 * helpers: the system code picked from an executable name, connection strings taken from the
 * environment or the home folder, and error messages prefixed with the caller's text. Last, it
 * tests AtualizaTabela copying a source row into a data set. The engine-bound suites run once per
 * engine, and what the module commits is always checked through a second connection.
 */
#include "module/funcoes_geral.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "api/dispatcher.h"
#include "core/error.h"
#include "dataset/client_data_set.h"
#include "module/atualiza_tabela.h"
#include "module/exported_variables.h"
#include "module/host_library.h"
#include "support/engines.h"

namespace zel {
namespace {

using test_support::EngineTest;

// Every row count is made on a separate connection, so it shows only what the module has
// committed. Every insert goes through the module's own connection, so it joins any transaction
// the module holds open.
class FuncoesGeralTest : public EngineTest {
 protected:
  // A fresh connection from the shared database. Rows inside an open module transaction are not
  // counted here, so the test can expect 0 until commit.
  int64_t count_of_caixa() {
    auto other = database().connect();
    return other->query("SELECT COUNT(*) AS N FROM CAIXA", {}).rows[0][0].as_integer();
  }
  // The code is bound to :C, and the filial and status are fixed. The insert joins whatever
  // transaction is open on adcFuncoesGerais().
  void insert_caixa(TrdmFuncoesGeral& module, const std::string& code) {
    module.adcFuncoesGerais().execute(
        "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDHABCAIXAVENDA) VALUES ('0001', :C, 'APC')",
        {{"C", code}});
  }
};

// Trace: the first StartTrans opens a transaction and the second joins it. A single CommitTrans
// then takes the count from 0 to 2. A further Commit and Rollback with nothing open change
// nothing. A new transaction that is rolled back leaves the count at 2.
TEST_P(FuncoesGeralTest, StartTransTwiceJoinsOneTransactionCommittedOnce) {
  TrdmFuncoesGeral& module = point_module();
  module.StartTrans();
  insert_caixa(module, "001");
  module.StartTrans();  // joins
  insert_caixa(module, "002");
  EXPECT_TRUE(module.InTransaction());
  EXPECT_EQ(count_of_caixa(), 0);  // nothing visible outside yet
  module.CommitTrans();
  EXPECT_FALSE(module.InTransaction());
  EXPECT_EQ(count_of_caixa(), 2);
  module.CommitTrans();  // nothing open: does nothing
  module.RollbackTrans();
  EXPECT_EQ(count_of_caixa(), 2);

  module.StartTrans();
  insert_caixa(module, "003");
  module.RollbackTrans();
  EXPECT_EQ(count_of_caixa(), 2);
}

// Closing a transaction that never had a connection must not open one as a side effect.
TEST_P(FuncoesGeralTest, CommitAndRollbackWithoutAConnectionDoNotConnect) {
  TrdmFuncoesGeral& module = point_module();
  module.CommitTrans();
  module.RollbackTrans();
  EXPECT_FALSE(module.connected());
  EXPECT_FALSE(module.InTransaction());
}

// Once MtsDataModuleDeactivate has dropped the connection, CloseADOQuery leaves the open query and
// its rows alone. After MtsDataModuleActivate it does close the query, and a reopen reuses the
// parameters set earlier.
TEST_P(FuncoesGeralTest, CloseADOQueryOnAClosedConnectionTouchesNoDataSet) {
  TrdmFuncoesGeral& module = point_module();
  insert_caixa(module, "001");
  db::Query& q = module.statement("adqIDHABCAIXAVENDA");
  q.set_param("P_CDFILIAL", "0001");
  q.set_param("P_CDCAIXA", "001");
  module.OpenADOQuery(q);
  module.MtsDataModuleDeactivate();
  EXPECT_FALSE(module.connected());
  module.CloseADOQuery();
  EXPECT_TRUE(q.active());
  EXPECT_EQ(q.as_string("IDHABCAIXAVENDA"), "APC");

  module.MtsDataModuleActivate();
  EXPECT_TRUE(module.connected());
  module.CloseADOQuery();
  EXPECT_FALSE(q.active());
  // Parameter values outlive the close and the reconnect.
  module.OpenADOQuery(q);
  EXPECT_EQ(q.as_string("IDHABCAIXAVENDA"), "APC");
}

// rdmFuncoesGeral and instance() both name one object. statement() returns the same Query for a
// name, so parameters and current_sale persist between calls. destroy_instance resets the pointer
// to null, and the next instance() starts empty.
TEST_P(FuncoesGeralTest, TheInstanceIsCreatedOnceAndKeepsItsState) {
  TrdmFuncoesGeral& module = point_module();
  EXPECT_EQ(rdmFuncoesGeral, &module);
  module.current_sale.NRSEQVENDA = "0000000042";
  module.statement("adqVerificaVenda").set_param("P_CDLOJA", "01");
  TrdmFuncoesGeral& again = TrdmFuncoesGeral::instance();
  EXPECT_EQ(&again, &module);
  EXPECT_EQ(again.current_sale.NRSEQVENDA, "0000000042");
  EXPECT_EQ(again.statement("adqVerificaVenda").param("P_CDLOJA").as_string(), "01");
  EXPECT_EQ(&again.statement("adqVerificaVenda"), &module.statement("adqVerificaVenda"));

  TrdmFuncoesGeral::destroy_instance();
  EXPECT_EQ(rdmFuncoesGeral, nullptr);
  TrdmFuncoesGeral& fresh = TrdmFuncoesGeral::instance();
  EXPECT_EQ(fresh.current_sale.NRSEQVENDA, "");
}

// UsedDatabase opens the connection if needed and answers by engine: SQLite gives "SQLITE" and
// anything else "POSTGRESQL".
TEST_P(FuncoesGeralTest, UsedDatabaseNamesTheEngineAndConnectsOnFirstUse) {
  TrdmFuncoesGeral& module = point_module();
  EXPECT_FALSE(module.connected());
  EXPECT_EQ(module.UsedDatabase(), engine() == db::Engine::SQLite ? "SQLITE" : "POSTGRESQL");
  EXPECT_TRUE(module.connected());
  EXPECT_NE(module.UsedDatabase(), "ORACLE");
}

// A drop with an open transaction discards its uncommitted insert, so the count stays 0. The next
// statement reconnects outside any transaction and is visible at once, so the count becomes 1.
TEST_P(FuncoesGeralTest, AConnectionLostWithATransactionComesBackWithout) {
  TrdmFuncoesGeral& module = point_module();
  module.StartTrans();
  insert_caixa(module, "001");
  module.MtsDataModuleDeactivate();  // what the closing does after a failed recording
  EXPECT_FALSE(module.InTransaction());
  EXPECT_EQ(count_of_caixa(), 0);
  insert_caixa(module, "002");  // reconnects on first use, no transaction
  EXPECT_EQ(count_of_caixa(), 1);
}

// Each call passes an empty JSON argument array and acts on the same instance the test holds.
TEST_P(FuncoesGeralTest, TheTransactionDoorsWorkOnTheInstance) {
  TrdmFuncoesGeral& module = point_module();
  api::call("StartTrans", nlohmann::json::array());
  insert_caixa(module, "001");
  api::call("RollbackTrans", nlohmann::json::array());
  EXPECT_EQ(count_of_caixa(), 0);
  api::call("StartTrans", nlohmann::json::array());
  insert_caixa(module, "002");
  api::call("CommitTrans", nlohmann::json::array());
  EXPECT_EQ(count_of_caixa(), 1);
}

// Runs each TEST_P of the fixture once for every engine the support header provides.
ZEL_ENGINE_TEST_SUITE(FuncoesGeralTest);

// The match is case-insensitive and covers the whole name. Only PDQ.EXE and KWS.EXE give "212".
// Added suffixes, prefixes, a missing extension and the empty name all give "".
TEST(HostLibraryTest, OnlyThoseTwoExecutableNamesUseSystemCode212) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {{"PDQ.EXE", "212"},
                        {"pdq.exe", "212"},
                        {"Pdq.Exe", "212"},
                        {"KWS.EXE", "212"},
                        {"kws.EXE", "212"},
                        {"PDQ.EXE.OLD", ""},
                        {"PDQ.EXEC", ""},
                        {"PDQ", ""},
                        {"XPDQ.EXE", ""},
                        {"zel", ""},
                        {"", ""}};
  // The name is streamed with any failure so the failing case can be found.
  for (const Case& c : cases) EXPECT_EQ(system_code_for_executable(c.name), c.code) << c.name;
}

TEST(HostLibraryTest, ConnectionStringsComeFromTheEnvironmentOrTheHomeFolder) {
  const std::string saved_home = DsDirCad;
  const char* saved_db = std::getenv("ZEL_DATABASE");
  const char* saved_212 = std::getenv("ZEL_DATABASE_212");
  // Copies are kept because later setenv and unsetenv calls may invalidate the pointers getenv
  // returned.
  const std::string db = saved_db ? saved_db : "";
  const std::string db212 = saved_212 ? saved_212 : "";

  // With neither variable set, both codes fall back to an SQLite file at DsDirCad +
  // "dados/zel.db". ZEL_DATABASE then serves both codes, and ZEL_DATABASE_212 overrides only code
  // "212".
  unsetenv("ZEL_DATABASE");
  unsetenv("ZEL_DATABASE_212");
  DsDirCad = "/srv/zel/";
  EXPECT_EQ(_GetStringConexZel(""), "sqlite:/srv/zel/dados/zel.db");
  EXPECT_EQ(_GetStringConexZel("212"), "sqlite:/srv/zel/dados/zel.db");
  setenv("ZEL_DATABASE", "postgresql://h/main", 1);
  EXPECT_EQ(_GetStringConexZel(""), "postgresql://h/main");
  EXPECT_EQ(_GetStringConexZel("212"), "postgresql://h/main");
  setenv("ZEL_DATABASE_212", "postgresql://h/other", 1);
  EXPECT_EQ(_GetStringConexZel(""), "postgresql://h/main");
  EXPECT_EQ(_GetStringConexZel("212"), "postgresql://h/other");

  // The home folder and both variables are process-wide, so they are restored for the tests that
  // follow.
  DsDirCad = saved_home;
  if (saved_db)
    setenv("ZEL_DATABASE", db.c_str(), 1);
  else
    unsetenv("ZEL_DATABASE");
  if (saved_212)
    setenv("ZEL_DATABASE_212", db212.c_str(), 1);
  else
    unsetenv("ZEL_DATABASE_212");
}

// Without caller text the message is the error's own. With it, the message becomes "caller:
// message".
TEST(HostLibraryTest, ExceptionMessagesLeadWithTheCallersText) {
  const DatabaseError e("no such table: VENDA");
  EXPECT_EQ(ADOExceptionMessage(e, nullptr), "no such table: VENDA");
  EXPECT_EQ(ADOExceptionMessage(e, nullptr, "setStatusMesa"),
            "setStatusMesa: no such table: VENDA");
}

// AtualizaTabela: the source aliases every column with one extra trailing character.
class AtualizaTabelaTest : public EngineTest {
 protected:
  // The query is returned already open on the fixture's connection, holding one row.
  db::Query source() {
    db::Query q("adqOrigem", "SELECT 'M01' AS CDMESAX, 'Varanda' AS NMMESAX, 'O' AS IDSTMESAAUXX");
    q.open(connection());
    return q;
  }
  // One destination row whose NMMESA differs from the source, so a copy can be seen.
  std::shared_ptr<ClientDataSet> mesa() {
    return ClientDataSet::from_rows({"CDMESA", "NMMESA", "IDSTMESAAUX"},
                                    {{Variant("M01"), Variant("Salão"), Variant("O")}});
  }
};

// The appended row takes every source value, except that IDSTMESAAUX becomes "D" instead of the
// source's "O". The row in edit keeps its own "R" while NMMESA is still copied.
TEST_P(AtualizaTabelaTest, InsertedRowsStartFreeEditedRowsKeepTheirState) {
  const db::Query src = source();
  auto inserted = mesa();
  inserted->Append();
  AtualizaTabela(*inserted, src);
  EXPECT_EQ(inserted->FieldByName("CDMESA").AsString(), "M01");
  EXPECT_EQ(inserted->FieldByName("NMMESA").AsString(), "Varanda");
  EXPECT_EQ(inserted->FieldByName("IDSTMESAAUX").AsString(), "D");

  auto edited = mesa();
  edited->Edit();
  edited->FieldByName("IDSTMESAAUX").set(Variant("R"));
  AtualizaTabela(*edited, src);
  EXPECT_EQ(edited->FieldByName("NMMESA").AsString(), "Varanda");
  EXPECT_EQ(edited->FieldByName("IDSTMESAAUX").AsString(), "R");
}

// A source column with no matching field in the destination raises FieldNotFoundError rather than
// being skipped.
TEST_P(AtualizaTabelaTest, ADestinationWithoutTheFieldFails) {
  const db::Query src = source();
  auto other = ClientDataSet::from_rows({"CDMESA"}, {{Variant("M01")}});
  other->Edit();
  EXPECT_THROW(AtualizaTabela(*other, src), FieldNotFoundError);
}

ZEL_ENGINE_TEST_SUITE(AtualizaTabelaTest);

}  // namespace
}  // namespace zel
