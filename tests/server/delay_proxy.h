// A TCP proxy on loopback that holds every byte for a fixed time in each
// direction: a slow link between a test client and the server.
#pragma once

#include <memory>
#include <string>

#include "base/duration.h"

namespace strelvane::server::testing {

class DelayProxy {
 public:
  // Listens on 127.0.0.1 (a free port) and forwards each connection to
  // `target` ("127.0.0.1:PORT"), `delay` late both ways.
  DelayProxy(const std::string& target, Duration delay);
  ~DelayProxy();
  // "127.0.0.1:PORT"; empty when it could not listen.
  std::string Address() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace strelvane::server::testing
