// The listening socket: accepts connections and hands each to
// ServeConnection. Asio stays behind this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "server/client.h"

namespace boost::asio {
class io_context;
}

namespace strelvane::server {

class Listener {
 public:
  // Binds `listen` ("host:port", "[v6]:port"; port 0: any free port) and
  // starts accepting on `io`. Every new WebSocket client goes to `opened`.
  static Result<std::shared_ptr<Listener>> Start(boost::asio::io_context& io, const std::string& listen,
                                                 std::function<void(std::shared_ptr<Client>)> opened);
  virtual ~Listener() = default;
  // The bound address, "127.0.0.1:8470".
  virtual std::string Address() const = 0;
  virtual void Stop() = 0;
};

}  // namespace strelvane::server
