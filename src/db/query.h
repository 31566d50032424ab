#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "core/variant.h"
#include "db/connection.h"

namespace zel::db {

// Answers of reference queries kept for the length of one operation: a query opened again with
// the same parameter values answers the rows of its first run without going to the database.
// Only for rows the operation itself never writes (product tax data, sub-group trees), whose
// answer cannot change while the operation runs.
class ReadCache {
 public:
  void clear() { rows_.clear(); }
  size_t size() const { return rows_.size(); }

 private:
  friend class Query;
  std::unordered_map<std::string, RowSet> rows_;  // by component name and parameter values
};

// A statement component of the module (query `adq…` or command `acm…`), named after its
// component. Its text comes from the statement catalogue for the connection's engine. Parameter
// values persist between executions, exactly as the module relies on: a parameter keeps the last
// value set until it is set again.
class Query {
 public:
  explicit Query(std::string component_name);
  // A component whose text is given here instead of the catalogue, the same for both engines
  // (the driver's own work and the tests).
  Query(std::string component_name, std::string text);

  const std::string& name() const { return name_; }

  // Sets a parameter by name (without ':'). An unknown name raises ParameterNotFoundError naming
  // the parameter.
  void set_param(const std::string& name, const Variant& value);
  Variant param(const std::string& name) const;
  // The parameter names of the statement, in order of first appearance.
  std::vector<std::string> param_names() const;

  // Query: runs with the current parameter values and fetches every row; the cursor is on the
  // first row. Open again to re-run (the module's OpenADOQuery closes and opens).
  void open(Connection& connection);
  // Open, or the rows the cache holds for this query with the same parameter values. An answer
  // taken from the cache runs no statement.
  void open_cached(Connection& connection, ReadCache& cache);
  // Opens queries whose parameter values do not depend on each other's answers, in order, as
  // open would one after the other; PostgreSQL waits for the server once for all of them. When
  // one fails, those before it hold their rows and those after it are closed.
  static void open_together(Connection& connection, const std::vector<Query*>& queries);
  // Reads into the cache, together, the answers of those queries that it does not hold yet,
  // so that open_cached with the same parameter values later runs no statement. For reads that
  // are asked one by one further on (a product's tax data as each item is written). SQLite has
  // no waits to save: there the queries run when they are asked.
  static void prefetch(Connection& connection, ReadCache& cache, const std::vector<Query*>& queries);
  void close();
  bool active() const { return active_; }
  // Command: runs with the current parameter values and answers the rows affected.
  long execute(Connection& connection);
  // Command whose row count nobody reads: see Connection::execute_pipelined for when its
  // failure is raised.
  void execute_pipelined(Connection& connection, Connection::Failure failure);

  size_t record_count() const { return rows_.rows.size(); }
  bool eof() const { return !active_ || row_ >= rows_.rows.size(); }
  bool is_empty() const { return rows_.rows.empty(); }
  void first() { row_ = 0; }
  void next() { ++row_; }

  // Field of the current row by name (case-insensitive). An unknown name raises
  // FieldNotFoundError. Reading past the last row raises Error.
  const Variant& field(const std::string& name) const;
  bool has_field(const std::string& name) const;
  std::string as_string(const std::string& name) const { return field(name).as_string(); }
  double as_float(const std::string& name) const { return field(name).as_float(); }
  int64_t as_integer(const std::string& name) const { return field(name).as_integer(); }
  DateTime as_date_time(const std::string& name) const { return field(name).as_date_time(); }
  bool is_null(const std::string& name) const { return field(name).is_empty(); }
  const RowSet& rows() const { return rows_; }

 private:
  void load_text(Engine engine);
  // The parameters as the connection takes them. The names and values are written again on every
  // run into the same vector, which keeps its memory between runs.
  const std::vector<NamedValue>& bound() const;
  // Appends a parameter name the statement text has.
  void add_param(const std::string& name);
  // This query with its current parameter values, as ReadCache keeps its answer.
  std::string cache_key() const;
  // Position of a parameter in param_order_, found without regard to case; -1 when absent.
  long param_index(const std::string& name) const;

  std::string name_;
  std::string text_;
  bool text_loaded_ = false;
  bool fixed_text_ = false;  // given at construction, not from the catalogue
  Engine text_engine_ = Engine::SQLite;
  std::vector<std::string> param_order_;  // upper case
  // Each name of param_order_ by its position, found in any case; it grows with param_order_.
  std::unordered_map<std::string, size_t, TextHash, TextEqual> param_positions_;
  std::vector<Variant> params_;           // by position in param_order_; unset is unassigned
  mutable std::vector<NamedValue> bound_;
  RowSet rows_;
  size_t row_ = 0;
  bool active_ = false;
};

// Fault injection for the failure tests: the n-th statement run (open or execute of any
// component) from now on raises DatabaseError, once; 0 switches it off. The count of runs since
// the last call tells a test how many statements an operation ran.
void inject_failure_at_run(long n);
long statement_runs_since_injection();

}  // namespace zel::db
