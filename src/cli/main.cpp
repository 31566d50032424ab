// The zel command: the command-line front door to the library's operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "cli/command.h"
#include "core/error.h"
#include "db/connection.h"
#include "db/value_text.h"

namespace zel::cli {

// A function-local static, so every CommandRegistrar in other files can add to it during static
// initialization whatever the order in which those files are initialized.
std::map<std::string, CommandInfo>& commands() {
  static std::map<std::string, CommandInfo> all;
  return all;
}

int bad_request(std::ostream& out, const std::string& text) {
  nlohmann::json e;
  e["error"] = text;
  out << e.dump() << "\n";
  return kExitBadRequest;
}

// Turns a failure into an api::RequestError whose message names the input and the reason, so
// callers answer it as a bad request.
std::string read_json_input(const std::string& arg, const std::string& what) {
  if (arg == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin),
                       std::istreambuf_iterator<char>());
  }
  const size_t first = arg.find_first_not_of(" \t\r\n");
  // Leading blanks are skipped, so " [1]" is still taken as JSON text and not as a file name.
  if (first != std::string::npos && (arg[first] == '{' || arg[first] == '[')) return arg;
  // The lambda always throws; its string return type only lets each check be written as return
  // fail(...).
  const auto fail = [&](const std::string& why) -> std::string {
    throw api::RequestError("cannot read " + what + " '" + arg + "': " + why);
  };
  if (arg.empty()) return fail("no file name");
  const int fd = ::open(arg.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  // Closes the descriptor on every way out, including the throws from fail.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return fail("it is a directory");
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is tried again rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

// Only the first --db is taken out of args. A trailing "--db" with nothing after it is left in
// args and gives an empty URL, so the command sees it as a stray argument.
std::string take_db_option(std::vector<std::string>& args) {
  std::string url;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--db" && i + 1 < args.size()) {
      url = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return url;
    }
    if (args[i].rfind("--db=", 0) == 0) {
      url = args[i].substr(5);
      args.erase(args.begin() + static_cast<long>(i));
      return url;
    }
  }
  return url;
}

std::string command_line_problem(const std::string& command,
                                 const std::vector<std::string>& args) {
  // Options each command knows besides --db; "-" alone is standard input, not an option. A
  // command not listed here checks its own command line.
  static const std::map<std::string, std::set<std::string>> known{
      {"init", {"--demo", "--help", "-h"}}, {"close", {}}, {"batch", {}}, {"call", {}},
      {"summary", {}}};
  const auto own = known.find(command);
  // Commands outside the table, such as serve or dataset, are not checked here at all.
  if (own == known.end()) return "";
  std::string url;
  bool url_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--db") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return "--db needs a database URL";
      url = args[++i];
      url_given = true;
    } else if (a.rfind("--db=", 0) == 0) {
      url = a.substr(5);
      url_given = true;
      if (url.empty()) return "--db needs a database URL";
    } else if (a.size() > 1 && a[0] == '-' && a.find_first_not_of("0123456789.,", 1) != std::string::npos &&
               !own->second.count(a)) {
      return "unknown option '" + a + "' for zel " + command;
    }
  }
  // Without --db the command chooses its own database, so there is nothing to check.
  if (!url_given) return "";
  const bool sqlite = url.rfind("sqlite:", 0) == 0;
  if (!sqlite && url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0) {
    return "unknown database URL '" + db::url_without_password(url) +
           "': use sqlite:PATH or postgresql://...";
  }
  // init is skipped because it creates the file, so "sqlite:new.db" is refused for call but
  // accepted for init.
  if (sqlite && command != "init") {
    const std::filesystem::path file(url.substr(7));
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      return "no SQLite database '" + file.string() + "' (zel init creates one)";
    }
    if (std::filesystem::is_directory(file, ec)) {
      return "the SQLite database '" + file.string() + "' is a directory";
    }
  }
  if (sqlite && command == "init") return "";  // init reports its own connection failure
  try {
    // The connection is opened and closed at once, only to learn that the database can be reached.
    db::Connection::open(url)->close();
  } catch (const std::exception& e) {
    return std::string("cannot connect to the database: ") + e.what();
  }
  return "";
}

namespace {

int call_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  api::CallOptions options;
  options.database_url = take_db_option(args);
  if (args.empty() || args.size() > 2) {
    return bad_request(out, "usage: zel call OPERATION [--db URL] [REQUEST_JSON|FILE|-]");
  }
  try {
    const std::string request = args.size() == 2 ? read_json_input(args[1], "request") : "[]";
    out << api::call_text(args[0], request, options).dump() << "\n";
    return kExitOk;
  } catch (const api::RequestError& e) {
    return bad_request(out, e.what());
  } catch (const std::exception& e) {
    nlohmann::json j;
    j["error"] = std::string(e.what());
    out << j.dump() << "\n";
    return kExitFailed;
  }
}

const CommandRegistrar call_registrar("call", "zel call OPERATION [--db URL] [REQUEST_JSON|FILE|-]",
                                      &call_command);

// Commands are listed in the map's order, alphabetical by name.
void usage(std::ostream& out) {
  out << "usage:\n";
  for (const auto& [name, info] : commands()) out << "  " << info.usage << "\n";
}

}  // namespace
}  // namespace zel::cli

int main(int argc, char** argv) {
  using namespace zel::cli;
  // With no subcommand, only the usage goes out, to standard error, and the status is 2.
  if (argc < 2) {
    usage(std::cerr);
    return kExitBadRequest;
  }
  auto it = commands().find(argv[1]);
  if (it == commands().end()) {
    // The error line goes to standard output like every other answer, while the usage goes to
    // standard error.
    std::cout << nlohmann::json{{"error", std::string("unknown command: ") + argv[1]}}.dump()
              << "\n";
    usage(std::cerr);
    return kExitBadRequest;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // The command line is checked before the command runs, so a bad option or an unreachable
  // database never starts any work.
  if (const std::string problem = command_line_problem(it->first, args); !problem.empty()) {
    return bad_request(std::cout, problem);
  }
  // The last guard of the program: whatever escapes a command is answered as one error line,
  // never as an abort with a trace.
  try {
    return it->second.run(args, std::cout);
  } catch (const std::exception& e) {
    std::cout << nlohmann::json{{"error", std::string(e.what())}}.dump() << "\n";
    return kExitFailed;
  }
}
