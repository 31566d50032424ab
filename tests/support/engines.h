#pragma once

// Running a test on both database engines.
//
//   class MyTest : public zel::test_support::EngineTest {};          // or with demo rows:
//   class MyDemoTest : public zel::test_support::EngineTest {
//     bool with_demo() const override { return true; }
//   };
//   TEST_P(MyTest, DoesSomething) {
//     TrdmFuncoesGeral& module = point_module();   // the module instance on this test's database
//     db::Connection& c = connection();            // or a connection of the test's own
//     ...
//   }
//   ZEL_ENGINE_TEST_SUITE(MyTest);
//
// Every test gets a database of its own with the full schema (SQLite: a file in a temporary
// folder; PostgreSQL: a database created on the test cluster), removed when the test ends.
// SQLite always runs; PostgreSQL runs when ZEL_TEST_PG_URL names a cluster (scripts/test.sh and
// scripts/pg_cluster.sh start one). Test names end in /SQLite or /PostgreSQL.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"

namespace zel {
class TrdmFuncoesGeral;
}

namespace zel::test_support {

// The engines this run covers.
std::vector<db::Engine> engines();
// "SQLite" or "PostgreSQL".
std::string engine_label(db::Engine engine);

// How a PostgreSQL test database orders texts. The test cluster is created without a locale, so
// its databases compare texts bytewise, as SQLite does; a store's server usually has a language
// locale, whose order differs ("a" < "B" < "b"). It needs no locale of the operating system: the
// database takes ICU's Brazilian Portuguese collation. SQLite has only its own bytewise order.
enum class TextOrder { ClusterDefault, Language };

// One fresh database, removed when the object goes.
class TestDatabase {
 public:
  explicit TestDatabase(db::Engine engine, bool demo = false,
                        TextOrder order = TextOrder::ClusterDefault);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  db::Engine engine() const { return engine_; }
  // The URL for Connection::open, `zel --db` or the module's use_database.
  const std::string& url() const { return url_; }
  // A new connection of its own (for a second "host").
  std::unique_ptr<db::Connection> connect() const { return db::Connection::open(url_); }

 private:
  db::Engine engine_;
  std::string url_;
  std::string folder_;         // SQLite: the temporary folder holding the file
  std::string database_name_;  // PostgreSQL: the database created for the test
};

// Points the module instance at the database: the instance is created afresh (no state of an
// earlier test) with its connection string pinned to the database's URL.
TrdmFuncoesGeral& point_module_at(const TestDatabase& database);

// The value-parameterised base fixture: one database per test, on the engine of the parameter.
class EngineTest : public ::testing::TestWithParam<db::Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Override to get the demo rows as well.
  virtual bool with_demo() const { return false; }
  // Override to run on a PostgreSQL database that orders texts by a language's rules.
  virtual TextOrder text_order() const { return TextOrder::ClusterDefault; }

  db::Engine engine() const { return GetParam(); }
  TestDatabase& database() { return *database_; }
  // A connection of the fixture, opened on first use and closed at the end of the test.
  db::Connection& connection();
  // The module instance, fresh and pointed at this test's database.
  TrdmFuncoesGeral& point_module() { return point_module_at(*database_); }
  // The first column of the first row of a query on a fresh connection (a count, a sum).
  int64_t count(const std::string& sql);

 private:
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<db::Connection> connection_;
};

struct EngineName {
  std::string operator()(const ::testing::TestParamInfo<db::Engine>& info) const {
    return engine_label(info.param);
  }
};

}  // namespace zel::test_support

#define ZEL_ENGINE_TEST_SUITE(Fixture)                                                            \
  INSTANTIATE_TEST_SUITE_P(Engines, Fixture, ::testing::ValuesIn(::zel::test_support::engines()), \
                           ::zel::test_support::EngineName())
