#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"

struct pg_conn;
struct pg_result;

namespace zel::db {

// The PostgreSQL driver (libpq). Money is double precision, date-times TIMESTAMP. Parameters go as
// text with their type left to the server, which takes it from where the parameter stands (a
// parameter compared with a TIMESTAMP column is a timestamp); a statement that uses a parameter
// where no type can be inferred casts it (CAST(:P AS VARCHAR)). Results read by column type:
// timestamp and date as DateTime, integers as Integer, float and numeric as Float, bool as
// Boolean, everything else as text.
class PostgresConnection : public Connection {
 public:
  // An owned libpq result.
  struct ResultDeleter {
    void operator()(pg_result* r) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection() override;

  Engine engine() const override { return Engine::PostgreSQL; }
  bool connected() const override { return conn_ != nullptr; }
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
  std::string description() const override { return description_; }
  void set_up_session() override;

 private:
  struct Prepared {
    std::string statement_name;
    std::vector<std::string> names;
    // SAVEPOINT, RELEASE, ROLLBACK …: a caller's own transaction control is never wrapped in
    // the statement guard, whose release would also release the caller's savepoint.
    bool transaction_control = false;
  };
  const Prepared& prepare(const std::string& sql);
  long run(const std::string& sql, const std::vector<NamedValue>& params, RowSet* rows);
  pg_conn* handle() const;
  Result run_under_savepoint(const std::string& statement_name,
                             const std::vector<const char*>& values);

  std::string description_;
  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, Prepared> prepared_;
};

}  // namespace zel::db
