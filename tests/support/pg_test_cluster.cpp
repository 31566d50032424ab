/*
 * Runs a throwaway PostgreSQL cluster from the newest installed binaries under
 * /usr/lib/postgresql, in a temporary folder with a Unix socket only. Every command goes through
 * run or sql, which prefix runuser when the suite runs as root and append their output to
 * commands.log in the folder. A primary is made by init_folder, initdb and start; a standby by
 * init_folder, pg_basebackup and start, after which it is waited for until the primary reports it
 * synchronous. ok_ becomes true only when the whole sequence succeeds, and the destructor stops
 * any running server and deletes the folder.
 */
#include "support/pg_test_cluster.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace zel::test_support {
namespace {

namespace fs = std::filesystem;

// Picks the version folder whose bin path is the greatest by string comparison among those holding
// initdb; it answers an empty string when the directory is missing, since the error code turns the
// loop into no iterations.
std::string bin_folder() {
  std::string best;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && bin.string() > best) best = bin.string();
  }
  return best;
}

// Commands as the owner of the cluster's files: the postgres user when the suite runs as root
// (the server refuses to run as root).
std::string as_owner(const std::string& command) {
  if (::geteuid() != 0) return command;
  return "runuser -u postgres -- " + command;
}

}  // namespace

bool PgTestCluster::available() {
  // Needs initdb (through bin_folder) and pg_basebackup.
  return !bin_folder().empty() && fs::exists(bin_folder() + "/pg_basebackup");
}

bool PgTestCluster::run(const std::string& command) const {
  // True only when the command exits with status 0; stdout and stderr go to commands.log.
  return std::system((as_owner(command) + " >>" + folder_ + "/commands.log 2>&1").c_str()) == 0;
}

bool PgTestCluster::init_folder(const std::string& name) {
  std::string pattern = "/tmp/zel-pg-" + name + ".XXXXXX";
  // mkdtemp replaces the six X characters in place, so `pattern` becomes the created folder's
  // path.
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  folder_ = pattern;
  if (::geteuid() == 0 &&
      std::system(("chown postgres:postgres " + folder_).c_str()) != 0) {
    return false;
  }
  std::random_device device;
  // The port only names the socket file in the folder.
  port_ = 20000 + static_cast<int>(device() % 20000);
  return true;
}

PgTestCluster::PgTestCluster(const std::string& name) {
  // On any failure ok_ stays false; the folder, if made, is still removed by the destructor.
  if (!available() || !init_folder(name)) return;
  // Trust authentication lets every later connection go in as postgres without a password.
  if (!run(bin_folder() + "/initdb -D " + folder_ + "/data -U postgres -A trust -E UTF8 --no-locale")) {
    return;
  }
  ok_ = start();
}

std::unique_ptr<PgTestCluster> PgTestCluster::synchronous_standby_of(PgTestCluster& primary,
                                                                     const std::string& name) {
  // The private constructor leaves a blank object; every early return hands it back with ok_
  // false, so callers check ok().
  std::unique_ptr<PgTestCluster> standby(new PgTestCluster());
  if (!standby->init_folder(name)) return standby;
  const std::string application = "zel_standby";
  const std::string conninfo = "host=" + primary.folder_ + " port=" +
                               std::to_string(primary.port_) +
                               " user=postgres application_name=" + application;
  if (!standby->run(bin_folder() + "/pg_basebackup -D " + standby->folder_ +
                    "/data -R -X stream -d '" + conninfo + "'")) {
    return standby;
  }
  // pg_basebackup -R wrote a primary_conninfo of its own; this one names the standby, which is how
  // the primary's synchronous_standby_names finds it.
  {
    std::ofstream conf(standby->folder_ + "/data/postgresql.auto.conf", std::ios::app);
    // This line is appended after the one pg_basebackup wrote, and PostgreSQL applies the last
    // setting of a parameter, so this conninfo with the application name is the one used.
    conf << "primary_conninfo = '" << conninfo << "'\n";
  }
  primary.sql("ALTER SYSTEM SET synchronous_standby_names = '" + application + "'");
  primary.sql("SELECT pg_reload_conf()");
  if (!standby->start()) return standby;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // Polled every 100 ms for up to 30 s; ok_ stays false if the standby never reports "sync".
    if (primary.sql("SELECT sync_state FROM pg_stat_replication WHERE application_name = '" +
                    application + "'") == "sync") {
      standby->ok_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return standby;
}

PgTestCluster::~PgTestCluster() {
  if (folder_.empty()) return;
  // The pid file is the sign that a server still runs; the removal below ignores errors.
  if (fs::exists(folder_ + "/data/postmaster.pid")) stop_immediately();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string PgTestCluster::url(const std::string& database) const {
  // The socket folder goes in as `host`, which libpq reads as a Unix socket directory.
  return "postgresql:///" + database + "?host=" + folder_ + "&port=" + std::to_string(port_) +
         "&user=postgres";
}

bool PgTestCluster::start() {
  // -w waits up to 60 s for the server to accept connections; an empty listen_addresses keeps it
  // off TCP, so the socket in the folder is its only entry.
  return run(bin_folder() + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
             "/server.log -w -t 60 -o \"-k " + folder_ + " -p " + std::to_string(port_) +
             " -c listen_addresses='' -c fsync=off -c max_connections=40\" start");
}

bool PgTestCluster::stop_immediately() {
  return run(bin_folder() + "/pg_ctl -D " + folder_ + "/data -m immediate -w -t 60 stop");
}

bool PgTestCluster::promote() {
  return run(bin_folder() + "/pg_ctl -D " + folder_ + "/data -w -t 60 promote");
}

std::string PgTestCluster::sql(const std::string& text, const std::string& database) const {
  // The SQL is placed inside double quotes on the shell line, so it must not contain double quotes
  // itself. Errors go to commands.log and never into the answer.
  const std::string command = as_owner(bin_folder() + "/psql -X -q -A -t -h " + folder_ + " -p " +
                                       std::to_string(port_) + " -U postgres -d " + database +
                                       " -c \"" + text + "\"") +
                              " 2>>" + folder_ + "/commands.log";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) out += buffer.data();
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace zel::test_support
