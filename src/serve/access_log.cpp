/*
 * Writes the access log's lines. Each call reads the local time with milliseconds and builds the
 * whole tab-separated line in one fixed buffer. It then appends the line with a single write,
 * creating the log folder when it is absent. The file's name comes from the local date, so each
 * day gets its own file, and access_log_path names the file in use now.
 */
#include "serve/access_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "module/exported_variables.h"

namespace zel::serve {

namespace {

std::tm local_now(long& millis) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds are the remainder of the same instant the seconds come from, so stamp and
  // fraction agree.
  millis = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return local;
}

std::string log_folder() { return DsDirCad + "LogServe"; }

std::string path_for(const std::tm& day) {
  char name[32];
  // The name is "access_" followed by eight digits of year, month and day, in local time.
  std::strftime(name, sizeof name, "access_%Y%m%d.txt", &day);
  return log_folder() + kPathSeparator + name;
}

// Routes and operation names come from the client: control characters would forge lines.
std::string printable(const std::string& text) {
  // Each field is cut to 512 bytes, and control bytes (tab and line breaks among them) become '?',
  // so a field can neither split its line nor add one.
  std::string out = text.substr(0, 512);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace

std::string access_log_path() {
  long millis = 0;
  return path_for(local_now(millis));
}

void log_access(const AccessEntry& entry) {
  long millis = 0;
  const std::tm now = local_now(millis);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &now);
  char duration[32];
  // A negative duration means the request was never routed, and it is written as "-".
  if (entry.duration_ms < 0) {
    std::snprintf(duration, sizeof duration, "-");
  } else {
    std::snprintf(duration, sizeof duration, "%.3f", entry.duration_ms);
  }
  char line[2048];
  const std::string detail = entry.detail.empty() ? "" : "\t" + printable(entry.detail);
  // snprintf returns the length the full line would have had, which may exceed the buffer.
  const int length = std::snprintf(line, sizeof line, "%s.%03ld\t%s %s\t%s\t%d\t%s\t%d\t%s%s\n", stamp,
                                   millis, printable(entry.method).c_str(), printable(entry.route).c_str(),
                                   entry.operation.empty() ? "-" : printable(entry.operation).c_str(),
                                   entry.status, duration, static_cast<int>(::getpid()),
                                   entry.credential.empty() ? "-" : printable(entry.credential).c_str(),
                                   detail.c_str());
  if (length <= 0) return;
  // The buffer keeps at most 2047 characters before its terminating zero, so a longer line is cut
  // there.
  const size_t size = std::min(static_cast<size_t>(length), sizeof line - 1);
  if (size == sizeof line - 1) line[size - 1] = '\n';  // a cut line still ends its line
  std::error_code ignored;
  std::filesystem::create_directories(log_folder(), ignored);
  // O_APPEND puts each write at the file's current end, even while other workers write to the same
  // file.
  const int fd = ::open(path_for(now).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;  // a log that cannot be written never fails the request it records
  // A failed write is ignored, just as a failed open is.
  const ssize_t written = ::write(fd, line, size);
  (void)written;
  ::close(fd);
}

}  // namespace zel::serve
