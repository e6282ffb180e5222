// A Redis server of a test program's own: Debian's redis-server started in a
// temporary folder on a free loopback port with its own settings (no
// snapshots, no append-only file, its folder as working directory), stopped
// with the object. A missing redis-server is an error, not a reason to skip.
#pragma once

#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace strelvane::support {

class RedisServer {
 public:
  // Starts the server and waits until it answers PING; error() tells what failed.
  RedisServer();
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // Empty while it runs (or was stopped on purpose).
  const std::string& error() const { return error_; }
  // "redis://127.0.0.1:PORT"
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // Stops the server (all its data is lost) and starts it again on the same
  // port; each waits until it is done.
  bool Stop();
  bool Start();

 private:
  TempDir dir_{"redis"};
  int port_ = 0;
  int starts_ = 0;
  std::unique_ptr<Process> process_;
  std::string error_;
};

// True when a Redis server answers PING on 127.0.0.1:`port`.
bool RedisAnswers(int port);

}  // namespace strelvane::support
