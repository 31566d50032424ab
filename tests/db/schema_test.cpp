/*
 * Checks the database schema on each engine the suite runs. One test prepares every catalogue
 * statement, in its engine's text, against the schema. Another runs schema creation and the demo
 * load over existing data and checks that the rows stay. A third calls the balance stored
 * procedure twice and checks that it recomputes the balance from the movement rows.
 */
#include "db/schema.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "db/query.h"
#include "statements/catalogue.h"
#include "support/engines.h"

namespace zel::db {
namespace {

using test_support::EngineTest;

class SchemaTest : public EngineTest {};

// Every statement of the system prepares against the schema: a table or column a statement names
// and the schema lacks fails here, not when a closing first runs it.
TEST_P(SchemaTest, EveryCatalogueStatementPreparesAgainstTheSchema) {
  // This runs before any skip, so it confirms that `check_statement` throws on an unknown column.
  // A clean loop below then means every statement matches the schema.
  EXPECT_THROW(connection().check_statement("SELECT NRNAOEXISTE FROM CAIXA"), DatabaseError);
  if (schema_file("sqlite.sql") == nullptr) GTEST_SKIP() << "this build has no full schema";
  for (const std::string& name : statements::statement_names()) {
    try {
      // The text is taken for the running engine. `ADD_FAILURE` lets the loop go on, so one run
      // reports every failing statement, each by its name.
      connection().check_statement(statements::statement_text(name, engine()));
    } catch (const DatabaseError& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
  }
}

TEST_P(SchemaTest, CreatingTheSchemaAgainKeepsTheRows) {
  connection().execute(
      "INSERT INTO CAIXA (CDFILIAL, CDCAIXA, IDHABCAIXAVENDA) VALUES ('1', '1', 'TAA')", {});
  // The schema is created over a table that already holds a row. Loading the demo twice shows that
  // repeated loads are accepted.
  create_schema(connection());
  if (has_demo()) {
    load_demo(connection());
    load_demo(connection());
  }
  const RowSet r = connection().query(
      "SELECT IDHABCAIXAVENDA FROM CAIXA WHERE CDFILIAL = '1' AND CDCAIXA = '1'", {});
  // Exactly one row for that key means neither re-creation nor the demo loads duplicated or
  // replaced the row.
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0].as_string(), "TAA");
}

// The stored procedures run through call_procedure with the same effect on both engines.
TEST_P(SchemaTest, TheBalanceProcedureRecomputesTheConsumersBalance) {
  if (schema_file("procedures_sqlite.sql") == nullptr) GTEST_SKIP() << "no procedures";
  Connection& c = connection();
  // The starting balance of 99 differs from the expected result, so the check shows the procedure
  // replaces the balance instead of adding to it.
  c.execute("INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, VRSALDOCONS) VALUES ('C', 'K', 99)",
            {});
  Query movement("acmMov",
                 "INSERT INTO MOVICLIE (CDCLIENTE, NRSEQMOVCLI, CDCONSUMIDOR, VRSALDOCONS) "
                 "VALUES ('C', :N, 'K', :V)");
  movement.set_param("N", "0000000001");
  movement.set_param("V", 10.25);
  movement.execute(c);
  movement.set_param("N", "0000000002");
  movement.set_param("V", -2.5);
  movement.execute(c);
  // Procedure parameters are passed as name and value pairs.
  const std::vector<NamedValue> params = {{"P_CDFILIAL", "0001"},
                                          {"P_CDCLIENTE", "C"},
                                          {"P_CDCONSUMIDOR", "K"},
                                          {"P_DATA", DateTime::encode(2026, 12, 7, 10, 0, 0)},
                                          {"P_OPERADOR", "0001"}};
  c.call_procedure("ATUALIZA_SALDO_CONS", params);
  c.call_procedure("ATUALIZA_SALDO_CONS", params);  // recomputes, does not add
  const RowSet r =
      c.query("SELECT VRSALDOCONS, DTATUSALDCONS FROM CONSUMIDOR WHERE CDCLIENTE = 'C'", {});
  ASSERT_EQ(r.rows.size(), 1u);
  // 10.25 + (-2.5) = 7.75. The earlier 99 plays no part, and the second call leaves the same
  // value.
  EXPECT_DOUBLE_EQ(r.rows[0][0].as_float(), 7.75);
  // The balance date is the P_DATA the procedure received.
  EXPECT_EQ(r.rows[0][1].as_date_time(), DateTime::encode(2026, 12, 7, 10, 0, 0));
  EXPECT_THROW(c.call_procedure("NAO_EXISTE", {}), DatabaseError);
}

ZEL_ENGINE_TEST_SUITE(SchemaTest);

}  // namespace
}  // namespace zel::db
