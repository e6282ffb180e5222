// One connected agent as the lobby and the matches see it, and the handler
// that receives what it sends. The WebSocket behind it lives in
// connection.cpp; tests put their own Client in its place.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "proto/records.h"
#include "proto/result_reader.h"

namespace strelvane::server {

// A message of `type` with only an error text (none when empty).
inline proto::Msg TypedMsg(std::string_view type, std::string_view error = {}) {
  proto::Msg m;
  m.Type = type;
  m.Error = error;
  return m;
}

class Client;

// Receives a client's messages and its end. Calls for one client come one at
// a time and in order; calls for different clients may come at once.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) = 0;
  // Called once, after the last OnMessage, when the connection ended.
  virtual void OnClosed(const std::shared_ptr<Client>& client) = 0;
};

class Client {
 public:
  virtual ~Client() = default;
  virtual uint64_t Id() const = 0;
  // The peer's address, for the log.
  virtual std::string Address() const = 0;
  // Queues one message. A client whose queue is full (it does not read) is
  // dropped. Never calls back into a handler on the caller's thread.
  virtual void Send(const proto::Msg& msg) = 0;
  // Offers one "peer" message: at most one waits per client, a newer one
  // replaces it.
  virtual void SendPeer(const proto::Msg& msg) = 0;
  // Lets a "result" be as large as `bounds` allow, from now on (bounds with
  // maxBytes 0 take it back: 1 MiB). Other messages stay within 1 MiB.
  virtual void ExpectResult(const proto::ResultBounds& bounds) = 0;
  // Sends what is queued, then closes normally (status 1000).
  virtual void Close() = 0;
  // Routes the following messages to `handler`; null detaches the client
  // from whoever handled it (at shutdown, to let go of both).
  virtual void SetHandler(std::shared_ptr<Handler> handler) = 0;
  // Its hello was accepted: from now on a new connection never evicts it.
  virtual void HelloAccepted() {}
  // Inside OnMessage: when the message's last byte was read (a large message
  // is decoded later). None: the message has no network time (a test's or a
  // ghost's), take the clock's now.
  virtual std::optional<std::chrono::steady_clock::time_point> ReceivedAt() const { return std::nullopt; }
};

}  // namespace strelvane::server
