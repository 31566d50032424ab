// Commands sent without waiting for their row counts: what reaches the database, when a failure
// is raised, and what a failure leaves behind, the same on both engines.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/error.h"
#include "db/connection.h"
#include "support/engines.h"

namespace zel::db {
namespace {

using Failure = Connection::Failure;

class PipelinedCommands : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    connection().execute_script(
        "CREATE TABLE LINHA (CDLINHA VARCHAR(10) NOT NULL PRIMARY KEY, VRLINHA DOUBLE PRECISION)");
  }
  void send_insert(const std::string& code, double value,
                   Failure failure = Failure::FailsTransaction) {
    connection().execute_pipelined("INSERT INTO LINHA (CDLINHA, VRLINHA) VALUES (:C, :V)",
                                   {{"C", code}, {"V", value}}, failure);
  }
  void send_update(const std::string& code, double value) {
    connection().execute_pipelined("UPDATE LINHA SET VRLINHA = :V WHERE CDLINHA = :C",
                                   {{"C", code}, {"V", value}}, Failure::UndoesItself);
  }
  // The rows as another host sees them, "code=value;" in code order.
  std::string committed_rows() {
    std::string text;
    for (const auto& row :
         database().connect()->query("SELECT CDLINHA, VRLINHA FROM LINHA ORDER BY CDLINHA", {}).rows) {
      text += row[0].as_string() + "=" + row[1].as_string() + ";";
    }
    return text;
  }
  long count_in_transaction() {
    return connection().query("SELECT COUNT(*) FROM LINHA", {}).rows[0][0].as_integer();
  }
};

TEST_P(PipelinedCommands, ReachTheDatabaseBeforeTheNextReadAndCostOneRoundTripWithIt) {
  Connection& c = connection();
  // Statements are prepared on their first run, which waits for the server.
  c.begin();
  send_insert("W", 0);
  count_in_transaction();
  c.rollback();
  const long before = c.round_trips();
  c.begin();
  for (int i = 1; i <= 5; ++i) send_insert("L" + std::to_string(i), i);
  EXPECT_EQ(count_in_transaction(), 5);
  c.commit();
  // BEGIN and the five inserts travel with the read; COMMIT is the other trip. SQLite runs in
  // the process and has none.
  EXPECT_EQ(c.round_trips() - before, engine() == Engine::PostgreSQL ? 2 : 0);
  EXPECT_EQ(committed_rows(), "L1=1;L2=2;L3=3;L4=4;L5=5;");

  // Outside a transaction a command runs at once, and a failure is raised at once.
  send_insert("L6", 6);
  EXPECT_THROW(send_insert("L6", 7), DatabaseError);
  EXPECT_EQ(count_in_transaction(), 6);
}

TEST_P(PipelinedCommands, ManyMoreCommandsThanOneBatchHoldAllArrive) {
  Connection& c = connection();
  c.begin();
  for (int i = 0; i < 1000; ++i) send_insert(std::to_string(i), i);
  send_update("999", -1);
  c.commit();
  const RowSet r = database().connect()->query(
      "SELECT COUNT(*), SUM(VRLINHA) FROM LINHA", {});
  EXPECT_EQ(r.rows[0][0].as_integer(), 1000);
  EXPECT_EQ(r.rows[0][1].as_float(), 498500.0);  // 0 + 1 + … + 998, and -1
}

// A row that fails and has no savepoint of its own fails the transaction: wherever it is raised,
// swallowing it there does not let the transaction commit anything.
TEST_P(PipelinedCommands, AFailedRowFailsTheTransactionWhereverItIsRaised) {
  enum class Then { Read, Settle, Commit };
  for (const Then then : {Then::Read, Then::Settle, Then::Commit}) {
    SCOPED_TRACE(static_cast<int>(then));
    Connection& c = connection();
    c.begin();
    std::string raised;
    try {
      send_insert("A", 1);
      send_insert("A", 2);  // the key is taken: refused by the database
      send_insert("B", 3);
      if (then == Then::Read) count_in_transaction();
      if (then == Then::Settle) c.settle();
      if (then == Then::Commit) c.commit();
    } catch (const DatabaseError& e) {  // a guarded step swallows it
      raised = e.what();
    }
    ASSERT_FALSE(raised.empty());
    if (c.in_transaction()) {
      // The same failure again, for any statement and for the commit.
      EXPECT_THROW(count_in_transaction(), DatabaseError);
      try {
        c.commit();
        ADD_FAILURE() << "the commit went through";
      } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), raised);
      }
    }
    EXPECT_FALSE(c.in_transaction());
    EXPECT_EQ(committed_rows(), "");
    // The connection is as good as new.
    c.begin();
    send_insert("C", 4);
    c.commit();
    EXPECT_EQ(committed_rows(), "C=4;");
    c.execute("DELETE FROM LINHA", {});
  }
}

// An update with a savepoint of its own, in a loop a guarded step stops at the first failure:
// the rows before it stay updated, it and the ones after it do not, and the transaction commits.
TEST_P(PipelinedCommands, AFailedCommandWithItsOwnSavepointIsUndoneAloneInsideTheGuard) {
  Connection& c = connection();
  c.execute_script(
      "CREATE TABLE LIMITE (CDLINHA VARCHAR(10), VRLINHA DOUBLE PRECISION CHECK (VRLINHA < 100))");
  c.begin();
  for (const char* code : {"A", "B", "C"}) send_insert(code, 1);
  std::string raised;
  try {
    const std::pair<std::string, double> updates[] = {{"A", 10}, {"B", 20}, {"C", 30}};
    for (const auto& [code, value] : updates) {
      send_update(code, value);
      if (code == "B") {
        c.execute_pipelined("INSERT INTO LIMITE (CDLINHA, VRLINHA) VALUES (:C, :V)",
                            {{"C", code}, {"V", 500.0}}, Failure::UndoesItself);
      }
    }
    c.settle();
  } catch (const DatabaseError& e) {  // the guard ends here
    raised = e.what();
  }
  EXPECT_FALSE(raised.empty());
  ASSERT_TRUE(c.in_transaction());
  send_insert("D", 4);
  c.commit();
  EXPECT_EQ(committed_rows(), "A=10;B=20;C=1;D=4;");
  EXPECT_EQ(database().connect()->query("SELECT COUNT(*) FROM LIMITE", {}).rows[0][0].as_integer(),
            0);
}

TEST_P(PipelinedCommands, RollbackUndoesWhatWasStillOnItsWay) {
  Connection& c = connection();
  c.begin();
  try {
    send_insert("A", 1);
    send_insert("A", 2);  // fails; PostgreSQL never reads it: the rollback ends it
  } catch (const DatabaseError&) {  // SQLite raises it at once
  }
  c.rollback();
  EXPECT_FALSE(c.in_transaction());
  c.begin();
  send_insert("B", 1);
  c.rollback();
  EXPECT_EQ(committed_rows(), "");
  EXPECT_EQ(count_in_transaction(), 0);
}

ZEL_ENGINE_TEST_SUITE(PipelinedCommands);

}  // namespace
}  // namespace zel::db
