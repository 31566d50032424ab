#pragma once

#include <string>

namespace zel::serve {

// One line per request in the network host's own daily log, "<home>LogServe/access_YYYYMMDD.txt":
//   time <TAB> method route <TAB> operation <TAB> status <TAB> duration ms <TAB> worker
//        <TAB> credential [<TAB> detail]
// Every worker process appends to the same file; each line is one write on a file opened for
// appending, so lines of different workers never interleave. Headers (the token) are never logged:
// the credential is named, "-" when the request presented none.
struct AccessEntry {
  std::string method;
  std::string route;
  std::string operation;  // "-" when the request ran none
  int status = 0;
  double duration_ms = -1;  // negative: refused before it was routed (413, a broken request)
  std::string credential;   // the name of the credential that authenticated; empty: "-"
  std::string detail;       // what else the line tells (refused authentication), or empty
};

std::string access_log_path();
void log_access(const AccessEntry& entry);

}  // namespace zel::serve
