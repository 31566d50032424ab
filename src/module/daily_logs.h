#pragma once

#include <cstddef>
#include <string>

#include "core/date_time.h"

namespace zel {

// The three append-only daily text logs. A line is the date-time text, " - " and the message,
// ended by CR LF, written in Windows-1252. The file stays open between writes and is opened again
// by name when it was renamed or removed meanwhile. I/O failures raise IoError.
//
// Outside an operation each line reaches the file in one write before the call returns. While an
// operation runs (a LogBuffering is alive) its lines are gathered in memory and written in large
// writes at the flush points (core/trace_flush.h: a commit, a rollback, a call that leaves the
// process), when the gathered lines pass kLogBufferBytes, and when the operation ends. A write
// that fails raises at the latest at the next flush point; a process killed meanwhile loses the
// lines made since the last one.

// Today's sale log, in the sale-log folder the closing sets and creates; the writer does not
// create that folder. Before any closing it writes to (and creates) the folder a closing would use.
void LogGeraVenda(const std::string& message);
// Today's pager log; missing folders are created.
void LogPagerDig(const std::string& message);
// Today's cash-back log; missing folders are created.
void LogGCOM(const std::string& message);

// The sale-log folder the closing computes for a date: home + "dados/LogGeraVenda/LogGeraVenda" +
// YYYY, without a trailing separator.
std::string sale_log_folder_for(DateTime day);
// The sale-log folder held by the module. Empty until a closing sets it; a line written before
// that goes to the folder a closing would compute for today.
const std::string& sale_log_folder();
void set_sale_log_folder(const std::string& folder);

// File paths of a day's logs (for the writers and for readers such as tests and tools).
std::string sale_log_path(DateTime day);
std::string pager_log_path(DateTime day);
std::string cashback_log_path(DateTime day);

inline constexpr size_t kLogBufferBytes = 64 * 1024;

// An operation's span of gathered lines; they nest, and the outermost one's end writes what is
// left. finish() is the normal end: it writes the lines and raises a write failure, so the
// operation fails as it would have had a line failed alone. Leaving without finish() (a failure
// already on its way) writes what it can and raises nothing.
class LogBuffering {
 public:
  LogBuffering();
  ~LogBuffering();
  LogBuffering(const LogBuffering&) = delete;
  LogBuffering& operator=(const LogBuffering&) = delete;
  void finish();
};

// The clock the writers read. Tests replace it to write across a chosen date.
using Clock = DateTime (*)();
void set_log_clock(Clock clock);

}  // namespace zel
