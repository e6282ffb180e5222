/*
 * Runs one Redis connection as a chain of Asio handlers on a single strand, which stands in for a
 * mutex over the connection state. Public calls post their work there; commands join a queue of
 * callbacks and a queue of bytes, and replies are matched to callbacks purely by order. A failure
 * closes the socket, fails the waiting callbacks and arms a timer that leads back to resolving and
 * connecting. Channels outlive the connection and are subscribed again when it returns.
 */
#include "server/redis_client.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <map>
#include <set>

namespace strelvane::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kFirstBackoff = 100ms;
constexpr auto kMaxBackoff = 2s;
constexpr size_t kReadPiece = size_t{64} << 10;

// Handlers capture a shared pointer to the connection, so it lives until the last outstanding one
// has run, even if the caller has let go of it.
class Conn : public RedisClient, public std::enable_shared_from_this<Conn> {
 public:
  Conn(net::io_context& io, RedisAddress address, Hooks hooks)
      : strand_(net::make_strand(io)),
        socket_(strand_),
        resolver_(strand_),
        timer_(strand_),
        address_(std::move(address)),
        hooks_(std::move(hooks)),
        piece_(kReadPiece) {}

  void Begin() {
    net::post(strand_, [self = shared_from_this()] { self->Connect(); });
  }

  void Command(std::vector<std::string> args, Callback done) override {
    net::post(strand_, [self = shared_from_this(), args = std::move(args), done = std::move(done)]() mutable {
      // Commands are refused while the connection is down rather than held for the next one. Being
      // inside the posted handler, even this failure reaches the callback off the caller's stack.
      if (!self->up_) return done(Fail("redis away"));
      if (self->pending_.size() >= kRedisMaxPending) return done(Fail("redis: too many commands waiting"));
      // The callback and its bytes are queued in the same strand step; if another command came
      // between them, replies would go to the wrong callbacks.
      self->pending_.push_back(std::move(done));
      self->Send(RedisCommand(args));
    });
  }

  void Subscribe(std::string channel, std::function<void()> subscribed) override {
    net::post(strand_, [self = shared_from_this(), channel = std::move(channel),
                        subscribed = std::move(subscribed)]() mutable {
      // Remembered even while down: Up sends the SUBSCRIBE later, and its confirmation then runs
      // the callback stored here.
      self->channels_.insert(channel);
      if (subscribed) self->confirms_[channel].push_back(std::move(subscribed));
      if (self->up_) self->Send(RedisCommand({"SUBSCRIBE", channel}));
    });
  }

  void Unsubscribe(std::string channel) override {
    net::post(strand_, [self = shared_from_this(), channel = std::move(channel)] {
      self->channels_.erase(channel);
      // Confirmations still awaited are forgotten too, so their callbacks are not called.
      self->confirms_.erase(channel);
      if (self->up_) self->Send(RedisCommand({"UNSUBSCRIBE", channel}));
    });
  }

  bool Connected() const override { return connected_.load(); }

  void Stop() override {
    net::post(strand_, [self = shared_from_this()] {
      // Set before the cancels, so that the handlers they complete with an error end in Lost
      // without arming a new reconnect.
      self->stopped_ = true;
      self->timer_.cancel();
      self->resolver_.cancel();
      self->Drop("redis client stopped");
    });
  }

 private:
  void Connect() {
    if (stopped_) return;
    resolver_.async_resolve(
        address_.host, address_.port,
        [self = shared_from_this()](boost::system::error_code ec, tcp::resolver::results_type r) {
          if (ec) return self->Lost();
          net::async_connect(self->socket_, r, [self](boost::system::error_code ec2, const tcp::endpoint&) {
            if (ec2) return self->Lost();
            self->Up();
          });
        });
  }

  void Up() {
    // Stop may have run while the connect was under way, and this closes the socket it opened.
    if (stopped_) return Drop("redis client stopped");
    boost::system::error_code ignored;
    // Turns off Nagle's algorithm, which could hold small commands back; a failure costs only
    // latency and is ignored.
    socket_.set_option(tcp::no_delay(true), ignored);
    up_ = true;
    connected_ = true;
    backoff_ = kFirstBackoff;
    // A reply cut off by the old connection must not be joined to the first bytes of the new one.
    parser_ = RedisParser();
    // Queued before the connected hook runs, so commands the hook issues go out behind the
    // subscriptions.
    for (const auto& c : channels_) Send(RedisCommand({"SUBSCRIBE", c}));
    Read();
    if (hooks_.connected) hooks_.connected();
  }

  void Send(std::string bytes) {
    queued_.push_back(std::move(bytes));
    Write();
  }

  void Write() {
    // Asio allows one async_write at a time on a stream, and outgoing_ must stay unchanged until
    // it completes. Commands arriving meanwhile collect in queued_ and leave together in the next
    // write.
    if (writing_ || queued_.empty() || !up_) return;
    writing_ = true;
    outgoing_.clear();
    for (auto& q : queued_) outgoing_ += q;
    queued_.clear();
    net::async_write(socket_, net::buffer(outgoing_),
                     [self = shared_from_this()](boost::system::error_code ec, size_t) {
                       self->writing_ = false;
                       if (ec) return self->Lost();
                       self->Write();
                     });
  }

  void Read() {
    socket_.async_read_some(net::buffer(piece_),
                            [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                              if (ec) return self->Lost();
                              self->parser_.Feed(std::string_view(self->piece_.data(), n));
                              // One read may bring several replies or only part of one; the loop
                              // hands on the complete ones and the parser keeps the rest.
                              for (;;) {
                                auto r = self->parser_.Next();
                                // After malformed input the reply boundaries are unknown, so the
                                // connection is given up.
                                if (!r) return self->Lost();
                                if (!*r) break;
                                self->Dispatch(std::move(**r));
                              }
                              if (self->up_) self->Read();
                            });
  }

  void Dispatch(RedisReply r) {
    // Pub/sub frames are recognised by shape, three items led by a bulk string; other replies
    // belong to the oldest pending command.
    const bool push = r.kind == RedisReply::Kind::kArray && r.items.size() == 3 &&
                      r.items[0].kind == RedisReply::Kind::kBulk;
    if (push && r.items[0].text == "message") {
      if (hooks_.message) hooks_.message(r.items[1].text, r.items[2].text);
      return;
    }
    if (push && r.items[0].text == "subscribe") {
      auto it = confirms_.find(r.items[1].text);
      if (it == confirms_.end()) return;
      // Moved out and erased first, so the map is already settled when the callbacks run. One
      // confirmation answers all callbacks gathered for the channel.
      auto calls = std::move(it->second);
      confirms_.erase(it);
      for (auto& c : calls) c();
      return;
    }
    if (push && r.items[0].text == "unsubscribe") return;
    if (pending_.empty()) return;
    Callback done = std::move(pending_.front());
    pending_.pop_front();
    if (r.IsError()) return done(Fail("redis: " + r.text));
    done(std::move(r));
  }

  // Closes the socket and fails what waits.
  void Drop(const std::string& why) {
    up_ = false;
    connected_ = false;
    boost::system::error_code ignored;
    // Closing makes an outstanding read or write complete with an error, which brings its handler
    // to Lost.
    socket_.close(ignored);
    // Unsent bytes belong to commands failed below and must not reach the next connection, where
    // their replies would have no callback.
    queued_.clear();
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& p : pending) p(Fail(why));
  }

  void Lost() {
    if (stopped_) return;
    // One failure closes the connection once; later callbacks of the same
    // socket find it down and a reconnect already armed.
    if (!up_ && reconnecting_) return;
    Drop("redis away");
    reconnecting_ = true;
    timer_.expires_after(backoff_);
    // Waits run 100, 200, 400, 800, 1600 and then 2000 ms; a successful connect starts them over.
    backoff_ = std::min<std::chrono::milliseconds>(backoff_ * 2, kMaxBackoff);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      // Cleared before connecting, so that a failed attempt can arm the timer again.
      self->reconnecting_ = false;
      if (!ec) self->Connect();
    });
  }

  net::strand<net::io_context::executor_type> strand_;
  tcp::socket socket_;
  tcp::resolver resolver_;
  net::steady_timer timer_;
  const RedisAddress address_;
  const Hooks hooks_;
  std::vector<char> piece_;
  RedisParser parser_;
  std::deque<std::string> queued_;
  std::string outgoing_;
  bool writing_ = false;
  bool up_ = false;
  bool stopped_ = false;
  bool reconnecting_ = false;
  // Atomic because Connected reads it from any thread, while up_ stays on the strand.
  std::atomic<bool> connected_{false};
  std::chrono::milliseconds backoff_{kFirstBackoff};
  std::deque<Callback> pending_;
  std::set<std::string> channels_;
  std::map<std::string, std::vector<std::function<void()>>> confirms_;
};

}  // namespace

void IgnoreReply(const strelvane::Result<RedisReply>&) {}

strelvane::Result<RedisAddress> ParseRedisUrl(std::string_view url) {
  constexpr std::string_view kScheme = "redis://";
  if (!url.starts_with(kScheme)) return Fail("--cluster: expected redis://host:port");
  std::string_view rest = url.substr(kScheme.size());
  if (auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
  RedisAddress a;
  const size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    a.host = rest;
    a.port = "6379";
  } else {
    a.host = rest.substr(0, colon);
    a.port = rest.substr(colon + 1);
  }
  if (a.host.empty()) return Fail("--cluster: no host in " + std::string(url));
  if (a.port.empty() || a.port.size() > 5 ||
      !std::all_of(a.port.begin(), a.port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return Fail("--cluster: bad port in " + std::string(url));
  }
  return a;
}

std::shared_ptr<RedisClient> RedisClient::Start(boost::asio::io_context& io, RedisAddress address,
                                                Hooks hooks) {
  auto c = std::make_shared<Conn>(io, std::move(address), std::move(hooks));
  // Separate from the constructor because shared_from_this works only once a shared pointer owns
  // the object.
  c->Begin();
  return c;
}

}  // namespace strelvane::server
