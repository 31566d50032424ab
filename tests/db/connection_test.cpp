#include "db/connection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.h"
#include "core/text.h"
#include "db/query.h"
#include "db/value_text.h"
#include "support/engines.h"

namespace zel::db {
namespace {

using test_support::EngineTest;

class ConnectionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    connection().execute_script(
        "CREATE TABLE TIPOS (CDCODIGO VARCHAR(20) NOT NULL PRIMARY KEY, DSTEXTO VARCHAR(200), "
        "VRVALOR DOUBLE PRECISION, QTINTEIRO BIGINT, DTMOMENTO TIMESTAMP)");
  }
  long insert(const std::string& code, const Variant& text, const Variant& value,
              const Variant& whole, const Variant& moment) {
    return connection().execute(
        "INSERT INTO TIPOS (CDCODIGO, DSTEXTO, VRVALOR, QTINTEIRO, DTMOMENTO) "
        "VALUES (:CDCODIGO, :DSTEXTO, :VRVALOR, :QTINTEIRO, :DTMOMENTO)",
        {{"CDCODIGO", code},
         {"DSTEXTO", text},
         {"VRVALOR", value},
         {"QTINTEIRO", whole},
         {"DTMOMENTO", moment}});
  }
  std::vector<Variant> row(const std::string& code) {
    const RowSet r = connection().query(
        "SELECT DSTEXTO, VRVALOR, QTINTEIRO, DTMOMENTO FROM TIPOS WHERE CDCODIGO = :C",
        {{"C", code}});
    EXPECT_EQ(r.rows.size(), 1u);
    return r.rows.empty() ? std::vector<Variant>{} : r.rows[0];
  }
};

TEST_P(ConnectionTest, ValuesReadBackAsTheyWereBound) {
  const DateTime moment = DateTime::encode(2026, 12, 7, 23, 59, 58, 125);
  EXPECT_EQ(insert("1", "Açaí 'x' : y", 0.1 + 0.2, int64_t{9007199254740993}, moment), 1);
  auto r = row("1");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].type(), Variant::Type::Text);
  EXPECT_EQ(r[0].as_string(), "Açaí 'x' : y");
  EXPECT_EQ(r[1].type(), Variant::Type::Float);
  EXPECT_EQ(r[1].as_float(), 0.1 + 0.2);  // every bit of the double survives
  EXPECT_EQ(r[2].type(), Variant::Type::Integer);
  EXPECT_EQ(r[2].as_integer(), int64_t{9007199254740993});
  ASSERT_EQ(r[3].type(), Variant::Type::DateTime);
  const auto parts = r[3].as_date_time().decode();
  EXPECT_EQ(date_time_text(r[3].as_date_time()), "2026-12-07 23:59:58.125");
  EXPECT_EQ(parts.millisecond, 125);

  insert("2", Variant::null(), Variant(), Variant::null(), Variant::null());
  r = row("2");
  for (const Variant& v : r) EXPECT_TRUE(v.is_null());
  EXPECT_EQ(r[0].as_string(), "");
  EXPECT_EQ(r[1].as_float(), 0);
}

TEST_P(ConnectionTest, DateTimesCompareAsDateTimesInStatements) {
  insert("A", "", 0.0, 0, DateTime::encode(2026, 1, 5, 9, 0, 0));
  insert("B", "", 0.0, 0, DateTime::encode(2026, 1, 5, 10, 30, 0));
  insert("C", "", 0.0, 0, DateTime::encode(2026, 1, 6, 0, 0, 0));
  const RowSet r = connection().query(
      "SELECT CDCODIGO, DTMOMENTO FROM TIPOS WHERE DTMOMENTO >= :DE AND DTMOMENTO < :ATE "
      "ORDER BY DTMOMENTO",
      {{"DE", DateTime::encode(2026, 1, 5, 10, 0, 0)}, {"ATE", DateTime::encode(2026, 1, 6)}});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0].as_string(), "B");
  // An expression over a date-time column still reads as a date-time.
  const RowSet m = connection().query("SELECT MAX(DTMOMENTO) AS DTMAX FROM TIPOS", {});
  ASSERT_EQ(m.rows[0][0].type(), Variant::Type::DateTime);
  EXPECT_EQ(m.rows[0][0].as_date_time(), DateTime::encode(2026, 1, 6));
  // A text column holding a date-like text stays text.
  insert("D", "2026-01-05 10:30:00", 0.0, 0, Variant::null());
  EXPECT_EQ(row("D")[0].type(), Variant::Type::Text);
}

TEST_P(ConnectionTest, ANameUsedTwiceTakesItsValueAtBothPlaces) {
  insert("X", "X", 1.0, 1, Variant::null());
  insert("Y", "other", 2.0, 2, Variant::null());
  const RowSet r = connection().query(
      "SELECT CDCODIGO FROM TIPOS WHERE CDCODIGO = :P AND DSTEXTO = :P", {{"P", "X"}});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0].as_string(), "X");
}

TEST_P(ConnectionTest, AFailedStatementLeavesItsPreparedFormUsable) {
  EXPECT_EQ(insert("K", "first", 1.0, 1, Variant::null()), 1);
  try {
    insert("K", "duplicate", 1.0, 1, Variant::null());
    FAIL() << "a duplicate key must fail";
  } catch (const DatabaseError& e) {
    // The engine's own message.
    const std::string m = UpperCase(e.what());
    EXPECT_TRUE(m.find("UNIQUE") != std::string::npos || m.find("DUPLICATE") != std::string::npos)
        << e.what();
  }
  EXPECT_EQ(insert("L", "second", 2.0, 2, Variant::null()), 1);
  EXPECT_EQ(row("L")[0].as_string(), "second");
}

TEST_P(ConnectionTest, RollbackUndoesAndCommitKeeps) {
  Connection& c = connection();
  c.begin();
  EXPECT_TRUE(c.in_transaction());
  insert("R", "rolled back", 1.0, 1, Variant::null());
  c.rollback();
  EXPECT_FALSE(c.in_transaction());
  c.begin();
  insert("C", "committed", 1.0, 1, Variant::null());
  c.commit();
  auto other = database().connect();
  const RowSet r = other->query("SELECT CDCODIGO FROM TIPOS ORDER BY CDCODIGO", {});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0].as_string(), "C");
}

TEST_P(ConnectionTest, ErrorsCarryTheEnginesMessage) {
  try {
    connection().query("SELECT * FROM NAOEXISTE", {});
    FAIL() << "a missing table must fail";
  } catch (const DatabaseError& e) {
    EXPECT_NE(UpperCase(e.what()).find("NAOEXISTE"), std::string::npos) << e.what();
  }
  EXPECT_THROW(connection().query("SELECT CDCODIGO FROM TIPOS WHERE CDCODIGO = :C", {}),
               DatabaseError);
}

TEST_P(ConnectionTest, TruncationKeepsTheCentsTheDecimalTextShows) {
  // The statements of money totals truncate the same way on both engines.
  struct Case {
    double value;
    double cents;
  };
  const Case cases[] = {{0.9999, 0.99},  {0.29, 0.29},           {1.1 * 0.7, 0.77},
                        {-1.239, -1.23}, {2.2999999999, 2.29},   {5, 5},
                        {0.0000001, 0},  {123456.789, 123456.78}};
  for (const Case& c : cases) {
    insert("T", "", c.value, 0, Variant::null());
    const char* sql = engine() == Engine::SQLite
                          ? "SELECT TRUNC(VRVALOR, 2) AS V FROM TIPOS WHERE CDCODIGO = 'T'"
                          : "SELECT CAST(TRUNC(CAST(VRVALOR AS NUMERIC), 2) AS DOUBLE PRECISION)"
                            " AS V FROM TIPOS WHERE CDCODIGO = 'T'";
    EXPECT_EQ(connection().query(sql, {}).rows[0][0].as_float(), c.cents) << c.value;
    connection().execute("DELETE FROM TIPOS", {});
  }
}

ZEL_ENGINE_TEST_SUITE(ConnectionTest);

TEST(ConnectionOpenTest, BadUrlsFailClearlyAndCreateNothing) {
  try {
    Connection::open("mysql://user:secret@host/db");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("mysql://user@host/db"), std::string::npos) << e.what();
  }
  const std::string missing = ::testing::TempDir() + "zel-no-such-folder/sub";
  try {
    Connection::open("sqlite:" + missing + "/zel.db");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("SQLite"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  try {
    Connection::open("postgresql://zel:secret@/zeldb?host=/nonexistent-zel-socket&port=5");
    FAIL();
  } catch (const DatabaseError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("PostgreSQL"), std::string::npos) << m;
    EXPECT_NE(m.find("zeldb"), std::string::npos) << m;
    EXPECT_EQ(m.find("secret"), std::string::npos) << m;
  }
}

TEST(ConnectionOpenTest, PasswordsAreRemovedFromDescriptions) {
  EXPECT_EQ(url_without_password("postgresql://u:p@h:5432/db"), "postgresql://u@h:5432/db");
  EXPECT_EQ(url_without_password("postgresql://h/db?user=u&password=p&sslmode=disable"),
            "postgresql://h/db?user=u&sslmode=disable");
  EXPECT_EQ(url_without_password("postgresql://h/db?password=p"), "postgresql://h/db");
  EXPECT_EQ(url_without_password("sqlite:/tmp/a:b.db"), "sqlite:/tmp/a:b.db");
}

}  // namespace
}  // namespace zel::db

namespace zel::db {
namespace {

// A guarded step may swallow a failed statement inside a transaction: the statement undoes
// itself and the transaction goes on to commit what came before and after it.
TEST_P(ConnectionTest, AFailedStatementInsideATransactionUndoesOnlyItself) {
  Connection& c = connection();
  c.begin();
  insert("A", "before", 1.0, 1, Variant::null());
  EXPECT_THROW(insert("A", "duplicate", 1.0, 1, Variant::null()), DatabaseError);
  // A statement the database refuses before it runs (a table it lacks) fails the same way.
  EXPECT_THROW(c.execute("DELETE FROM TABELA_INEXISTENTE", {}), DatabaseError);
  EXPECT_TRUE(c.in_transaction());
  insert("B", "after", 1.0, 1, Variant::null());
  c.commit();
  auto other = database().connect();
  const RowSet r = other->query("SELECT CDCODIGO, DSTEXTO FROM TIPOS ORDER BY CDCODIGO", {});
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0][1].as_string(), "before");
  EXPECT_EQ(r.rows[1][1].as_string(), "after");
}

}  // namespace
}  // namespace zel::db
