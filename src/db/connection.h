#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/variant.h"

namespace zel::db {

enum class Engine { SQLite, PostgreSQL };

// "SQLITE" or "POSTGRESQL": what UsedDatabase answers. Callers compare it with "ORACLE".
const char* engine_name(Engine engine);

// One result row set, fully fetched: column names and values. NULL is a null Variant; date-time
// columns read back as DateTime variants, numbers as Float or Integer, texts as Text.
struct RowSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Variant>> rows;
};

// Named parameter values for one execution, in the system's notation (name without ':').
struct NamedValue {
  std::string name;
  Variant value;
};

// The value given for a parameter, its name matched without regard to case; nullptr when none.
// `hint` is the position to try first: callers bind in the order of the statement's text.
const Variant* find_named_value(const std::vector<NamedValue>& params, const std::string& name,
                                size_t hint);

// One database connection, one driver per engine. Statements are written in the system's own
// notation (:NAME parameters); a driver rewrites them to its placeholders once, when it prepares
// them, and keeps the prepared statement for the life of the connection.
// Errors raise DatabaseError with the engine's own message. Inside a transaction a failed
// statement undoes only its own changes and the transaction stays open, on both engines, so a
// guarded step may swallow the failure and the transaction still commits what else it did.
class Connection {
 public:
  virtual ~Connection() = default;

  // Opens "sqlite:PATH" or a libpq URI "postgresql://…" / "postgres://…", and runs the session
  // set-up. Errors name the engine and the database, never a password.
  static std::unique_ptr<Connection> open(const std::string& url);

  virtual Engine engine() const = 0;
  // True from open until close, also after the server or the network cut the connection: a
  // broken connection stays in place, failing every statement, until its owner closes it.
  virtual bool connected() const = 0;
  // The server or the network cut the connection. Its transaction is gone (the server rolls back
  // what a lost session held); in_transaction() still answers true for a transaction begun and
  // not ended, so that a commit raises instead of finding nothing to commit.
  virtual bool broken() const { return false; }
  virtual void close() = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual bool in_transaction() const = 0;

  // Runs a statement text with named parameters. `query` answers its rows; `execute` answers the
  // number of rows affected. Prepared statements are cached by text.
  virtual RowSet query(const std::string& sql, const std::vector<NamedValue>& params) = 0;
  virtual long execute(const std::string& sql, const std::vector<NamedValue>& params) = 0;

  // A command whose row count the caller does not read. Inside a transaction PostgreSQL sends it
  // without waiting, together with the statements that follow, and reads its result at the next
  // point that waits for the server: a statement whose answer is read, settle(), commit or
  // rollback. Outside a transaction, and always on SQLite, it runs at once like execute.
  //
  // Its failure is never lost. With FailsTransaction (the statement has no savepoint of its own)
  // the transaction can only be rolled back: the failure is raised where it is read, and again
  // by every later statement and by commit, until rollback. With UndoesItself the statement runs
  // under a savepoint of its own: its failure is raised where it is read after the statement alone
  // has been undone, and the commands sent after it have not run. A guarded step that swallows
  // such a failure calls settle() before it ends, so the failure is raised inside the guard.
  enum class Failure { FailsTransaction, UndoesItself };
  virtual void execute_pipelined(const std::string& sql, const std::vector<NamedValue>& params,
                                 Failure failure) {
    (void)failure;
    execute(sql, params);
  }
  // Waits for every command sent by execute_pipelined and raises the first failure among them.
  virtual void settle() {}

  // One query of a run of queries whose parameter values do not depend on each other's answers.
  struct QueryRun {
    const std::string* sql = nullptr;
    std::vector<NamedValue> params;
    RowSet rows;             // its answer
    bool answered = false;  // it ran and its rows are in `rows`
  };
  // Runs the queries in order, each as `query` would run it. PostgreSQL sends them together,
  // behind anything execute_pipelined left on its way, and waits for the server once. A failed
  // query is raised after the queries before it have answered; inside a transaction it undoes
  // only itself, and the queries after it do not run.
  virtual void query_together(std::vector<QueryRun>& runs) {
    for (QueryRun& run : runs) {
      run.rows = query(*run.sql, run.params);
      run.answered = true;
    }
  }
  // How many times this connection has waited for the server since it opened: every statement
  // run on its own, every transaction command and every batch of pipelined commands counts one.
  // SQLite runs in the process and never waits for a server: always 0.
  virtual long round_trips() const { return 0; }
  // Prepares a statement without running it (and keeps it prepared): a mistake in its text or a
  // table or column the database lacks shows here. The start-up checks of the catalogue use it.
  virtual void check_statement(const std::string& sql) = 0;
  // Several statements without parameters (schema scripts).
  virtual void execute_script(const std::string& sql) = 0;
  // The system's stored procedures by name (ATUALIZA_SALDO_CONS, ATUALIZA_SALDO_CONS_FKB), with
  // the values by parameter name. PostgreSQL runs CALL NAME(param => value, …) on a real
  // procedure; SQLite runs the procedure's statements from procedures_sqlite.sql in order, on
  // this connection, inside the caller's transaction when there is one.
  virtual void call_procedure(const std::string& name, const std::vector<NamedValue>& params) = 0;

  // The URL with any password removed, for messages.
  virtual std::string description() const = 0;

  // The session set-up every connect runs (open runs it; SetADODBSession runs it again, which is
  // harmless): SQLite in WAL mode with synchronous=FULL, foreign keys and a busy timeout;
  // PostgreSQL with UTF-8 client encoding and ISO dates.
  virtual void set_up_session() = 0;
};

}  // namespace zel::db
