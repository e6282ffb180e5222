// The WebSocket connection of one agent (Boost.Beast), behind the Client
// interface. Included only by the listener: the rest of the server sees
// Client.
//
// One read and at most one write are in flight. Outgoing messages wait in a
// queue of kMaxQueued; "peer" messages wait in one newest-wins slot beside it.
// A client is dropped when its queue overflows or a write has not finished
// within kWriteTimeout (it does not read): the server never queues without
// bound. Messages over kReadLimit, non-text frames and texts that are not a
// message end the connection (1009, 1003, 1007).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/duration.h"
#include "server/client.h"

namespace strelvane::server {

// Room for the largest honest "result".
inline constexpr size_t kReadLimit = size_t{64} << 20;
inline constexpr size_t kMaxQueued = 64;
inline constexpr auto kWriteTimeout = std::chrono::seconds(10);

struct ConnectionSettings {
  // Time allowed from the TCP connection to the WebSocket upgrade.
  Duration upgradeTimeout = std::chrono::seconds(10);
  // Held as long as the connection lives (the listener counts connections).
  std::shared_ptr<void> slot;
};

// Serves one accepted socket: answers plain HTTP with 404, upgrades "/agent"
// to a WebSocket and then calls `opened` with the new client (which starts
// reading once opened returns).
void ServeConnection(boost::asio::ip::tcp::socket socket, uint64_t id, ConnectionSettings settings,
                     std::function<void(std::shared_ptr<Client>)> opened);

}  // namespace strelvane::server
