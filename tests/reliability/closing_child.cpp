/*
 * Runs closings in a forked child process so reliability tests can stop it at any moment. The
 * constructor forks. The child points the home folder at the options' folder, rebuilds the module
 * instance on the given database and runs setConcluiFechamento on the example table order once per
 * requested closing. After each closing it writes one "sale <number>" or "fail <text>" line to a
 * pipe. The parent reads those lines with a deadline through next_line and ends the child with
 * kill_now or wait. Helpers load the example document once and reopen the demo table between
 * closings, counting each reopening in ZELTESTVISITA.
 */
#include "reliability/closing_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "api/batch.h"
#include "closing/closing_driver.h"
#include "db/connection.h"
#include "db/schema.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"

namespace zel::test_support {
namespace {

// Loops until the whole line is written, retrying on EINTR and short writes. Any other error, or a
// zero-byte write, ends the child with status 4, since a throw would surface as a second "fail"
// line.
void write_line(int fd, std::string line) {
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(4);
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// True only when the demo table's row exists and its status is "D".
bool table_is_free(db::Connection& connection) {
  const db::RowSet rows = connection.query(
      "SELECT IDSTMESAAUX FROM MESA WHERE CDFILIAL = '0001' AND CDLOJA = '001' AND NRMESA = '001'",
      {});
  return !rows.rows.empty() && rows.rows[0][0].as_string() == "D";
}

// The child's whole life: never returns, never runs the parent's exit handlers.
[[noreturn]] void run_child(const ChildOptions& options, int fd) {
  int status = 0;
  try {
    DsDirCad = options.home + "/";
    set_sale_log_folder("");
    // Drops the module copied from the parent's memory at fork, so the child works on a fresh
    // instance and its own connection.
    TrdmFuncoesGeral::destroy_instance();
    TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
    module.use_database(options.url);
    for (int i = 0; i < options.closings; ++i) {
      if (options.reopen_table) reopen_table_order(module.adcFuncoesGerais());
      api::ClosingDocument closing = api::parse_closing_document(example_table_order());
      const Variant result =
          setConcluiFechamento(TrdmFuncoesGeral::instance(), {closing.datasets.slots.begin(), closing.datasets.slots.end()},
                               closing.params, closing.output);
      // A ten-character result is read as a sale number, and anything else is reported as a
      // failure text.
      const std::string text = result.as_string();
      write_line(fd, (text.size() == 10 ? "sale " : "fail ") + text);
    }
  } catch (const std::exception& e) {
    // An exception ends the loop early, and exit status 3 tells the parent the run stopped there.
    write_line(fd, std::string("fail ") + e.what());
    status = 3;
  }
  ::_exit(status);
}

}  // namespace

const nlohmann::ordered_json& example_table_order() {
  // Read and parsed on first call from the source tree, then reused for the life of the process.
  static const nlohmann::ordered_json doc = [] {
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/examples/table_order.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::ordered_json::parse(text.str());
  }();
  return doc;
}

// Creates the visit table with a single row starting at 1.
void create_visit_counter(db::Connection& connection) {
  connection.execute_script(
      "CREATE TABLE ZELTESTVISITA (QTVISITAS INTEGER NOT NULL);"
      "INSERT INTO ZELTESTVISITA (QTVISITAS) VALUES (1);");
}

// Runs in one transaction. Only when the table is free does it replay the demo script, mark the
// table "O" and add one visit. A busy table is left alone and the empty transaction commits.
void reopen_table_order(db::Connection& connection) {
  connection.begin();
  try {
    if (table_is_free(connection)) {
      // The demo rows are written with ON CONFLICT DO NOTHING: only the cleared visit returns.
      connection.execute_script(*db::schema_file("demo.sql"));
      connection.execute_script(
          "UPDATE MESA SET IDSTMESAAUX = 'O' WHERE CDFILIAL = '0001' AND CDLOJA = '001' "
          "AND NRMESA = '001';"
          "UPDATE ZELTESTVISITA SET QTVISITAS = QTVISITAS + 1;");
    }
  } catch (...) {  // guarded step: leave no half-open visit, then report
    connection.rollback();
    throw;
  }
  connection.commit();
}

// The pipe carries the child's lines to the parent. The parent keeps only the read end, so it sees
// end of file once the child exits.
ClosingChild::ClosingChild(const ChildOptions& options) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child closes its read end and never returns from run_child.
  if (pid_ == 0) {
    ::close(fds[0]);
    run_child(options, fds[1]);
  }
  ::close(fds[1]);
  read_fd_ = fds[0];
}

// A child still running is killed and reaped before the pipe is closed.
ClosingChild::~ClosingChild() {
  if (pid_ > 0) kill_now();
  if (read_fd_ >= 0) ::close(read_fd_);
}

// A complete line already buffered is returned first. Otherwise the call polls for the time left
// and appends whatever arrives. It returns nullopt on timeout, on end of file or on error. A
// partial line stays in buffer_ for the next call.
std::optional<std::string> ClosingChild::next_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{read_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::read(read_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // the child ended
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// SIGKILL, then a reap that retries on EINTR. pid_ becomes -1 so the destructor does not act
// again.
void ClosingChild::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// Returns the child's exit status, or -1 if it was ended by a signal or has already been reaped.
int ClosingChild::wait() {
  if (pid_ <= 0) return -1;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Collects lines until the child ends or two seconds pass with no complete line.
std::vector<std::string> ClosingChild::remaining_lines() {
  std::vector<std::string> lines;
  while (auto line = next_line(std::chrono::milliseconds(2000))) lines.push_back(*line);
  return lines;
}

}  // namespace zel::test_support
