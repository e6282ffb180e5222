// The listening socket: accepts connections and hands each to
// ServeConnection. Asio stays behind this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/duration.h"
#include "base/error.h"
#include "server/client.h"
#include "server/connection_settings.h"

namespace boost::asio {
class io_context;
}

namespace strelvane::server {

struct ListenerLimits {
  // Connections open at once. When they are full a new connection evicts the
  // oldest one without a hello, and is closed at once only when there is none
  // (see ConnectionSlots).
  int maxConnections = 1;
  // Connections without a hello from one address (0: no limit); one more
  // evicts that address's oldest.
  int maxPendingPerAddress = 0;
  // Given to every connection (its slot is filled in by the listener).
  ConnectionSettings connection;
};

// Accepting that fails for want of descriptors evicts the oldest connection
// without a hello and tries again once its descriptor is free. Any other
// failure, or no such connection, pauses accepting this long instead of
// retrying at once.
inline constexpr auto kAcceptPause = std::chrono::milliseconds(100);

class Listener {
 public:
  // Binds `listen` ("host:port", "[v6]:port"; port 0: any free port) and
  // starts accepting on `io`. Every new WebSocket client goes to `opened`.
  static Result<std::shared_ptr<Listener>> Start(boost::asio::io_context& io, const std::string& listen,
                                                 const ListenerLimits& limits,
                                                 std::function<void(std::shared_ptr<Client>)> opened);
  virtual ~Listener() = default;
  // The bound address, "127.0.0.1:8470".
  virtual std::string Address() const = 0;
  virtual void Stop() = 0;
};

}  // namespace strelvane::server
