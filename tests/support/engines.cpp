/*
 * Gives each test a throwaway database on SQLite or, when ZEL_TEST_PG_URL is set, on a PostgreSQL
 * cluster. EngineTest::SetUp builds a TestDatabase from the test's parameter and the fixture's
 * overrides. The TestDatabase constructor makes the storage, loads the schema and optionally the
 * demo rows, and its destructor removes them again. TearDown closes the module instance and the
 * fixture's connection before the database goes, because a PostgreSQL database cannot be dropped
 * while connections to it are open.
 */
#include "support/engines.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "db/schema.h"
#include "module/funcoes_geral.h"

namespace zel::test_support {
namespace {

// An unset variable gives an empty string, which engines() reads as "no PostgreSQL cluster".
std::string cluster_url() {
  const char* url = std::getenv("ZEL_TEST_PG_URL");
  return url ? url : "";
}

// The cluster URL with another database name: postgresql://AUTHORITY/NAME?QUERY.
std::string with_database(const std::string& url, const std::string& name) {
  const size_t authority = url.find("://") + 3;
  const size_t path = url.find('/', authority);
  const size_t query = url.find('?', authority);
  const std::string head = url.substr(0, path == std::string::npos ? query : path);
  const std::string tail = query == std::string::npos ? "" : url.substr(query);
  return head + "/" + name + tail;
}

// Gives a name like "4211_73015_3": the counter separates databases made within one process, and
// the pid and random salt separate concurrent test programs. It uses only digits and underscores,
// so the name can go unquoted into CREATE DATABASE.
std::string unique_suffix() {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  return std::to_string(getpid()) + "_" + std::to_string(salt % 100000) + "_" +
         std::to_string(++counter);
}

// Until the full schema is part of the build, the tests run on the few tables this layer's own
// tests need (tests/support/fallback_schema.sql).
void create_test_schema(db::Connection& connection) {
  db::create_schema(connection);
  // The fallback script runs on both engines, after create_schema, whenever db::schema_file
  // returns nullptr for "sqlite.sql".
  if (db::schema_file("sqlite.sql") == nullptr) {
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/support/fallback_schema.sql");
    std::stringstream text;
    text << in.rdbuf();
    connection.execute_script(text.str());
  }
}

}  // namespace

std::vector<db::Engine> engines() {
  std::vector<db::Engine> all{db::Engine::SQLite};
  if (!cluster_url().empty()) all.push_back(db::Engine::PostgreSQL);
  return all;
}

std::string engine_label(db::Engine engine) {
  return engine == db::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

TestDatabase::TestDatabase(db::Engine engine, bool demo, TextOrder order) : engine_(engine) {
  if (engine == db::Engine::SQLite) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zel-test-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX of the buffer in place, so pattern then holds the
    // folder it created.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    url_ = "sqlite:" + folder_ + "/zel.db";
  } else {
    database_name_ = "zel_test_" + unique_suffix();
    auto admin = db::Connection::open(cluster_url());
    std::string create = "CREATE DATABASE " + database_name_;
    // PostgreSQL accepts a different locale or locale provider only when the database is copied
    // from template0.
    if (order == TextOrder::Language) {
      create += " TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'pt-BR' "
                "LOCALE 'C'";
    }
    admin->execute_script(create);
    url_ = with_database(cluster_url(), database_name_);
  }
  // The schema and demo rows go in over a separate connection, which is closed when the
  // constructor returns.
  auto connection = connect();
  create_test_schema(*connection);
  if (demo) db::load_demo(*connection);
}

TestDatabase::~TestDatabase() {
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  if (!database_name_.empty()) {
    // A destructor must not throw, so any failure to reach the cluster is swallowed; WITH (FORCE)
    // drops the database even if sessions are still attached to it.
    try {
      auto admin = db::Connection::open(cluster_url());
      admin->execute_script("DROP DATABASE IF EXISTS " + database_name_ + " WITH (FORCE)");
    } catch (...) {  // guarded step: a database left behind goes with the throwaway cluster
    }
  }
}

TrdmFuncoesGeral& point_module_at(const TestDatabase& database) {
  // The old instance is destroyed before instance() is called again, so the returned module
  // carries no connection or state from an earlier test.
  TrdmFuncoesGeral::destroy_instance();
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  module.use_database(database.url());
  return module;
}

void EngineTest::SetUp() {
  database_ = std::make_unique<TestDatabase>(GetParam(), with_demo(), text_order());
}

void EngineTest::TearDown() {
  // The module's connection goes first: the database cannot be dropped while it is open.
  TrdmFuncoesGeral::destroy_instance();
  // The fixture's own connection also has to be closed before database_'s destructor drops the
  // database.
  connection_.reset();
  database_.reset();
}

int64_t EngineTest::count(const std::string& sql) {
  // Each call opens its own connection, closed at the end of the statement; at() throws
  // std::out_of_range when the query returns no row or no column.
  return database_->connect()->query(sql, {}).rows.at(0).at(0).as_integer();
}

db::Connection& EngineTest::connection() {
  if (!connection_) connection_ = database_->connect();
  return *connection_;
}

}  // namespace zel::test_support
