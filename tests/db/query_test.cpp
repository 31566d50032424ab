/*
 * Tests the named Query against each engine the suite runs. The fixture creates a scratch table
 * MOVTESTE and holds one insert and one select, both with named parameters. Tests set parameter
 * values by name, then run `execute` or `open` on the fixture's connection and read fields by
 * name. They check four things: values stay between runs, `open` fetches again, unknown names
 * throw their own error types, and a Query built from a name alone takes its text from the
 * catalogue.
 */
#include "db/query.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/engines.h"

namespace zel::db {
namespace {

using test_support::EngineTest;

class QueryTest : public EngineTest {
 protected:
  // The base setup must run first so that `connection()` is ready before the table is created on
  // it.
  void SetUp() override {
    EngineTest::SetUp();
    connection().execute_script(
        "CREATE TABLE MOVTESTE (NRSEQ INTEGER NOT NULL PRIMARY KEY, CDCLIENTE VARCHAR(20), "
        "VRMOV DOUBLE PRECISION, DSOBS VARCHAR(40))");
  }
  // Parameters appear in the text with a colon prefix, but `set_param` and `param` name them
  // without it.
  Query insert_{"acmTeste",
                "INSERT INTO MOVTESTE (NRSEQ, CDCLIENTE, VRMOV, DSOBS) "
                "VALUES (:P_NRSEQ, :P_CDCLIENTE, :P_VRMOV, :P_DSOBS)"};
  Query select_{"adqTeste",
                "SELECT NRSEQ, CDCLIENTE, VRMOV, DSOBS FROM MOVTESTE WHERE NRSEQ >= :P_DE "
                "ORDER BY NRSEQ"};
};

TEST_P(QueryTest, ParameterValuesPersistBetweenExecutions) {
  insert_.set_param("P_NRSEQ", 1);
  insert_.set_param("P_CDCLIENTE", "C1");
  insert_.set_param("P_VRMOV", 10.5);
  insert_.set_param("p_dsobs", "first");  // names are not case-sensitive
  EXPECT_EQ(insert_.execute(connection()), 1);
  // Only the key changes: the other values are the ones set for the first row.
  insert_.set_param("P_NRSEQ", 2);
  EXPECT_EQ(insert_.execute(connection()), 1);
  insert_.set_param("P_NRSEQ", 3);
  // Row 3 keeps CDCLIENTE "C1" and VRMOV 10.5 from row 1; only its DSOBS is null.
  insert_.set_param("P_DSOBS", Variant::null());
  insert_.execute(connection());

  // NRSEQ >= 2 with ORDER BY gives rows 2 then 3, so the count is 2 and row 2 comes first.
  select_.set_param("P_DE", 2);
  select_.open(connection());
  ASSERT_EQ(select_.record_count(), 2u);
  EXPECT_EQ(select_.as_integer("NRSEQ"), 2);
  EXPECT_EQ(select_.as_string("cdcliente"), "C1");
  EXPECT_EQ(select_.as_float("VRMOV"), 10.5);
  EXPECT_EQ(select_.as_string("DSOBS"), "first");
  select_.next();
  EXPECT_TRUE(select_.is_null("DSOBS"));
  // A null field reads as an empty string through `as_string`, so `is_null` is the only way to
  // tell it apart from "".
  EXPECT_EQ(select_.as_string("DSOBS"), "");
  select_.next();
  EXPECT_TRUE(select_.eof());
  // Past the last row, reading a field throws, while the parameter values stay readable.
  EXPECT_THROW(select_.field("NRSEQ"), Error);
  EXPECT_EQ(select_.param("P_DE").as_integer(), 2);
}

TEST_P(QueryTest, OpenRunsAgainWithTheCurrentValues) {
  for (int i = 1; i <= 3; ++i) {
    insert_.set_param("P_NRSEQ", i);
    insert_.execute(connection());
  }
  select_.set_param("P_DE", 1);
  select_.open(connection());
  EXPECT_EQ(select_.record_count(), 3u);
  select_.set_param("P_DE", 3);
  EXPECT_EQ(select_.record_count(), 3u);  // the rows fetched stay until it is opened again
  select_.open(connection());
  EXPECT_EQ(select_.record_count(), 1u);
  EXPECT_FALSE(select_.eof());
  // Closing both sets eof and clears active, just as reading past the end sets eof.
  select_.close();
  EXPECT_TRUE(select_.eof());
  EXPECT_FALSE(select_.active());
}

TEST_P(QueryTest, UnknownNamesRaiseTheirOwnErrors) {
  // An unknown parameter name throws the same error type on a write and on a read.
  EXPECT_THROW(insert_.set_param("P_NAOEXISTE", 1), ParameterNotFoundError);
  EXPECT_THROW(insert_.param("P_NAOEXISTE"), ParameterNotFoundError);
  select_.set_param("P_DE", 0);
  insert_.set_param("P_NRSEQ", 1);
  insert_.execute(connection());
  select_.open(connection());
  EXPECT_THROW(select_.field("NAOEXISTE"), FieldNotFoundError);
  EXPECT_TRUE(select_.has_field("vrmov"));
  // The names come back in the order of their first appearance in the statement text.
  EXPECT_EQ(insert_.param_names(),
            (std::vector<std::string>{"P_NRSEQ", "P_CDCLIENTE", "P_VRMOV", "P_DSOBS"}));
}

ZEL_ENGINE_TEST_SUITE(QueryTest);

TEST(QueryCatalogueTest, AComponentTakesItsTextFromTheCatalogue) {
  // Built from a name alone, the statement's text and parameter names come from the catalogue.
  Query q("adqIDHABCAIXAVENDA");
  EXPECT_EQ(q.param_names(), (std::vector<std::string>{"P_CDCAIXA", "P_CDFILIAL"}));
  Query unknown("adqNaoExiste");
  // An unknown catalogue name does not fail at construction; it fails on the first use.
  EXPECT_THROW(unknown.set_param("X", 1), Error);
}

}  // namespace
}  // namespace zel::db
