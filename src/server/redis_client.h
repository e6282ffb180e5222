// A small Redis client of our own on the server's Asio: one TCP connection,
// commands pipelined in order, replies handed to callbacks on a network
// thread; nothing ever blocks. When the connection is lost, every command
// waiting for its reply fails at once ("redis away"), and the client
// connects again after a backoff (100 ms, doubling up to 2 s) until Stop.
//
// A client is either a command client or a subscriber: a subscriber sends
// only SUBSCRIBE and UNSUBSCRIBE, receives the messages of its channels, and
// subscribes to all of them again after a reconnect.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "server/redis_reply.h"

namespace boost::asio {
class io_context;
}

namespace strelvane::server {

// Commands that may wait for their replies at once; more fail at once.
inline constexpr size_t kRedisMaxPending = 100000;

struct RedisAddress {
  std::string host;
  std::string port;
};

// "redis://host:port" (the port defaults to 6379).
strelvane::Result<RedisAddress> ParseRedisUrl(std::string_view url);

// A command's callback for a reply nobody needs (a write whose failure the
// next beat or reconnect repairs).
void IgnoreReply(const strelvane::Result<RedisReply>& reply);

class RedisClient {
 public:
  // A reply of type error comes as an Error with its text.
  using Callback = std::function<void(const strelvane::Result<RedisReply>&)>;
  struct Hooks {
    // After every connect (the first and each reconnect), subscriptions
    // already restored: the place to write this process's state again.
    std::function<void()> connected;
    // A subscriber's message.
    std::function<void(const std::string& channel, const std::string& payload)> message;
  };

  static std::shared_ptr<RedisClient> Start(boost::asio::io_context& io, RedisAddress address, Hooks hooks);
  virtual ~RedisClient() = default;

  // Sends one command; `done` is called once, on a network thread, never on
  // the caller's.
  virtual void Command(std::vector<std::string> args, Callback done) = 0;
  // Subscriber only: `subscribed` (may be empty) is called once Redis
  // confirmed this subscription.
  virtual void Subscribe(std::string channel, std::function<void()> subscribed) = 0;
  virtual void Unsubscribe(std::string channel) = 0;
  virtual bool Connected() const = 0;
  // Closes the connection; pending commands fail; no reconnect.
  virtual void Stop() = 0;
};

}  // namespace strelvane::server
