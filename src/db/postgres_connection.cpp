#include "db/postgres_connection.h"

#include <libpq-fe.h>

#include <memory>

#include "core/error.h"
#include "core/text.h"
#include "core/trace_flush.h"
#include "db/named_parameters.h"
#include "db/value_text.h"

namespace zel::db {
namespace {

// Type OIDs of the built-in types (pg_type.h), the ones the results are read by.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

using Result = PostgresConnection::Result;

std::string trimmed(const char* message) {
  return Trim(message ? message : "");
}

// The server's message on one line: severity, the primary text and its detail. The full report
// carries a caret diagram of the statement over several lines, which would split the one-line
// entries of the daily logs and reach front ends as noise.
std::string one_line_error(const PGresult* r) {
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY);
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  if (!primary) return trimmed(PQresultErrorMessage(r));
  std::string message = std::string(severity ? severity : "ERROR") + ":  " + primary;
  if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL)) {
    message += " (" + trimmed(detail) + ")";
  }
  return message;
}

void check(const Result& result, pg_conn* conn) {
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  throw DatabaseError(result ? one_line_error(result.get()) : trimmed(PQerrorMessage(conn)));
}

// The result of the next query of a pipeline, with the NULL that ends its results consumed.
Result next_pipeline_result(pg_conn* conn) {
  Result r(PQgetResult(conn));
  if (r && PQresultStatus(r.get()) != PGRES_PIPELINE_SYNC) {
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
  }
  return r;
}

bool succeeded(const Result& r) {
  const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

Variant column_value(const PGresult* r, int row, int col) {
  if (PQgetisnull(r, row, col)) return Variant::null();
  const std::string text(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
  switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
      return Variant(static_cast<int64_t>(std::stoll(text)));
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return Variant(std::stod(text));
    case kBool:
      return Variant(text == "t");
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      if (auto dt = parse_date_time_text(text.substr(0, text.find_first_of("+-", 19)))) {
        return Variant(*dt);
      }
      return Variant(text);
    default:
      return Variant(text);
  }
}

}  // namespace

void PostgresConnection::ResultDeleter::operator()(pg_result* r) const {
  PQclear(r);
}

PostgresConnection::PostgresConnection(const std::string& url)
    : description_(url_without_password(url)) {
  conn_ = PQconnectdb(url.c_str());
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError("PostgreSQL: cannot connect to database '" + description_ +
                        "': " + message);
  }
}

PostgresConnection::~PostgresConnection() {
  close();
}

void PostgresConnection::close() {
  prepared_.clear();  // prepared statements live and die with the server session
  if (conn_ != nullptr) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
}

pg_conn* PostgresConnection::handle() const {
  if (conn_ == nullptr) {
    throw DatabaseError("PostgreSQL: the connection to '" + description_ + "' is closed");
  }
  return conn_;
}

void PostgresConnection::set_up_session() {
  if (PQsetClientEncoding(handle(), "UTF8") != 0) {
    throw DatabaseError(trimmed(PQerrorMessage(conn_)));
  }
  execute_script("SET DateStyle = 'ISO, YMD'; SET client_min_messages = WARNING");
}

void PostgresConnection::begin() {
  execute_script("BEGIN");
}
void PostgresConnection::commit() {
  flush_trace();
  // A transaction the server has aborted would end with a rollback that COMMIT reports as
  // success; say so instead.
  if (conn_ != nullptr && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    execute_script("ROLLBACK");
    throw DatabaseError(
        "PostgreSQL: the transaction was aborted by an earlier error and has "
        "been rolled back");
  }
  execute_script("COMMIT");
}

void PostgresConnection::rollback() {
  if (in_transaction()) execute_script("ROLLBACK");
  flush_trace_quietly();
}

bool PostgresConnection::in_transaction() const {
  if (conn_ == nullptr) return false;
  const PGTransactionStatusType s = PQtransactionStatus(conn_);
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

const PostgresConnection::Prepared& PostgresConnection::prepare(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return it->second;
  const RewrittenStatement r = rewrite_named_parameters(sql, PlaceholderStyle::DollarNumber);
  Prepared p{"zel_" + std::to_string(prepared_.size() + 1), r.names};
  std::string head = Trim(sql);
  while (head.rfind("--", 0) == 0) {  // leading comment lines
    const size_t end = head.find('\n');
    head = end == std::string::npos ? std::string() : Trim(head.substr(end + 1));
  }
  head = UpperCase(head.substr(0, 9));
  for (const char* word : {"SAVEPOINT", "RELEASE", "ROLLBACK", "COMMIT", "BEGIN"}) {
    if (head.rfind(word, 0) == 0) p.transaction_control = true;
  }
  // A statement the server refuses to prepare (a table or column it lacks) must not abort the
  // caller's transaction either: the first run of a statement prepares it under a savepoint.
  const bool guarded = PQtransactionStatus(handle()) == PQTRANS_INTRANS && !p.transaction_control;
  if (guarded) execute_script("SAVEPOINT zel_prepare");
  Result result(PQprepare(conn_, p.statement_name.c_str(), r.text.c_str(),
                          static_cast<int>(r.names.size()), nullptr));
  if (guarded) {
    execute_script(succeeded(result)
                       ? "RELEASE SAVEPOINT zel_prepare"
                       : "ROLLBACK TO SAVEPOINT zel_prepare; RELEASE SAVEPOINT zel_prepare");
  }
  check(result, conn_);
  return prepared_.emplace(sql, std::move(p)).first->second;
}

long PostgresConnection::run(const std::string& sql, const std::vector<NamedValue>& params,
                             RowSet* rows) {
  const Prepared& p = prepare(sql);
  std::vector<std::string> texts(p.names.size());
  std::vector<const char*> values(p.names.size(), nullptr);
  for (size_t i = 0; i < p.names.size(); ++i) {
    const Variant* v = find_named_value(params, p.names[i], i);
    if (v == nullptr) throw DatabaseError("No value for parameter '" + p.names[i] + "'");
    switch (v->type()) {
      case Variant::Type::Unassigned:
      case Variant::Type::Null:
        continue;  // NULL
      case Variant::Type::Float:
        texts[i] = float_text(v->as_float());
        break;
      case Variant::Type::Boolean:
        texts[i] = v->as_boolean() ? "1" : "0";
        break;
      case Variant::Type::DateTime:
        texts[i] = date_time_text(v->as_date_time());
        break;
      case Variant::Type::Array:
        throw DatabaseError("Parameter '" + p.names[i] + "' cannot take an array value");
      default:
        texts[i] = v->as_string();
        break;
    }
    values[i] = texts[i].c_str();
  }
  // Inside a transaction a failed statement undoes only itself, as on SQLite (and on the
  // servers the system was written for): the caller may swallow the failure in a guarded step
  // and go on. PostgreSQL alone would abort the whole transaction and turn the later COMMIT
  // into a silent rollback, losing a sale that was reported as recorded.
  Result result =
      PQtransactionStatus(handle()) == PQTRANS_INTRANS && !p.transaction_control
          ? run_under_savepoint(p.statement_name, values)
          : Result(PQexecPrepared(conn_, p.statement_name.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0));
  check(result, conn_);
  if (rows != nullptr) {
    const PGresult* r = result.get();
    const int columns = PQnfields(r);
    const int count = PQntuples(r);
    rows->columns.clear();
    rows->rows.clear();
    for (int c = 0; c < columns; ++c) rows->columns.emplace_back(UpperCase(PQfname(r, c)));
    rows->rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
      std::vector<Variant> values_of_row;
      values_of_row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) values_of_row.push_back(column_value(r, row, c));
      rows->rows.push_back(std::move(values_of_row));
    }
  }
  const char* affected = PQcmdTuples(result.get());
  return affected && *affected ? std::stol(affected) : 0;
}

// SAVEPOINT, the statement and RELEASE go to the server together in one pipeline, so the
// guard costs no extra round trip; only a failure takes one more, to roll back to the savepoint.
Result PostgresConnection::run_under_savepoint(const std::string& statement_name,
                                               const std::vector<const char*>& values) {
  static const char* const kSavepoint = "SAVEPOINT zel_statement";
  static const char* const kRelease = "RELEASE SAVEPOINT zel_statement";
  if (PQenterPipelineMode(conn_) != 1 ||
      PQsendQueryParams(conn_, kSavepoint, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
      PQsendQueryPrepared(conn_, statement_name.c_str(), static_cast<int>(values.size()),
                          values.data(), nullptr, nullptr, 0) != 1 ||
      PQsendQueryParams(conn_, kRelease, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
      PQpipelineSync(conn_) != 1) {
    const std::string message = trimmed(PQerrorMessage(conn_));
    close();  // a half-sent pipeline leaves the session unusable
    throw DatabaseError("PostgreSQL: " + message);
  }
  const Result savepoint = next_pipeline_result(conn_);
  Result result = next_pipeline_result(conn_);
  const Result release = next_pipeline_result(conn_);
  const Result sync = next_pipeline_result(conn_);
  PQexitPipelineMode(conn_);
  check(savepoint, conn_);
  if (!succeeded(result)) {
    execute_script("ROLLBACK TO SAVEPOINT zel_statement; RELEASE SAVEPOINT zel_statement");
    return result;  // its error is reported by the caller
  }
  check(release, conn_);
  return result;
}

RowSet PostgresConnection::query(const std::string& sql, const std::vector<NamedValue>& params) {
  RowSet rows;
  run(sql, params, &rows);
  return rows;
}

long PostgresConnection::execute(const std::string& sql, const std::vector<NamedValue>& params) {
  return run(sql, params, nullptr);
}

void PostgresConnection::execute_script(const std::string& sql) {
  Result result(PQexec(handle(), sql.c_str()));
  check(result, conn_);
}

void PostgresConnection::call_procedure(const std::string& name,
                                        const std::vector<NamedValue>& params) {
  // Named notation, so the call does not depend on the order the procedure declares its
  // parameters in. The text is built from the names only; the values still travel as parameters.
  std::string call = "CALL " + name + "(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) call += ", ";
    call += params[i].name + " => :" + params[i].name;
  }
  call += ")";
  run(call, params, nullptr);
}

}  // namespace zel::db
