#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zel::db {

// The SQLite driver: one database file. Money is REAL; date-times are ISO text
// "YYYY-MM-DD HH:MM:SS" (see value_text.h). A DateTime parameter binds as that text. A text value
// reads back as a DateTime when its column is declared TIMESTAMP, DATE or DATETIME; a column
// without a declared type (an expression such as MAX(DTABERTURA)) reads as a DateTime when its
// text has exactly the date-time shape. A column declared as text always stays text, so codes
// and free texts never turn into dates by accident.
//
// The driver adds TRUNC(x, n) to SQLite with PostgreSQL's meaning for money: truncation toward
// zero to n decimals of the value taken at 15 significant digits (see sqlite_connection.cpp).
class SqliteConnection : public Connection {
 public:
  // PATH is the database file; its folder must exist (nothing is created elsewhere).
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection() override;

  Engine engine() const override { return Engine::SQLite; }
  bool connected() const override { return db_ != nullptr; }
  void close() override;

  void begin() override;
  void commit() override;
  void rollback() override;
  bool in_transaction() const override;

  RowSet query(const std::string& sql, const std::vector<NamedValue>& params) override;
  long execute(const std::string& sql, const std::vector<NamedValue>& params) override;
  void check_statement(const std::string& sql) override { prepare(sql); }
  void execute_script(const std::string& sql) override;
  void call_procedure(const std::string& name, const std::vector<NamedValue>& params) override;
  std::string description() const override { return "sqlite:" + path_; }
  void set_up_session() override;
  // Runs at once; a failure without a savepoint of its own fails the transaction here too, so
  // both engines keep one contract.
  void execute_pipelined(const std::string& sql, const std::vector<NamedValue>& params,
                         Failure failure) override;

 private:
  struct Prepared;
  Prepared& prepare(const std::string& sql);
  // Runs a prepared statement; fills `rows` when given. Answers the rows changed.
  long run(const std::string& sql, const std::vector<NamedValue>& params, RowSet* rows);
  [[noreturn]] void fail(const std::string& what) const;
  sqlite3* handle() const;

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Prepared>> prepared_;
  // The failure of a pipelined command that fails its transaction: every statement and the
  // commit raise it until rollback.
  std::string failure_;
};

}  // namespace zel::db
