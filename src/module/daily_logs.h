#pragma once

#include <string>

#include "core/date_time.h"

namespace zel {

// The three append-only daily text logs. A line is the date-time text, " - " and the message,
// ended by CR LF, written in Windows-1252. Each line reaches the file in one write before the
// call returns; the file stays open between lines and is opened again by name when it was renamed
// or removed meanwhile. I/O failures raise IoError to the caller.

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

// The clock the writers read. Tests replace it to write across a chosen date.
using Clock = DateTime (*)();
void set_log_clock(Clock clock);

}  // namespace zel
