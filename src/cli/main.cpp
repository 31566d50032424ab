// The zel command: the command-line front door to the library's operations.
#include <iostream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "cli/command.h"

namespace zel::cli {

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

std::string read_argument_or_stdin(const std::string& arg) {
  if (arg != "-") return arg;
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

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

namespace {

int call_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  api::CallOptions options;
  options.database_url = take_db_option(args);
  if (args.empty() || args.size() > 2) {
    return bad_request(out, "usage: zel call OPERATION [--db URL] [REQUEST_JSON|-]");
  }
  const std::string request = args.size() == 2 ? read_argument_or_stdin(args[1]) : "[]";
  try {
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

const CommandRegistrar call_registrar("call", "zel call OPERATION [--db URL] [REQUEST_JSON|-]",
                                      &call_command);

void usage(std::ostream& out) {
  out << "usage:\n";
  for (const auto& [name, info] : commands()) out << "  " << info.usage << "\n";
}

}  // namespace
}  // namespace zel::cli

int main(int argc, char** argv) {
  using namespace zel::cli;
  if (argc < 2) {
    usage(std::cerr);
    return kExitBadRequest;
  }
  auto it = commands().find(argv[1]);
  if (it == commands().end()) {
    std::cout << nlohmann::json{{"error", std::string("unknown command: ") + argv[1]}}.dump()
              << "\n";
    usage(std::cerr);
    return kExitBadRequest;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.run(args, std::cout);
}
