// A PostgreSQL server of a test program's own: a cluster made by initdb in a
// temporary folder, started by pg_ctl on a free loopback port with its
// socket in that folder and trust authentication on loopback only, stopped
// with the object. As root it runs as the "postgres" system user (PostgreSQL
// refuses root); as anyone else, as that user. Missing programs are an
// error, not a reason to skip.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace strelvane::support {

class PostgresServer {
 public:
  // Makes the cluster and starts it; error() tells what failed.
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Empty while it runs (or was stopped on purpose).
  const std::string& error() const { return error_; }
  // A new, empty database: its postgres:// URL.
  std::string CreateDatabase();
  // Stops the server ("fast": open connections are closed) and starts it
  // again on the same port; each waits until it is done.
  bool Stop();
  bool Start();

 private:
  // Runs a PostgreSQL program of the cluster's version as the cluster's user.
  bool RunProgram(const std::string& label, const std::string& program, const std::vector<std::string>& args);
  std::string Conninfo(const std::string& db) const;

  TempDir dir_{"postgres"};
  std::string bin_;  // /usr/lib/postgresql/<version>/bin
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
  std::string error_;
};

// The one server of this test program, started when first asked for and
// stopped at its exit.
PostgresServer& SharedPostgres();

}  // namespace strelvane::support
