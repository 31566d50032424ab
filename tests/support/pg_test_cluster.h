#pragma once

// A PostgreSQL cluster of a test's own, for what the shared test cluster must never be put
// through: stopped in the middle of closings, started again, failed over to a standby. Made with
// Debian's binaries (initdb, pg_ctl, pg_basebackup) in a temporary folder, as the postgres user
// when the suite runs as root, listening only on a Unix socket in that folder, without fsync.
// Stopped and removed when the object goes.

#include <memory>
#include <string>

namespace zel::test_support {

class PgTestCluster {
 public:
  // A new primary, initialised and started; ok() tells whether it runs.
  explicit PgTestCluster(const std::string& name);
  // A streaming standby of `primary` made with pg_basebackup, started, and named in the
  // primary's synchronous_standby_names: once this answers ok(), every commit the primary
  // acknowledges is on the standby too.
  static std::unique_ptr<PgTestCluster> synchronous_standby_of(PgTestCluster& primary,
                                                               const std::string& name);
  ~PgTestCluster();
  PgTestCluster(const PgTestCluster&) = delete;
  PgTestCluster& operator=(const PgTestCluster&) = delete;

  // The binaries are installed (tests skip without them).
  static bool available();

  bool ok() const { return ok_; }
  const std::string& socket_folder() const { return folder_; }
  int port() const { return port_; }
  // A libpq URI of database `database` on this cluster.
  std::string url(const std::string& database) const;

  bool start();
  // pg_ctl stop -m immediate: the server processes end at once, as in a crash; what was not
  // committed is lost, what was committed is recovered at the next start.
  bool stop_immediately();
  // Promotes a standby to primary and waits until it accepts writes.
  bool promote();
  // Runs one SQL text with psql on `database`; answers its output (unaligned, tuples only).
  std::string sql(const std::string& text, const std::string& database = "postgres") const;

 private:
  PgTestCluster() = default;
  bool init_folder(const std::string& name);
  bool run(const std::string& command) const;

  std::string folder_;
  int port_ = 0;
  bool ok_ = false;
};

}  // namespace zel::test_support
