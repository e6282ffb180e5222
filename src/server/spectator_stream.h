// One spectator's stream: a plain HTTP request for a feed, answered with
// server-sent events. The connection that read the request hands its socket
// over to the spectators' own event loop, so that writing a frame to
// thousands of spectators never delays the players' relay on the network
// threads.
//
// The stream joins the feed and writes its frames until the feed ends; over
// the feed's limits it answers 503, after the feed's end 204. Frames wait in
// a queue of at most kSpectatorQueueBytes; a spectator whose queue would
// pass it, or whose write does not finish within kSpectatorWriteTimeout, is dropped:
// the server never buffers for a spectator without bound. The socket's send
// buffer is kept small (kSpectatorSocketBuffer) so that the kernel does not
// hold megabytes for one who stopped reading either. A comment line goes out
// when the stream has been quiet for kStreamHeartbeat.
//
// The stream keeps the connection's slot as a pending one (see
// ConnectionSlots): when the slots are full a new connection may evict a
// spectator, never the reverse, and spectators count towards their
// address's pending connections.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/connection_slots.h"
#include "server/feed.h"

namespace boost::asio {
class io_context;
}

namespace strelvane::server {

inline constexpr size_t kSpectatorQueueBytes = 256 << 10;
// The send buffer of a spectator's socket (the kernel doubles it).
inline constexpr int kSpectatorSocketBuffer = 32 << 10;
inline constexpr auto kSpectatorWriteTimeout = std::chrono::seconds(10);
inline constexpr auto kStreamHeartbeat = std::chrono::seconds(15);

// Takes `socket` (its request read, nothing answered) onto `io` and streams
// `feed` on it; `serverName` goes in the Server header. The stream holds
// `slot` for its life and rebinds its eviction. Returns what ends the stream
// and then calls its argument (for an eviction already on its way to the
// connection).
std::function<void(std::function<void()> closed)> StreamFeed(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket, std::shared_ptr<Feed> feed,
                std::shared_ptr<ConnectionSlot> slot, const std::string& serverName);

}  // namespace strelvane::server
