// The WebSocket connection of one agent (Boost.Beast), behind the Client
// interface. Included only by the listener: the rest of the server sees
// Client.
//
// One read and at most one write are in flight. Outgoing messages wait in a
// queue of kMaxQueued; "peer" messages wait in one newest-wins slot beside it.
// A client is dropped when its queue overflows or a write has not finished
// within kWriteTimeout (it does not read): the server never queues without
// bound.
//
// A message may be 1 MiB (proto::kReadLimit) long, a "result" longer only
// while the client plays a match (ExpectResult), up to the match's bounds,
// and only when it begins with proto::kResultPrefix. Longer messages,
// non-text frames and texts that are not a message end the connection (1009,
// 1003, 1007). A message is read in pieces of 1 MiB at most, each in its own
// buffer; messages of kInlineDecode bytes or more are joined and decoded on
// the work pool under the server's decode budget; until one is decoded the
// connection is not read. The read buffer is let go after a large message.
// Each message carries the time its last byte was read (Client::ReceivedAt).
//
// A site answer that is a feed (see Feed) goes to a SpectatorStream on the
// spectators' own loop, with the socket and the slot.
//
// The connection holds its slot (ConnectionSlot) for its life: it tells the
// slot when its request arrives and when its hello is accepted, and closes
// at once when the slot evicts it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/duration.h"
#include "server/client.h"
#include "server/connection_settings.h"

namespace strelvane::server {

inline constexpr size_t kInlineDecode = 64 << 10;
inline constexpr size_t kMaxQueued = 64;
inline constexpr auto kWriteTimeout = std::chrono::seconds(10);


// Serves one accepted socket: answers plain HTTP GET and HEAD from the site
// (405 for other methods, 404 without a site), upgrades "/agent" to a
// WebSocket and then calls `opened` with the new client (which starts reading
// once opened returns). The whole request must arrive within
// settings.requestTimeout.
void ServeConnection(boost::asio::ip::tcp::socket socket, uint64_t id, ConnectionSettings settings,
                     std::function<void(std::shared_ptr<Client>)> opened);

}  // namespace strelvane::server
