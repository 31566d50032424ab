#include "db/named_parameters.h"

#include <gtest/gtest.h>

namespace zel::db {
namespace {

TEST(NamedParametersTest, RewritesEveryOccurrenceAndLeavesQuotedColonsAlone) {
  struct Case {
    const char* sql;
    const char* sqlite;
    const char* postgresql;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"SELECT * FROM T WHERE A = :P_A",
       "SELECT * FROM T WHERE A = ?1",
       "SELECT * FROM T WHERE A = $1",
       {"P_A"}},
      // A name used twice is one value at both places; order is first appearance.
      {"WHERE A = :X AND B = :Y OR C = :x",
       "WHERE A = ?1 AND B = ?2 OR C = ?1",
       "WHERE A = $1 AND B = $2 OR C = $1",
       {"X", "Y"}},
      {"SELECT ':P_A', 'it''s :B' FROM T",
       "SELECT ':P_A', 'it''s :B' FROM T",
       "SELECT ':P_A', 'it''s :B' FROM T",
       {}},
      {"SELECT \"A:B\" FROM T", "SELECT \"A:B\" FROM T", "SELECT \"A:B\" FROM T", {}},
      {"SELECT 1 -- why :NOT\nFROM T WHERE A = :A",
       "SELECT 1 -- why :NOT\nFROM T WHERE A = ?1",
       "SELECT 1 -- why :NOT\nFROM T WHERE A = $1",
       {"A"}},
      {"SELECT /* :NOT */ :A", "SELECT /* :NOT */ ?1", "SELECT /* :NOT */ $1", {"A"}},
      {"SELECT :A::NUMERIC, X::TEXT",
       "SELECT ?1::NUMERIC, X::TEXT",
       "SELECT $1::NUMERIC, X::TEXT",
       {"A"}},
      {"DO $$ BEGIN x := :NOT; END $$",
       "DO $$ BEGIN x := :NOT; END $$",
       "DO $$ BEGIN x := :NOT; END $$",
       {}},
      {"VALUES (:A,:B)", "VALUES (?1,?2)", "VALUES ($1,$2)", {"A", "B"}},
      {"SELECT 'unterminated :A", "SELECT 'unterminated :A", "SELECT 'unterminated :A", {}},
      {"SELECT :1, : A", "SELECT :1, : A", "SELECT :1, : A", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto q = rewrite_named_parameters(c.sql, PlaceholderStyle::QuestionNumber);
    const auto d = rewrite_named_parameters(c.sql, PlaceholderStyle::DollarNumber);
    EXPECT_EQ(q.text, c.sqlite);
    EXPECT_EQ(d.text, c.postgresql);
    EXPECT_EQ(q.names, c.names);
    EXPECT_EQ(d.names, c.names);
  }
}

}  // namespace
}  // namespace zel::db
