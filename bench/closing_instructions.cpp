// A fixed number of 10-item table closings, each as a server worker runs it (the document's text
// parsed, the closing run, its envelope written as text), for counting the instructions our
// process spends per closing:
//
//   valgrind --tool=callgrind --toggle-collect='*measured_closings*'
//            build/bench/closing_instructions [URL] [CLOSINGS]   (one command line)
//
// URL defaults to a fresh SQLite file in the temporary folder; CLOSINGS to 20. Two closings run
// before the measured ones, so statements, folders and caches are as in a running worker. The
// program prints the sale number of the last closing and fails when any closing fails.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/batch.h"
#include "api/keyed_closing.h"
#include "core/rounding.h"
#include "dataset/json_reader.h"
#include "support/demo_database.h"
#include "support/table_orders.h"

namespace {

using namespace zel;

std::string ten_item_order() { return bench::table_order_with_items(10).dump(); }

// One closing as a worker runs it; answers the sale number, or the failure's message.
std::string close_once(const std::string& body) {
  api::ClosingDocument closing = api::parse_closing_document(parse_json(body));
  const api::Json envelope = api::closing_runner()(closing, {}).envelope;
  const std::string answer = envelope.dump();
  const api::Json& result = envelope["result"];
  return result.is_string() ? result.get<std::string>() : answer;
}

// The closings counted; kept out of line so that callgrind can collect inside it alone.
__attribute__((noinline)) std::string measured_closings(const std::string& body, int closings) {
  std::string last;
  for (int i = 0; i < closings; ++i) {
    last = close_once(body);
    if (last.size() != 10) return last;
  }
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  const auto home = std::filesystem::temp_directory_path() / "zel-closing-instructions";
  std::string url = argc > 1 ? argv[1] : "";
  const int closings = argc > 2 ? std::atoi(argv[2]) : 20;
  if (url.empty()) {
    std::filesystem::remove(home.string() + ".db");
    url = "sqlite:" + home.string() + ".db";
  }
  bench::use_demo_database(url, home);

  const std::string body = ten_item_order();
  for (int i = 0; i < 2; ++i) {
    const std::string warm = close_once(body);
    if (warm.size() != 10) {
      std::fprintf(stderr, "closing failed: %s\n", warm.c_str());
      return 1;
    }
  }
  const std::string last = measured_closings(body, closings);
  if (last.size() != 10) {
    std::fprintf(stderr, "closing failed: %s\n", last.c_str());
    return 1;
  }
  std::printf("%d closings, last sale %s\n", closings, last.c_str());
  return 0;
}
