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
  bool connected() const override { return conn_ != nullptr || lost_; }
  bool broken() const override;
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

  void execute_pipelined(const std::string& sql, const std::vector<NamedValue>& params,
                         Failure failure) override;
  void settle() override;
  void query_together(std::vector<QueryRun>& runs) override;
  long round_trips() const override { return round_trips_; }

 private:
  struct Prepared {
    std::string statement_name;
    std::vector<std::string> names;
    // SAVEPOINT, RELEASE, ROLLBACK …: a caller's own transaction control is never wrapped in
    // the statement guard, whose release would also release the caller's savepoint.
    bool transaction_control = false;
  };
  // What a batch of pipelined commands came to: the results of the commands sent last (the
  // caller's own), and the first failure among those sent before them.
  struct Batch {
    std::vector<Result> tail;
    std::string failure;
    bool undone_alone = false;  // the failed command had a savepoint of its own
  };
  const Prepared& prepare(const std::string& sql);
  // The parameter values as libpq takes them; `texts` holds the characters.
  std::vector<const char*> bind(const Prepared& p, const std::vector<NamedValue>& params,
                                std::vector<std::string>& texts) const;
  long run(const std::string& sql, const std::vector<NamedValue>& params, RowSet* rows);
  pg_conn* handle() const;
  Result run_under_savepoint(const std::string& statement_name,
                             const std::vector<const char*>& values);
  // Inside a transaction block: one is open, or a BEGIN or a pipelined command is on its way.
  bool inside_block() const;
  void enter_pipeline();
  // Sends a command without parameters in the pipeline.
  void send_command(const char* text);
  void send_prepared(const std::string& statement_name, const std::vector<const char*>& values);
  [[noreturn]] void send_failed();
  // The session cannot go on (the server went away, or a pipeline lost its place): the handle is
  // released and the connection stays broken, failing every call, until close().
  void lose();
  // Ends the pipeline with a sync, waits for the server (one round trip) and reads every result:
  // those of the pending commands, checked, and `tail` results of commands sent after them.
  Batch finish_pipeline(size_t tail);
  // Raises the failure of a batch: a command with a savepoint of its own is undone alone first;
  // any other leaves the transaction failed until rollback.
  void raise(const Batch& batch);
  void throw_if_failed() const;

  std::string description_;
  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, Prepared> prepared_;
  // One entry per result still to read of the commands sent in pipeline mode, in order: whether
  // that command's failure is undone alone (the statement between its own SAVEPOINT and RELEASE).
  std::vector<bool> pending_;
  // The first failure of a pipelined command without a savepoint of its own. The server has
  // aborted the transaction, so every statement and the commit raise it until rollback.
  std::string failure_;
  long round_trips_ = 0;
  // The session was given up by lose(); cleared by close().
  bool lost_ = false;
  // A transaction was begun and has not been committed or rolled back here: what in_transaction()
  // answers once the connection broke, when the server can no longer be asked.
  bool began_ = false;
};

}  // namespace zel::db
