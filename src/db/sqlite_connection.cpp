#include "db/sqlite_connection.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/error.h"
#include "core/text.h"
#include "core/trace_flush.h"
#include "db/named_parameters.h"
#include "db/schema.h"
#include "db/value_text.h"

namespace zel::db {

// Two hosts on one file wait this long for each other's write lock before a statement fails.
constexpr int kBusyTimeoutMs = 30000;

struct SqliteConnection::Prepared {
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> names;
  ~Prepared() { sqlite3_finalize(stmt); }
};

namespace {

// Leaves a statement ready for its next execution on every path, errors included.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

bool is_date_time_type(const char* declared) {
  if (declared == nullptr) return false;
  const std::string t = UpperCase(declared);
  return t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos;
}

Variant column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
      return Variant::null();
    case SQLITE_INTEGER:
      return Variant(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(stmt, i));
    default:
      break;
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  std::string text(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
  const char* declared = sqlite3_column_decltype(stmt, i);
  if (declared == nullptr || is_date_time_type(declared)) {
    // A declared date-time column, or an expression whose text has the date-time shape.
    if (declared != nullptr || text.size() >= 19) {
      if (auto dt = parse_date_time_text(text)) return Variant(*dt);
    }
  }
  return Variant(std::move(text));
}

// The procedures of procedures_sqlite.sql: "-- procedure: NAME" heads each one; its statements
// follow, each ended by ';' at the end of a line.
using ProcedureBook = std::map<std::string, std::vector<std::string>>;

ProcedureBook parse_procedures(const std::string& text) {
  ProcedureBook book;
  std::vector<std::string>* current = nullptr;
  std::string statement;
  const std::string head = "-- procedure:";
  for (const std::string& raw : Split(text, '\n')) {
    const std::string line = TrimRight(raw);
    if (line.rfind(head, 0) == 0) {
      current = &book[UpperCase(Trim(line.substr(head.size())))];
      statement.clear();
      continue;
    }
    if (current == nullptr) continue;
    statement += line;
    statement += '\n';
    if (!line.empty() && line.back() == ';') {
      if (!Trim(statement).empty()) current->push_back(statement);
      statement.clear();
    }
  }
  return book;
}

const ProcedureBook& procedures() {
  static const ProcedureBook book = [] {
    const std::string* text = schema_file("procedures_sqlite.sql");
    return text ? parse_procedures(*text) : ProcedureBook{};
  }();
  return book;
}

// TRUNC(x, n): x truncated toward zero to n decimals, as PostgreSQL's TRUNC(CAST(x AS NUMERIC), n)
// does: the double is first taken at 15 significant digits (what the cast to numeric keeps), so
// 0.29, held as 0.28999999999999998, stays 0.29 while 3 x 0.3333 = 0.9999 becomes 0.99. Money
// statements rely on truncating giving the same cents on both engines.
void sql_trunc(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const int decimals = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  const double value = sqlite3_value_double(argv[0]);
  char text[64];
  // printf's "%.15g" text; to_chars with a precision is specified to write the same.
  const std::to_chars_result general =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  std::string s(text, general.ptr);
  if (s.find_first_of("eEnN") != std::string::npos) {
    // Exponent form: a magnitude beyond 1e15 (or not a number) has no decimals to cut; a tiny
    // one is written out in full first.
    if (!(std::fabs(value) < 1)) {
      sqlite3_result_double(context, value);
      return;
    }
    std::snprintf(text, sizeof text, "%.20f", std::strtod(s.c_str(), nullptr));
    s = text;
  }
  const size_t point = s.find('.');
  if (point != std::string::npos) {
    const size_t keep = decimals > 0 ? point + 1 + static_cast<size_t>(decimals) : point;
    if (keep < s.size()) s.resize(keep);
  }
  sqlite3_result_double(context, std::strtod(s.c_str(), nullptr) + 0.0);
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path) : path_(path) {
  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_directory(folder, ec)) {
    throw DatabaseError("SQLite: cannot open database '" + path + "': the folder '" +
                        folder.string() + "' does not exist");
  }
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseError("SQLite: cannot open database '" + path + "': " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_create_function_v2(db_, "TRUNC", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             &sql_trunc, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_, "TRUNC", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             &sql_trunc, nullptr, nullptr, nullptr);
}

SqliteConnection::~SqliteConnection() {
  close();
}

void SqliteConnection::close() {
  prepared_.clear();  // statements first: the handle closes only when none is left
  failure_.clear();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

sqlite3* SqliteConnection::handle() const {
  if (db_ == nullptr) throw DatabaseError("SQLite: the connection to '" + path_ + "' is closed");
  return db_;
}

void SqliteConnection::fail(const std::string& what) const {
  std::string message = db_ ? sqlite3_errmsg(db_) : "not connected";
  if (!what.empty()) message += " (" + what + ")";
  throw DatabaseError(message);
}

void SqliteConnection::set_up_session() {
  // WAL lets readers go on while one host writes; FULL syncs every commit, so a recorded sale
  // survives a power cut; the busy timeout makes a second host wait for the write lock instead
  // of failing at once.
  sqlite3_busy_timeout(handle(), kBusyTimeoutMs);
  execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

void SqliteConnection::begin() {
  // IMMEDIATE takes the write lock at once: a transaction that only upgraded from a read lock
  // later could fail with SQLITE_BUSY instead of waiting, when another host wrote in between.
  execute_script("BEGIN IMMEDIATE");
}

void SqliteConnection::commit() {
  flush_trace();
  if (!failure_.empty()) {
    const std::string message = failure_;
    rollback();
    throw DatabaseError(message);
  }
  execute_script("COMMIT");
}

void SqliteConnection::rollback() {
  failure_.clear();
  if (in_transaction()) execute_script("ROLLBACK");
  flush_trace_quietly();
}

void SqliteConnection::execute_pipelined(const std::string& sql,
                                         const std::vector<NamedValue>& params, Failure failure) {
  try {
    run(sql, params, nullptr);
  } catch (const DatabaseError& e) {
    if (failure == Failure::FailsTransaction && in_transaction()) failure_ = e.what();
    throw;
  }
}

bool SqliteConnection::in_transaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

SqliteConnection::Prepared& SqliteConnection::prepare(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return *it->second;
  const RewrittenStatement r = rewrite_named_parameters(sql, PlaceholderStyle::QuestionNumber);
  auto p = std::make_unique<Prepared>();
  p->names = r.names;
  if (sqlite3_prepare_v3(handle(), r.text.c_str(), static_cast<int>(r.text.size()),
                         SQLITE_PREPARE_PERSISTENT, &p->stmt, nullptr) != SQLITE_OK) {
    fail("");
  }
  if (p->stmt == nullptr) throw DatabaseError("SQLite: empty statement");
  return *prepared_.emplace(sql, std::move(p)).first->second;
}

long SqliteConnection::run(const std::string& sql, const std::vector<NamedValue>& params,
                           RowSet* rows) {
  if (!failure_.empty()) throw DatabaseError(failure_);
  Prepared& p = prepare(sql);
  ResetOnExit reset{p.stmt};
  for (size_t i = 0; i < p.names.size(); ++i) {
    const Variant* v = find_named_value(params, p.names[i], i);
    if (v == nullptr) throw DatabaseError("No value for parameter '" + p.names[i] + "'");
    const int n = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    switch (v->type()) {
      case Variant::Type::Unassigned:
      case Variant::Type::Null:
        rc = sqlite3_bind_null(p.stmt, n);
        break;
      case Variant::Type::Integer:
        rc = sqlite3_bind_int64(p.stmt, n, v->as_integer());
        break;
      case Variant::Type::Float:
        rc = sqlite3_bind_double(p.stmt, n, v->as_float());
        break;
      case Variant::Type::Boolean:
        rc = sqlite3_bind_int(p.stmt, n, v->as_boolean() ? 1 : 0);
        break;
      case Variant::Type::DateTime: {
        const std::string text = date_time_text(v->as_date_time());
        rc = sqlite3_bind_text(p.stmt, n, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      case Variant::Type::Text: {
        const std::string text = v->as_string();
        rc = sqlite3_bind_text(p.stmt, n, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
        break;
      }
      case Variant::Type::Array:
        throw DatabaseError("Parameter '" + p.names[i] + "' cannot take an array value");
    }
    if (rc != SQLITE_OK) fail(p.names[i]);
  }
  if (rows != nullptr) {
    rows->columns.clear();
    rows->rows.clear();
    const int count = sqlite3_column_count(p.stmt);
    for (int c = 0; c < count; ++c)
      rows->columns.push_back(UpperCase(sqlite3_column_name(p.stmt, c)));
  }
  for (;;) {
    const int rc = sqlite3_step(p.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail("");
    if (rows != nullptr) {
      std::vector<Variant> row;
      row.reserve(rows->columns.size());
      for (int c = 0; c < static_cast<int>(rows->columns.size()); ++c) {
        row.push_back(column_value(p.stmt, c));
      }
      rows->rows.push_back(std::move(row));
    }
  }
  return sqlite3_changes(db_);
}

RowSet SqliteConnection::query(const std::string& sql, const std::vector<NamedValue>& params) {
  RowSet rows;
  run(sql, params, &rows);
  return rows;
}

long SqliteConnection::execute(const std::string& sql, const std::vector<NamedValue>& params) {
  return run(sql, params, nullptr);
}

void SqliteConnection::execute_script(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw DatabaseError(message);
  }
}

void SqliteConnection::call_procedure(const std::string& name,
                                      const std::vector<NamedValue>& params) {
  const auto it = procedures().find(UpperCase(name));
  if (it == procedures().end()) {
    throw DatabaseError("SQLite: procedure '" + name + "' does not exist");
  }
  // Like a procedure on a server, it is all or nothing: on its own it runs in a transaction of
  // its own; inside the caller's transaction it joins it.
  const bool own = !in_transaction();
  if (own) begin();
  try {
    for (const std::string& statement : it->second) run(statement, params, nullptr);
  } catch (...) {  // guarded step: undo the procedure's own transaction, then report
    if (own) rollback();
    throw;
  }
  if (own) commit();
}

}  // namespace zel::db
