#include "module/daily_logs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "core/formats.h"
#include "core/text.h"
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

void append_line(const std::string& path, const std::string& message) {
  const std::string line =
      Utf8ToCp1252(DateTimeToStr(log_clock().whole_seconds()) + " - " + message) + "\r\n";
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) throw IoError("I/O error opening " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  const int write_errno = errno;
  if (std::fclose(f) != 0) throw IoError("I/O error closing " + path + ": " + std::strerror(errno));
  if (!written) throw IoError("I/O error writing " + path + ": " + std::strerror(write_errno));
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

void set_log_clock(Clock clock) { log_clock = clock ? clock : &DateTime::now; }

void LogGeraVenda(const std::string& message) {
  // Before any closing set the folder, a line goes to the folder a closing would compute, made
  // here so that an operation called before the first closing of a fresh install can trace.
  if (sale_folder.empty()) create_folders(sale_log_folder_for(log_clock()));
  append_line(sale_log_path(log_clock()), message);
}

void LogPagerDig(const std::string& message) {
  create_folders(pager_folder(log_clock()));
  append_line(pager_log_path(log_clock()), message);
}

void LogGCOM(const std::string& message) {
  create_folders(cashback_folder(log_clock()));
  append_line(cashback_log_path(log_clock()), message);
}

}  // namespace zel
