// Plain TCP on loopback for tests that need it below the WebSocket or HTTP
// layer.
#pragma once

#include <string>

namespace strelvane::support {

// Connects to the port of "HOST:PORT" on 127.0.0.1; the socket, or -1.
int ConnectLoopback(const std::string& address);

// A listening socket on 127.0.0.1 at a port the system picks (`port`), with
// `backlog` places; -1 when none can be had.
int ListenLoopback(int& port, int backlog = 16);

}  // namespace strelvane::support
