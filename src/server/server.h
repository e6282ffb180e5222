// zentrik-server as a library: storage, the thread pools, the lobby and the
// listener wired together. main.cpp and the tests start it the same way.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "server/online_count.h"
#include "server/options.h"

namespace strelvane::server {

class Server {
 public:
  // Opens the storage, binds the listener and starts serving. `onlineClock`
  // is the clock of the online count (empty: the steady clock; tests pass
  // one they move).
  static Result<std::unique_ptr<Server>> Start(const Options& options, SteadyNow onlineClock = {});
  virtual ~Server() = default;
  // The bound address ("127.0.0.1:8470").
  virtual std::string Address() const = 0;
  // Stops accepting and serving; returns when every server thread has ended.
  virtual void Stop() = 0;
};

}  // namespace strelvane::server
