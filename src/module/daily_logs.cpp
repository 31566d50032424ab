#include "module/daily_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "core/error.h"
#include "core/formats.h"
#include "core/text.h"
#include "core/time_accounts.h"
#include "core/trace_flush.h"
#include "module/exported_variables.h"

namespace zel {
namespace {

std::string sale_folder;
Clock log_clock = &DateTime::now;

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string four(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", v);
  return b;
}

// The folder part without a trailing separator, as the log table builds names from it.
std::string home() {
  std::string h = DsDirCad;
  if (!h.empty() && h.back() == kPathSeparator) h.pop_back();
  return h;
}

std::string pager_folder(DateTime day) {
  return home() + "/Dados/LogPagerDig/LogPagerDig_" + four(day.decode().year);
}

std::string cashback_folder(DateTime day) {
  const DateTime::Parts p = day.decode();
  return home() + "/Dados/logApiGCOM/" + four(p.year) + "/" + two(p.month);
}

void create_folders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw IoError("Cannot create folder " + folder + ": " + ec.message());
}

// A closing writes hundreds of lines to the sale log. While an operation runs (a LogBuffering is
// alive), its lines are gathered in memory, one text per file, and reach the system in one write
// per file at each flush: before a commit, at a rollback, before a call that leaves the process,
// when the operation ends, and whenever the gathered lines pass kLogBufferBytes. Outside an
// operation every line is written as soon as it is made. The files stay open between writes and
// are opened again by name when they were renamed or removed meanwhile: a removed file is seen on
// every write (the open file has no name left); whether the name still leads to the open file,
// which a rename changes, is checked by the first write of each second of the log clock.
class OpenLogs {
 public:
  ~OpenLogs() {
    try {
      flush(false);
    } catch (...) {  // guarded: the process is ending; nothing is left to tell
    }
    close_all();
  }

  void append(const std::string& path, const std::string& message, DateTime now) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& gathered = pending_[path];
    // The text keeps its memory between flushes: given back and taken again at every flush, a
    // buffer this size costs the system fresh zeroed pages each time.
    if (gathered.capacity() < 2 * kLogBufferBytes) gathered.reserve(2 * kLogBufferBytes);
    const size_t before = gathered.size();
    gathered += stamp(now);  // digits and separators: the same in either code page
    gathered += " - ";
    AppendUtf8AsCp1252(gathered, message);
    gathered += "\r\n";
    pending_bytes_ += gathered.size() - before;
    if (depth_ == 0 || pending_bytes_ >= kLogBufferBytes) flush_locked(true);
  }

  // Writes every gathered text. A write that fails raises when `raise` (its lines are lost, as
  // they would be had the line been written alone) and otherwise stays gathered for the next flush.
  void flush(bool raise) {
    std::lock_guard<std::mutex> lock(mutex_);
    flush_locked(raise);
  }

  void enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++depth_;
  }

  // Answers whether this was the outermost operation.
  bool leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ > 0) --depth_;
    return depth_ == 0;
  }

 private:
  struct OpenFile {
    int fd;
    DateTime checked;  // the second in which the name last led to this file
  };

  void flush_locked(bool raise) {
    if (pending_bytes_ == 0) return;
    const DateTime second = log_clock().whole_seconds();
    std::string failure;
    for (auto& [path, text] : pending_) {
      if (text.empty()) continue;
      try {
        write_all(path, text, second);
        text.clear();
      } catch (const IoError& e) {
        if (failure.empty()) failure = e.what();
        if (raise) text.clear();
      }
    }
    // A text per log and day: those of days gone by are let go.
    if (pending_.size() > 8) std::erase_if(pending_, [](const auto& p) { return p.second.empty(); });
    pending_bytes_ = 0;
    for (const auto& [path, text] : pending_) pending_bytes_ += text.size();
    if (raise && !failure.empty()) throw IoError(failure);
  }

  // A write cut short leaves in `text` only what did not reach the file, so that a later flush
  // does not write the same lines twice.
  void write_all(const std::string& path, std::string& text, DateTime second) {
    const int fd = file_for(path, second);
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        const int write_errno = written < 0 ? errno : ENOSPC;
        text.erase(0, done);
        ::close(fd);
        files_.erase(path);
        throw IoError("I/O error writing " + path + ": " + std::strerror(write_errno));
      }
      done += static_cast<size_t>(written);
    }
  }

  // The date-time text of a line; lines of the same second share it, and a line of a new second
  // is the only one that works out the calendar.
  const std::string& stamp(DateTime now) {
    const int64_t ms = std::llround(now.value() * 86'400'000.0);
    const int64_t second_index = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    if (stamp_text_.empty() || second_index != stamp_index_) {
      stamp_index_ = second_index;
      stamp_text_ = DateTimeToStr(now.whole_seconds());
    }
    return stamp_text_;
  }

  static bool same_file(const std::string& path, int fd) {
    struct stat by_name {};
    struct stat open_file {};
    return ::stat(path.c_str(), &by_name) == 0 && ::fstat(fd, &open_file) == 0 &&
           by_name.st_dev == open_file.st_dev && by_name.st_ino == open_file.st_ino;
  }

  static bool still_named(int fd) {
    struct stat open_file {};
    return ::fstat(fd, &open_file) == 0 && open_file.st_nlink > 0;
  }

  int file_for(const std::string& path, DateTime second) {
    auto found = files_.find(path);
    if (found != files_.end()) {
      OpenFile& open = found->second;
      if (open.checked == second ? still_named(open.fd) : same_file(path, open.fd)) {
        open.checked = second;
        return open.fd;
      }
      ::close(open.fd);
      files_.erase(found);
    }
    // One file per log and day: a handful at most, unless days go by without a restart.
    if (files_.size() >= 8) close_all();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw IoError("I/O error opening " + path + ": " + std::strerror(errno));
    files_[path] = OpenFile{fd, second};
    return fd;
  }

  void close_all() {
    for (auto& [path, open] : files_) ::close(open.fd);
    files_.clear();
  }

  std::mutex mutex_;
  std::map<std::string, OpenFile> files_;
  std::map<std::string, std::string> pending_;  // gathered lines by file, in the order made
  size_t pending_bytes_ = 0;
  int depth_ = 0;  // operations in progress (they nest)
  int64_t stamp_index_ = 0;
  std::string stamp_text_;
};

void flush_for_sync_point(bool raise);

OpenLogs& open_logs() {
  static OpenLogs logs;
  static const bool registered = (set_trace_flusher(&flush_for_sync_point), true);
  (void)registered;
  return logs;
}

void flush_for_sync_point(bool raise) {
  const time_accounts::Scope timed(time_accounts::Account::kLogs);
  open_logs().flush(raise);
}

void append_line(const std::string& path, const std::string& message, DateTime now) {
  const time_accounts::Scope timed(time_accounts::Account::kLogs);
  open_logs().append(path, message, now);
}

}  // namespace

std::string sale_log_folder_for(DateTime day) {
  return home() + "/dados/LogGeraVenda/LogGeraVenda" + four(day.decode().year);
}

const std::string& sale_log_folder() { return sale_folder; }
void set_sale_log_folder(const std::string& folder) { sale_folder = folder; }

std::string sale_log_path(DateTime day) {
  const std::string folder = sale_folder.empty() ? sale_log_folder_for(day) : sale_folder;
  const DateTime::Parts p = day.decode();
  return folder + "/LogGeraVenda" + two(p.day) + two(p.month) + ".txt";
}

std::string pager_log_path(DateTime day) {
  return pager_folder(day) + "/LogPagerDig_" + two(day.decode().day) + two(day.decode().month) +
         ".txt";
}

std::string cashback_log_path(DateTime day) {
  return cashback_folder(day) + "/logApiGCOM_" + two(day.decode().day) + ".txt";
}

LogBuffering::LogBuffering() { open_logs().enter(); }

LogBuffering::~LogBuffering() {
  if (open_logs().leave()) flush_trace_quietly();
}

void LogBuffering::finish() { flush_for_sync_point(true); }

void set_log_clock(Clock clock) { log_clock = clock ? clock : &DateTime::now; }

void LogGeraVenda(const std::string& message) {
  // Before any closing set the folder, a line goes to the folder a closing would compute, made
  // here so that an operation called before the first closing of a fresh install can trace.
  const DateTime now = log_clock();
  if (sale_folder.empty()) create_folders(sale_log_folder_for(now));
  // A closing writes a hundred lines per item to one file: its name is worked out again only
  // when the day, the folder or the home folder changed.
  thread_local std::string folder, home_folder, path;
  thread_local double day = -1;
  const double today = std::floor(now.value());
  if (today != day || folder != sale_folder || home_folder != DsDirCad) {
    day = today;
    folder = sale_folder;
    home_folder = DsDirCad;
    path = sale_log_path(now);
  }
  append_line(path, message, now);
}

void LogPagerDig(const std::string& message) {
  create_folders(pager_folder(log_clock()));
  const DateTime now = log_clock();
  append_line(pager_log_path(now), message, now);
}

void LogGCOM(const std::string& message) {
  create_folders(cashback_folder(log_clock()));
  const DateTime now = log_clock();
  append_line(cashback_log_path(now), message, now);
}

}  // namespace zel
