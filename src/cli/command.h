#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace zel::cli {

// Exit statuses of the zel command: 0 when the operation returned (also with a message result),
// 1 when it raised, 2 when the request could not be made.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadRequest = 2;

// A subcommand: receives its own arguments (after the subcommand name) and writes its answer.
using Command = std::function<int(const std::vector<std::string>& args, std::ostream& out)>;

struct CommandInfo {
  Command run;
  std::string usage;
};

std::map<std::string, CommandInfo>& commands();

struct CommandRegistrar {
  CommandRegistrar(const std::string& name, std::string usage, Command run) {
    commands()[name] = CommandInfo{std::move(run), std::move(usage)};
  }
};

// Prints {"error": text} and answers exit status 2.
int bad_request(std::ostream& out, const std::string& text);

// A JSON input argument: "-" reads standard input, a text that begins with '{' or '[' is the
// JSON itself, anything else names a file. Throws api::RequestError naming the file and what is
// wrong with it (missing, a directory, unreadable). `what` names the input in messages.
std::string read_json_input(const std::string& arg, const std::string& what);

// Takes "--db URL" out of an argument list; empty when absent.
std::string take_db_option(std::vector<std::string>& args);

// What makes a command line unusable before the command runs, or empty: an option the command
// does not know, "--db" without a URL, a database URL of no known engine, a SQLite file that does
// not exist (only init creates one) or a database that cannot be reached. Checked for every
// command, so none of them starts work it cannot finish.
std::string command_line_problem(const std::string& command, const std::vector<std::string>& args);

}  // namespace zel::cli
