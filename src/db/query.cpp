/*
 * Runs statement components against a Connection. Each Query takes its text from the catalogue for
 * the connection's engine (or keeps the text it was given), records parameter names in order of
 * first appearance, and hands the current values by position on every run. Answers land in a
 * RowSet read through a row cursor; open_cached and prefetch key a ReadCache by component name and
 * typed parameter text, so a repeated read runs nothing. Each open, execute, pipelined execute and
 * open_together run counts toward the fault-injection hook before the timed database call.
 */
#include "db/query.h"

#include <algorithm>
#include <unordered_set>

#include "core/error.h"
#include "core/text.h"
#include "core/time_accounts.h"
#include "db/named_parameters.h"
#include "db/value_text.h"
#include "statements/catalogue.h"

namespace zel::db {

Query::Query(std::string component_name) : name_(std::move(component_name)) {}

Query::Query(std::string component_name, std::string text)
    : name_(std::move(component_name)), text_(std::move(text)), text_loaded_(true) {
  for (const std::string& n : parameter_names(text_)) add_param(n);
  fixed_text_ = true;
}

void Query::add_param(const std::string& name) {
  // emplace only succeeds for a name the map does not hold yet, so a name that appears twice in
  // the text keeps its first position and param_order_ gets no duplicate.
  if (param_positions_.emplace(name, param_order_.size()).second) param_order_.push_back(name);
}

void Query::load_text(Engine engine) {
  // A fixed text is never reloaded; a catalogue text is reloaded only when the engine changes.
  if (fixed_text_ || (text_loaded_ && text_engine_ == engine)) return;
  text_ = statements::statement_text(name_, engine);
  text_engine_ = engine;
  text_loaded_ = true;
  // The dialects of one statement share their parameter names; a name that only one of them
  // has is added, so values set earlier are kept either way.
  for (const std::string& n : parameter_names(text_)) add_param(n);
}

long Query::param_index(const std::string& name) const {
  const auto it = param_positions_.find(std::string_view(name));
  return it == param_positions_.end() ? -1 : static_cast<long>(it->second);
}

void Query::set_param(const std::string& name, const Variant& value) {
  // Before any run the names come from the text for text_engine_, which is SQLite until a
  // connection was used.
  if (!text_loaded_) load_text(text_engine_);
  const long i = param_index(name);
  if (i < 0) throw ParameterNotFoundError(name);
  // load_text may have added names since the last set, so params_ grows to match; the new slots
  // stay unassigned.
  params_.resize(param_order_.size());
  params_[static_cast<size_t>(i)] = value;
}

Variant Query::param(const std::string& name) const {
  const long i = param_index(name);
  if (i < 0) throw ParameterNotFoundError(name);
  // A known name whose slot was never reached by a set answers an unassigned Variant.
  return static_cast<size_t>(i) < params_.size() ? params_[static_cast<size_t>(i)] : Variant();
}

std::vector<std::string> Query::param_names() const {
  if (!text_loaded_) const_cast<Query*>(this)->load_text(text_engine_);
  return param_order_;
}

const std::vector<NamedValue>& Query::bound() const {
  bound_.resize(param_order_.size());
  for (size_t i = 0; i < param_order_.size(); ++i) {
    bound_[i].name = param_order_[i];
    // Positions past the end of params_ go to the connection as null.
    bound_[i].value = i < params_.size() ? params_[i] : Variant::null();
  }
  return bound_;
}

namespace {
// Statement runs counted for the fault-injection hook; 0 in `fail_at` means no fault.
long statement_runs = 0;
long fail_at = 0;

void count_run(const std::string& component) {
  ++statement_runs;
  if (fail_at != 0 && statement_runs == fail_at) {
    // Cleared before throwing so the fault fires once; statement_runs keeps counting for
    // statement_runs_since_injection.
    fail_at = 0;
    throw DatabaseError("injected failure of " + component);
  }
}
}  // namespace

void inject_failure_at_run(long n) {
  statement_runs = 0;
  fail_at = n;
}

long statement_runs_since_injection() { return statement_runs; }

void Query::open(Connection& connection) {
  // Closed first, so a run that throws leaves the query closed instead of showing the previous
  // rows.
  close();
  count_run(name_);
  load_text(connection.engine());
  const time_accounts::Scope timed(time_accounts::Account::kDatabase);
  rows_ = connection.query(text_, bound());
  row_ = 0;
  active_ = true;
}

std::string Query::cache_key() const {
  // The key tells every value apart by its type and its exact text.
  std::string key = name_;
  for (const NamedValue& v : bound()) {
    // The separator and a digit for the value's type keep values apart: the integer 1 and the text
    // "1" differ in that digit, and a Float is written by float_text rather than as_string.
    key += '\x1f';
    key += static_cast<char>('0' + static_cast<int>(v.value.type()));
    switch (v.value.type()) {
      case Variant::Type::Float:
        key += float_text(v.value.as_float());
        break;
      case Variant::Type::DateTime:
        key += date_time_text(v.value.as_date_time());
        break;
      default:
        key += v.value.as_string();
        break;
    }
  }
  return key;
}

void Query::open_cached(Connection& connection, ReadCache& cache) {
  // Loaded before cache_key, because the key is built from bound(), whose names come from the
  // loaded text.
  load_text(connection.engine());
  std::string key = cache_key();
  const auto it = cache.rows_.find(key);
  if (it == cache.rows_.end()) {
    open(connection);
    // The cache keeps its own RowSet, so closing or reopening this query does not change the
    // cached answer.
    cache.rows_.emplace(std::move(key), rows_);
    return;
  }
  close();
  rows_ = it->second;
  active_ = true;
}

void Query::prefetch(Connection& connection, ReadCache& cache, const std::vector<Query*>& queries) {
  // SQLite runs in the process and never waits for a server: reading ahead would only add the
  // queries that nobody asks for in the end.
  if (connection.engine() == Engine::SQLite) return;
  std::vector<Query*> missing;
  std::vector<std::string> keys;
  std::unordered_set<std::string> asked;  // the same key twice in one call is read once
  for (Query* q : queries) {
    q->load_text(connection.engine());
    std::string key = q->cache_key();
    // Two queries with the same key in one call: only the first is opened, and the second is left
    // as it was.
    if (cache.rows_.count(key) != 0 || !asked.insert(key).second) continue;
    missing.push_back(q);
    keys.push_back(std::move(key));
  }
  if (missing.empty()) return;
  open_together(connection, missing);
  // Reached only when open_together returned; after a failure nothing is cached.
  for (size_t i = 0; i < missing.size(); ++i) cache.rows_.emplace(keys[i], missing[i]->rows_);
}

void Query::open_together(Connection& connection, const std::vector<Query*>& queries) {
  std::vector<Connection::QueryRun> runs;
  runs.reserve(queries.size());
  for (Query* q : queries) {
    // Closed before the run, so a query whose run got no answer stays closed.
    q->close();
    count_run(q->name_);
    q->load_text(connection.engine());
    runs.push_back({&q->text_, q->bound(), {}, false});
  }
  auto take_answers = [&] {
    size_t i = 0;
    for (Query* q : queries) {
      Connection::QueryRun& run = runs[i++];
      // An unanswered run leaves its query closed, as open_together promises for those after a
      // failure.
      if (!run.answered) continue;
      q->rows_ = std::move(run.rows);
      q->row_ = 0;
      q->active_ = true;
    }
  };
  const time_accounts::Scope timed(time_accounts::Account::kDatabase);
  try {
    connection.query_together(runs);
  } catch (...) {  // not a guard: the answers that came are kept and the failure goes on
    // The answers that arrived before the failure are handed to their queries, then the failure is
    // rethrown.
    take_answers();
    throw;
  }
  take_answers();
}

void Query::close() {
  active_ = false;
  rows_ = RowSet{};
  row_ = 0;
}

long Query::execute(Connection& connection) {
  count_run(name_);
  load_text(connection.engine());
  const time_accounts::Scope timed(time_accounts::Account::kDatabase);
  return connection.execute(text_, bound());
}

void Query::execute_pipelined(Connection& connection, Connection::Failure failure) {
  count_run(name_);
  load_text(connection.engine());
  const time_accounts::Scope timed(time_accounts::Account::kDatabase);
  connection.execute_pipelined(text_, bound(), failure);
}

namespace {
std::vector<std::string>::const_iterator find_column(const RowSet& rows, const std::string& name) {
  return std::find_if(rows.columns.begin(), rows.columns.end(),
                      [&](const std::string& column) { return SameText(column, name); });
}
}  // namespace

bool Query::has_field(const std::string& name) const {
  return find_column(rows_, name) != rows_.columns.end();
}

const Variant& Query::field(const std::string& name) const {
  const auto it = find_column(rows_, name);
  if (it == rows_.columns.end()) throw FieldNotFoundError(name);
  if (eof()) throw Error(name_ + ": no current row to read field '" + name + "' from");
  // The column's index is its iterator's offset in the column list, the same position it has in
  // every row.
  return rows_.rows[row_][static_cast<size_t>(it - rows_.columns.begin())];
}

}  // namespace zel::db
