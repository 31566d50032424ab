// Queries sent together: each answers as it would alone, a failed one fails alone, and answers
// read ahead into a cache are what later opens see, the same on both engines.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/error.h"
#include "db/connection.h"
#include "db/query.h"
#include "support/engines.h"

namespace zel::db {
namespace {

constexpr const char* kCount = "SELECT COUNT(*) AS N FROM LINHA";
constexpr const char* kValueOf = "SELECT VRLINHA FROM LINHA WHERE CDLINHA = :C";
// Fails while it runs, not when it is prepared: the absolute value of the smallest BIGINT does
// not fit in one.
constexpr const char* kOverflow = "SELECT ABS(CAST(:V AS BIGINT)) AS A FROM LINHA";

class QueriesTogether : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    connection().execute_script(
        "CREATE TABLE LINHA (CDLINHA VARCHAR(10) NOT NULL PRIMARY KEY, VRLINHA DOUBLE PRECISION)");
  }
  void send_insert(const std::string& code, double value) {
    connection().execute_pipelined("INSERT INTO LINHA (CDLINHA, VRLINHA) VALUES (:C, :V)",
                                   {{"C", code}, {"V", value}},
                                   Connection::Failure::FailsTransaction);
  }
  static Query value_of(const std::string& code) {
    Query q("qValor", kValueOf);
    q.set_param("C", code);
    return q;
  }
  long round_trips_of(const std::function<void()>& work) {
    const long before = connection().round_trips();
    work();
    return connection().round_trips() - before;
  }
  long expected_trips(long postgres) const { return engine() == Engine::PostgreSQL ? postgres : 0; }
};

TEST_P(QueriesTogether, AnswerInOrderWithTheCommandsSentBeforeThemInOneRoundTrip) {
  Connection& c = connection();
  Query count("qConta", kCount);
  Query two = value_of("L2");
  Query none = value_of("X");
  // Statements are prepared on their first run, which waits for the server.
  c.begin();
  send_insert("W", 0);
  Query::open_together(c, {&count, &two, &none});
  c.rollback();

  c.begin();
  const long trips = round_trips_of([&] {
    send_insert("L1", 1);
    send_insert("L2", 2.5);
    Query::open_together(c, {&count, &two, &none});
  });
  // BEGIN, the inserts and the three queries travel together.
  EXPECT_EQ(trips, expected_trips(1));
  ASSERT_TRUE(count.active() && two.active() && none.active());
  EXPECT_EQ(count.as_integer("N"), 2);
  EXPECT_DOUBLE_EQ(two.as_float("VRLINHA"), 2.5);
  EXPECT_TRUE(none.is_empty());
  c.commit();

  // Outside a transaction too, where they see what is committed.
  send_insert("L3", 3);
  two = value_of("L3");
  EXPECT_EQ(round_trips_of([&] { Query::open_together(c, {&count, &two}); }), expected_trips(1));
  EXPECT_EQ(count.as_integer("N"), 3);
  EXPECT_DOUBLE_EQ(two.as_float("VRLINHA"), 3);
}

TEST_P(QueriesTogether, AFailedQueryIsRaisedAloneAndTheOnesAfterItDoNotAnswer) {
  Connection& c = connection();
  c.execute("INSERT INTO LINHA (CDLINHA, VRLINHA) VALUES ('A', 1)", {});
  for (const bool in_transaction : {true, false}) {
    SCOPED_TRACE(in_transaction ? "in a transaction" : "outside a transaction");
    if (in_transaction) c.begin();
    if (in_transaction) send_insert("B", 2);
    Query before("qConta", kCount);
    Query failing("qEstouro", kOverflow);
    failing.set_param("V", Variant(std::numeric_limits<int64_t>::min()));
    Query after = value_of("A");
    EXPECT_THROW(Query::open_together(c, {&before, &failing, &after}), DatabaseError);
    ASSERT_TRUE(before.active());
    EXPECT_EQ(before.as_integer("N"), in_transaction ? 2 : 3);
    EXPECT_FALSE(failing.active());
    EXPECT_FALSE(after.active());
    if (!in_transaction) continue;
    // Only the query failed: the transaction goes on with what was sent before it.
    ASSERT_TRUE(c.in_transaction());
    send_insert("C", 3);
    c.commit();
    EXPECT_EQ(database().connect()->query(kCount, {}).rows[0][0].as_integer(), 3);
  }
}

TEST_P(QueriesTogether, AnswersReadAheadAreWhatLaterOpensSeeWithoutRunningAStatement) {
  Connection& c = connection();
  c.execute("INSERT INTO LINHA (CDLINHA, VRLINHA) VALUES ('A', 1), ('B', 2)", {});
  const bool reads_ahead = engine() == Engine::PostgreSQL;  // SQLite has no waits to save
  ReadCache cache;
  Query a = value_of("A");
  Query b = value_of("B");
  Query a_again = value_of("A");
  Query missing = value_of("Z");
  EXPECT_EQ(round_trips_of([&] {
              Query::prefetch(c, cache, {&a, &b, &a_again, &missing});
            }),
            expected_trips(2));  // the statement's first run prepares it
  EXPECT_EQ(cache.size(), reads_ahead ? 3u : 0u);
  // Changed after the answers were read ahead: a later open sees what was read, as it would
  // after an open earlier in the same operation.
  c.execute("UPDATE LINHA SET VRLINHA = 5 WHERE CDLINHA = 'A'", {});

  struct Case {
    const char* code;
    double read_ahead;
    double read_when_asked;
  };
  const Case cases[] = {{"A", 1, 5}, {"B", 2, 2}};
  inject_failure_at_run(0);  // restarts the count of statements run
  const long trips = round_trips_of([&] {
    for (const Case& k : cases) {
      Query q = value_of(k.code);
      q.open_cached(c, cache);
      EXPECT_DOUBLE_EQ(q.as_float("VRLINHA"), reads_ahead ? k.read_ahead : k.read_when_asked)
          << k.code;
    }
    Query z = value_of("Z");
    z.open_cached(c, cache);
    EXPECT_TRUE(z.is_empty());
  });
  EXPECT_EQ(statement_runs_since_injection(), reads_ahead ? 0 : 3);
  EXPECT_EQ(trips, 0);
}

ZEL_ENGINE_TEST_SUITE(QueriesTogether);

}  // namespace
}  // namespace zel::db
