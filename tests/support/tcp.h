// A plain TCP connection for tests that need one below the WebSocket layer.
#pragma once

#include <string>

namespace strelvane::support {

// Connects to the port of "HOST:PORT" on 127.0.0.1; the socket, or -1.
int ConnectLoopback(const std::string& address);

}  // namespace strelvane::support
