// zel serve: the network host, the one service every register of a store calls.
#include <cstdlib>
#include <iostream>

#include "cli/command.h"
#include "serve/serve_config.h"

namespace zel::cli {
namespace {

constexpr const char* kUsage = "zel serve [--db URL] [--listen ADDRESS:PORT] [--workers N]";

int serve_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  serve::ServeConfig config;
  config.database_url = take_db_option(args);
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // An option that has no value after it falls through to the usage error. "--db" with no URL
      // ends up there as well, because take_db_option leaves it in args.
      if ((a == "--listen" || a == "--workers") && i + 1 < args.size()) {
        const std::string& value = args[++i];
        if (a == "--listen") {
          serve::parse_listen_address(value, config);
        } else {
          char* end = nullptr;
          const long n = std::strtol(value.c_str(), &end, 10);
          // strtol must use the whole text: "4x" stops at 'x' and is refused, and "0" or "300" are
          // outside 1 to 256.
          if (value.empty() || *end != '\0' || n < 1 || n > 256) {
            return bad_request(out, "--workers: expected a number from 1 to 256, got " + value);
          }
          config.workers = static_cast<int>(n);
        }
      } else {
        return bad_request(out, std::string("usage: ") + kUsage);
      }
    }
    // Settings are loaded only after the whole command line has been accepted, and any exception
    // from them or from the server is answered with exit status 2.
    serve::load_settings(config);
    out.flush();
    return serve::run_server(config, 1);
  } catch (const std::exception& e) {
    return bad_request(out, e.what());
  }
}

const CommandRegistrar serve_registrar("serve", kUsage, &serve_command);

}  // namespace
}  // namespace zel::cli
