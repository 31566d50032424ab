#include "db/postgres_connection.h"

#include <libpq-fe.h>

#include <algorithm>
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

void read_rows(const PGresult* r, RowSet& rows) {
  const int columns = PQnfields(r);
  const int count = PQntuples(r);
  rows.columns.clear();
  rows.rows.clear();
  for (int c = 0; c < columns; ++c) rows.columns.emplace_back(UpperCase(PQfname(r, c)));
  rows.rows.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    std::vector<Variant> values_of_row;
    values_of_row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) values_of_row.push_back(column_value(r, row, c));
    rows.rows.push_back(std::move(values_of_row));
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
  pending_.clear();
  failure_.clear();
  lost_ = false;
  began_ = false;
  if (conn_ != nullptr) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
}

void PostgresConnection::lose() {
  prepared_.clear();
  pending_.clear();
  failure_.clear();
  if (conn_ != nullptr) {
    PQfinish(conn_);
    conn_ = nullptr;
  }
  lost_ = true;
}

bool PostgresConnection::broken() const {
  return lost_ || (conn_ != nullptr && PQstatus(conn_) == CONNECTION_BAD);
}

pg_conn* PostgresConnection::handle() const {
  if (lost_) {
    throw DatabaseError("PostgreSQL: the connection to '" + description_ +
                        "' was lost; what its transaction held was not committed");
  }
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

// BEGIN travels with the first statement of the transaction instead of costing a round trip of
// its own.
void PostgresConnection::begin() {
  handle();
  began_ = true;
  enter_pipeline();
  send_command("BEGIN");
  pending_.push_back(false);
}

void PostgresConnection::commit() {
  flush_trace();
  if (broken()) {
    // The server ended the session and with it the transaction: nothing to commit, and saying
    // so is the caller's only way to know.
    began_ = false;
    handle();
    throw DatabaseError("PostgreSQL: the connection to '" + description_ +
                        "' was lost before the commit: " + trimmed(PQerrorMessage(conn_)));
  }
  began_ = false;
  if (!failure_.empty()) {
    const std::string message = failure_;
    rollback();
    throw DatabaseError(message);
  }
  if (!pending_.empty()) {
    // The pipelined commands and the COMMIT go together; a failure among them leaves nothing
    // committed, and the transaction is rolled back here as a failed COMMIT would end it.
    send_command("COMMIT");
    const Batch batch = finish_pipeline(1);
    if (!batch.failure.empty()) {
      rollback();
      throw DatabaseError(batch.failure);
    }
    check(batch.tail[0], conn_);
    return;
  }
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
  failure_.clear();
  began_ = false;
  if (broken()) {
    // Nothing to send: the server rolled back what the lost session held.
    pending_.clear();
    flush_trace_quietly();
    return;
  }
  if (!pending_.empty()) {
    // Whatever the pipelined commands came to is undone with the rest.
    send_command("ROLLBACK");
    finish_pipeline(1);
  }
  if (in_transaction()) execute_script("ROLLBACK");
  flush_trace_quietly();
}

bool PostgresConnection::in_transaction() const {
  if (broken()) return began_;
  if (conn_ == nullptr) return false;
  if (!pending_.empty()) return true;
  const PGTransactionStatusType s = PQtransactionStatus(conn_);
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool PostgresConnection::inside_block() const {
  return !pending_.empty() || PQtransactionStatus(handle()) == PQTRANS_INTRANS;
}

void PostgresConnection::throw_if_failed() const {
  if (!failure_.empty()) throw DatabaseError(failure_);
}

const PostgresConnection::Prepared& PostgresConnection::prepare(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return it->second;
  // Preparing waits for the server: what is on its way is read first (a statement is new to
  // the connection only once, so this costs nothing in a steady run).
  settle();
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
  ++round_trips_;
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

std::vector<const char*> PostgresConnection::bind(const Prepared& p,
                                                  const std::vector<NamedValue>& params,
                                                  std::vector<std::string>& texts) const {
  texts.assign(p.names.size(), std::string());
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
  return values;
}

long PostgresConnection::run(const std::string& sql, const std::vector<NamedValue>& params,
                             RowSet* rows) {
  throw_if_failed();
  const Prepared& p = prepare(sql);
  std::vector<std::string> texts;
  const std::vector<const char*> values = bind(p, params, texts);
  // Inside a transaction a failed statement undoes only itself, as on SQLite (and on the
  // servers the system was written for): the caller may swallow the failure in a guarded step
  // and go on. PostgreSQL alone would abort the whole transaction and turn the later COMMIT
  // into a silent rollback, losing a sale that was reported as recorded.
  const bool guarded = inside_block() && !p.transaction_control;
  if (!guarded) settle();  // a caller's own SAVEPOINT or RELEASE comes after what was sent
  Result result = guarded ? run_under_savepoint(p.statement_name, values) : Result();
  if (!guarded) {
    ++round_trips_;
    result.reset(PQexecPrepared(conn_, p.statement_name.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0));
  }
  check(result, conn_);
  if (rows != nullptr) read_rows(result.get(), *rows);
  const char* affected = PQcmdTuples(result.get());
  return affected && *affected ? std::stol(affected) : 0;
}

// SAVEPOINT, the statement and RELEASE go to the server together in one pipeline, behind any
// pipelined commands still on their way, so neither the guard nor those commands cost a round
// trip of their own; only a failure takes one more, to roll back to the savepoint.
Result PostgresConnection::run_under_savepoint(const std::string& statement_name,
                                               const std::vector<const char*>& values) {
  enter_pipeline();
  send_command("SAVEPOINT zel_statement");
  send_prepared(statement_name, values);
  send_command("RELEASE SAVEPOINT zel_statement");
  Batch batch = finish_pipeline(3);
  raise(batch);  // an earlier command failed: this statement did not run
  check(batch.tail[0], conn_);
  if (!succeeded(batch.tail[1])) {
    execute_script("ROLLBACK TO SAVEPOINT zel_statement; RELEASE SAVEPOINT zel_statement");
    return std::move(batch.tail[1]);  // its error is reported by the caller
  }
  check(batch.tail[2], conn_);
  return std::move(batch.tail[1]);
}

void PostgresConnection::execute_pipelined(const std::string& sql,
                                           const std::vector<NamedValue>& params,
                                           Failure failure) {
  // Results wait in the server's output until they are read; a bound keeps them well inside the
  // socket's buffers, so the server never blocks on them while libpq is still sending.
  constexpr size_t kMostPendingResults = 300;
  throw_if_failed();
  const Prepared& p = prepare(sql);
  if (p.transaction_control || !inside_block()) {
    run(sql, params, nullptr);
    return;
  }
  std::vector<std::string> texts;
  const std::vector<const char*> values = bind(p, params, texts);
  enter_pipeline();
  const bool alone = failure == Failure::UndoesItself;
  if (alone) {
    send_command("SAVEPOINT zel_statement");
    pending_.push_back(false);
  }
  send_prepared(p.statement_name, values);
  pending_.push_back(alone);
  if (alone) {
    send_command("RELEASE SAVEPOINT zel_statement");
    pending_.push_back(false);
  }
  if (pending_.size() >= kMostPendingResults) settle();
}

void PostgresConnection::query_together(std::vector<QueryRun>& runs) {
  // Answers wait in the server's output until the batch is read; a bound on the queries of one
  // batch keeps answers of a few rows each well inside the socket's buffers, so the server never
  // blocks on them while libpq is still sending.
  constexpr size_t kMostQueriesTogether = 64;
  throw_if_failed();
  std::vector<const Prepared*> prepared;  // map nodes: the pointers outlive later insertions
  prepared.reserve(runs.size());
  for (const QueryRun& run : runs) {
    const Prepared& p = prepare(*run.sql);
    if (p.transaction_control) break;  // a caller's own savepoint is never guarded: one by one
    prepared.push_back(&p);
  }
  if (runs.size() < 2 || prepared.size() != runs.size()) {
    Connection::query_together(runs);
    return;
  }
  for (size_t first = 0; first < runs.size(); first += kMostQueriesTogether) {
    const size_t end = std::min(runs.size(), first + kMostQueriesTogether);
    std::vector<std::vector<std::string>> texts(end - first);
    std::vector<std::vector<const char*>> values(end - first);
    for (size_t i = first; i < end; ++i) {
      values[i - first] = bind(*prepared[i], runs[i].params, texts[i - first]);
    }
    // Inside a transaction each query has a savepoint of its own, as one run alone has.
    const bool guarded = inside_block();
    enter_pipeline();
    for (size_t i = first; i < end; ++i) {
      if (guarded) send_command("SAVEPOINT zel_statement");
      send_prepared(prepared[i]->statement_name, values[i - first]);
      if (guarded) send_command("RELEASE SAVEPOINT zel_statement");
    }
    const size_t per_query = guarded ? 3 : 1;
    Batch batch = finish_pipeline((end - first) * per_query);
    raise(batch);  // a command sent earlier failed: none of these queries ran
    for (size_t i = first; i < end; ++i) {
      const size_t at = (i - first) * per_query;
      if (guarded) check(batch.tail[at], conn_);
      const Result& result = batch.tail[guarded ? at + 1 : at];
      if (!succeeded(result)) {
        // The queries after it were skipped by the server, as they would not have run.
        if (guarded) {
          execute_script("ROLLBACK TO SAVEPOINT zel_statement; RELEASE SAVEPOINT zel_statement");
        }
        check(result, conn_);
      }
      if (guarded) check(batch.tail[at + 2], conn_);
      read_rows(result.get(), runs[i].rows);
      runs[i].answered = true;
    }
  }
}

void PostgresConnection::settle() {
  if (pending_.empty()) return;
  raise(finish_pipeline(0));
}

void PostgresConnection::enter_pipeline() {
  if (PQpipelineStatus(handle()) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) {
    send_failed();
  }
}

void PostgresConnection::send_command(const char* text) {
  if (PQsendQueryParams(conn_, text, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
    send_failed();
  }
}

void PostgresConnection::send_prepared(const std::string& statement_name,
                                       const std::vector<const char*>& values) {
  if (PQsendQueryPrepared(conn_, statement_name.c_str(), static_cast<int>(values.size()),
                          values.data(), nullptr, nullptr, 0) != 1) {
    send_failed();
  }
}

void PostgresConnection::send_failed() {
  const std::string message = trimmed(PQerrorMessage(conn_));
  lose();  // a half-sent pipeline leaves the session unusable
  throw DatabaseError("PostgreSQL: " + message);
}

PostgresConnection::Batch PostgresConnection::finish_pipeline(size_t tail) {
  if (PQpipelineSync(conn_) != 1) send_failed();
  ++round_trips_;
  Batch batch;
  const std::vector<bool> pending = std::move(pending_);
  pending_.clear();
  for (const bool alone : pending) {
    const Result r = next_pipeline_result(conn_);
    const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    // After a failure the server skips the rest of the pipeline, which reads as "aborted".
    if (batch.failure.empty() && !succeeded(r) && s != PGRES_PIPELINE_ABORTED) {
      batch.failure = r ? one_line_error(r.get()) : trimmed(PQerrorMessage(conn_));
      batch.undone_alone = alone;
    }
  }
  for (size_t i = 0; i < tail; ++i) batch.tail.push_back(next_pipeline_result(conn_));
  const Result sync = next_pipeline_result(conn_);
  if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(conn_) != 1) {
    const std::string message = trimmed(PQerrorMessage(conn_));
    lose();
    throw DatabaseError("PostgreSQL: " + (message.empty() ? "the pipeline lost its sync" : message));
  }
  return batch;
}

void PostgresConnection::raise(const Batch& batch) {
  if (batch.failure.empty()) return;
  if (batch.undone_alone) {
    execute_script("ROLLBACK TO SAVEPOINT zel_statement; RELEASE SAVEPOINT zel_statement");
  } else {
    failure_ = batch.failure;
  }
  throw DatabaseError(batch.failure);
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
  handle();
  settle();
  ++round_trips_;
  Result result(PQexec(conn_, sql.c_str()));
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
