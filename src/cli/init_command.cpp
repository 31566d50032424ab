// zel init [--db URL] [--demo]: creates the schema (and the demo rows) in a database.
#include <filesystem>
#include <ostream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "core/error.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/value_text.h"
#include "module/exported_variables.h"
#include "module/host_library.h"

namespace zel::cli {
namespace {

constexpr const char* kUsage = "zel init [--db URL] [--demo]";

int64_t table_count(db::Connection& connection) {
  db::Query count("adqTableCount");
  count.open(connection);
  return count.as_integer("QTTABELAS");
}

// The SQLite file of a URL, or empty for another engine.
std::filesystem::path sqlite_file(const std::string& url) {
  return url.rfind("sqlite:", 0) == 0 ? std::filesystem::path(url.substr(7))
                                      : std::filesystem::path();
}

// A file init created for a database it then failed to build is removed, with SQLite's side
// files, so a failed init leaves nothing behind.
void remove_created(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(file.string() + suffix, ec);
  }
}

int init_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  std::string url = take_db_option(args);
  bool demo = false;
  for (const std::string& a : args) {
    if (a == "--demo") {
      demo = true;
    } else if (a == "--help" || a == "-h") {
      out << "usage: " << kUsage << "\n";
      return kExitOk;
    } else {
      return bad_request(out, std::string("unknown argument '") + a + "'; usage: " + kUsage);
    }
  }
  if (url.empty()) {
    url = _GetStringConexZel(system_code_for_executable(executable_file_name()));
    // The default database lives in the home folder's data folder, which belongs to the system:
    // create it on first use. A folder named explicitly with --db must exist already.
    const auto file = sqlite_file(url);
    std::error_code ec;
    if (!file.empty() && std::filesystem::is_directory(DsDirCad, ec)) {
      std::filesystem::create_directories(file.parent_path(), ec);
    }
  }
  const auto file = sqlite_file(url);
  std::error_code ec;
  const bool existed = !file.empty() && std::filesystem::exists(file, ec);

  std::unique_ptr<db::Connection> connection;
  try {
    connection = db::Connection::open(url);
  } catch (const Error& e) {
    return bad_request(out, e.what());
  }
  nlohmann::json answer;
  answer["database"] = connection->description();
  answer["engine"] = db::engine_name(connection->engine());
  try {
    answer["tables_before"] = table_count(*connection);
    db::create_schema(*connection);
    answer["tables_after"] = table_count(*connection);
    if (demo) {
      if (!db::has_demo()) throw Error("this build holds no demo data");
      db::load_demo(*connection);
    }
    answer["demo"] = demo;
  } catch (const std::exception& e) {
    const std::string message = std::string("init of ") + db::engine_name(connection->engine()) +
                                " database '" + connection->description() + "' failed: " + e.what();
    connection->close();
    if (!file.empty() && !existed) remove_created(file);
    nlohmann::json j;
    j["error"] = message;
    out << j.dump() << "\n";
    return kExitFailed;
  }
  out << answer.dump() << "\n";
  return kExitOk;
}

const CommandRegistrar init_registrar("init", kUsage, &init_command);

}  // namespace
}  // namespace zel::cli
