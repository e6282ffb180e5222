#include "server/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <string>

#include "proto/codec.h"
#include "proto/result_reader.h"
#include "server/spectator_stream.h"
#include "server/log.h"
#include "sys/version.h"

namespace strelvane::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

using Text = std::shared_ptr<const std::string>;

// A message is read in pieces of at most this size, each in a buffer of its
// own: a large message never grows one buffer on a network thread (a copy of
// all it holds at every doubling, and fresh memory for the allocator to map
// each time); the pieces are joined on the work pool.
constexpr size_t kReadPiece = size_t{1} << 20;

// The Server header of every answer.
const std::string& ServerName() {
  static const std::string name = "zentrik-server " + sys::Version();
  return name;
}

class Connection : public Client, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, uint64_t id, ConnectionSettings settings,
             std::function<void(std::shared_ptr<Client>)> opened)
      : ws_(std::move(socket)),
        timer_(ws_.get_executor()),
        id_(id),
        settings_(std::move(settings)),
        opened_(std::move(opened)) {
    beast::error_code ec;
    auto ep = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    if (!ec) address_ = ep.address().to_string() + ":" + std::to_string(ep.port());
  }

  void Run() {
    if (settings_.slot) {
      settings_.slot->Bind([weak = weak_from_this()](std::function<void()> closed) {
        if (auto self = weak.lock()) {
          net::post(self->ws_.get_executor(), [self, closed = std::move(closed)] { self->Evict(closed); });
        } else if (closed) {
          closed();
        }
      });
    }
    parser_.emplace();
    parser_->body_limit(64 * 1024);
    beast::get_lowest_layer(ws_).expires_after(settings_.requestTimeout);
    http::async_read(beast::get_lowest_layer(ws_), buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRequest(ec); });
  }

  uint64_t Id() const override { return id_; }
  std::string Address() const override { return address_; }

  void Send(const proto::Msg& msg) override {
    auto text = std::make_shared<const std::string>(proto::Encode(msg));
    net::post(ws_.get_executor(), [self = shared_from_this(), text] {
      if (self->ended_) return;
      if (self->queue_.size() >= kMaxQueued) return self->Drop("send queue full");
      self->queue_.push_back(text);
      self->Pump();
    });
  }

  void SendPeer(const proto::Msg& msg) override {
    auto text = std::make_shared<const std::string>(proto::Encode(msg));
    net::post(ws_.get_executor(), [self = shared_from_this(), text] {
      self->peer_ = text;
      self->Pump();
    });
  }

  void Close() override {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      self->closeWhenSent_ = true;
      self->Pump();
    });
  }

  void SetHandler(std::shared_ptr<Handler> handler) override {
    std::lock_guard lock(handlerMu_);
    handler_ = handler;
    if (closed_ && handler) {
      net::post(ws_.get_executor(), [self = shared_from_this(), handler] { handler->OnClosed(self); });
    }
  }

 private:
  void OnRequest(beast::error_code ec) {
    if (ec || ended_) return;  // not even a request (or evicted): nothing to log
    if (settings_.slot) settings_.slot->Requested();
    auto& req = parser_->get();
    std::string_view target = req.target();
    target = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(req) && target == "/agent") {
      beast::get_lowest_layer(ws_).expires_never();
      auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
      // Pings find dead peers; a standby host may sit silent for hours.
      timeouts.idle_timeout = 60s;
      timeouts.keep_alive_pings = true;
      ws_.set_option(timeouts);
      ws_.set_option(websocket::stream_base::decorator(
          [](websocket::response_type& res) { res.set(http::field::server, ServerName()); }));
      ws_.async_accept(req, [self = shared_from_this()](beast::error_code e) { self->OnAccept(e); });
      return;
    }
    const bool head = req.method() == http::verb::head;
    if (req.method() != http::verb::get && !head) {
      return Reply({405, "text/plain; charset=utf-8", "only GET and HEAD\n"}, req.version(), false);
    }
    if (!settings_.site) return Reply(NotFound(), req.version(), head);
    // Site handlers read the database: off the network threads.
    settings_.siteSpawn(
        [self = shared_from_this(), target = std::string(req.target()), version = req.version(), head] {
          SiteAnswer answer = self->settings_.site->Answer(target);
          net::post(self->ws_.get_executor(), [self, answer = std::move(answer), version, head]() mutable {
            self->Reply(std::move(answer), version, head);
          });
        });
  }

  // Sends one plain HTTP answer and ends the connection after it; a feed's
  // answer streams instead.
  void Reply(SiteAnswer answer, unsigned version, bool head) {
    if (answer.feed && !head) {
      if (ended_) return;
      // The spectators' loop has the socket from here on.
      ended_ = true;
      auto& stream = beast::get_lowest_layer(ws_);
      stream.expires_never();
      auto& io = settings_.spectators ? *settings_.spectators
                                      : static_cast<net::io_context&>(net::query(ws_.get_executor(), net::execution::context));
      endStream_ = StreamFeed(io, stream.release_socket(), std::move(answer.feed), settings_.slot, ServerName());
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status),
                                                                   version);
    res->set(http::field::server, ServerName());
    res->set(http::field::content_type, answer.contentType);
    res->set(http::field::cache_control, answer.cacheControl);
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Content-Security-Policy", std::string(kContentSecurityPolicy));
    res->set("Referrer-Policy", "no-referrer");
    if (answer.status == 405) res->set(http::field::allow, "GET, HEAD");
    res->body() = std::move(answer.body);
    res->keep_alive(false);
    res->prepare_payload();
    // HEAD gets the headers of the answer GET would get (its length too), no body.
    if (head) res->body().clear();
    http::async_write(beast::get_lowest_layer(ws_), *res, [self = shared_from_this(), res](beast::error_code, size_t) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  }

  void OnAccept(beast::error_code ec) {
    if (ec || ended_) return;
    parser_.reset();
    open_ = true;
    if (settings_.online) settings_.online->AgentOpened();
    Logf("connection %llu from %s", static_cast<unsigned long long>(id_), address_.c_str());
    opened_(shared_from_this());
    opened_ = nullptr;
    Read();
  }

  void HelloAccepted() override {
    if (settings_.slot) settings_.slot->Welcomed();
  }

  std::optional<std::chrono::steady_clock::time_point> ReceivedAt() const override { return receivedAt_; }

  void ExpectResult(const proto::ResultBounds& bounds) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), bounds] {
      self->bounds_ = bounds;
      self->ws_.read_message_max(self->ReadLimit());
    });
  }

  void Read() {
    ws_.read_message_max(ReadLimit());
    ws_.async_read_some(buffer_, kReadPiece - buffer_.size(),
                        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  size_t ReadLimit() const { return std::max(proto::kReadLimit, bounds_.maxBytes); }

  static std::string_view View(const beast::flat_buffer& b) {
    return {static_cast<const char*>(b.data().data()), b.size()};
  }

  void OnRead(beast::error_code ec) {
    // The message's last byte is in: its arrival, whenever it is decoded.
    const auto receivedAt = std::chrono::steady_clock::now();
    if (ec) return End(ec == websocket::error::closed ? "closed by the client" : ec.message());
    if (!ws_.is_message_done()) {
      // A full piece of a large message is set aside; the next one gets a
      // buffer of its own.
      if (buffer_.size() >= kReadPiece) {
        pieces_.push_back(std::move(buffer_));
        buffer_ = beast::flat_buffer();
        buffer_.reserve(kReadPiece);
      }
      return Read();
    }
    if (!ws_.got_text()) return CloseWith(websocket::close_code::unknown_data, "text messages only");
    const size_t size = pieces_.size() * kReadPiece + buffer_.size();
    const bool result = View(pieces_.empty() ? buffer_ : pieces_.front()).starts_with(proto::kResultPrefix);
    if (size > proto::kReadLimit && !result) return CloseWith(websocket::close_code::too_big, "message too big");
    if (size < kInlineDecode) {
      auto msg = Decode(View(buffer_), result, bounds_);
      buffer_.consume(size);
      if (buffer_.capacity() > kInlineDecode) buffer_.shrink_to_fit();
      return Deliver(std::move(msg), receivedAt);
    }
    // A large message leaves with its pieces, so the next read starts small;
    // it is decoded on the work pool once the server's budget has room.
    pieces_.push_back(std::move(buffer_));
    buffer_ = beast::flat_buffer();
    auto payload = std::make_shared<std::vector<beast::flat_buffer>>(std::move(pieces_));
    pieces_.clear();
    auto budget = settings_.budget;
    budget->Acquire(size, [self = shared_from_this(), payload, result, size, budget, bounds = bounds_, receivedAt] {
      self->settings_.spawn([self, payload, result, size, budget, bounds, receivedAt] {
        // The pieces joined here, off the network threads; each one let go
        // of as soon as it is copied.
        std::string joined;
        if (payload->size() > 1) {
          joined.reserve(size);
          for (auto& piece : *payload) {
            joined.append(View(piece));
            piece = beast::flat_buffer();
          }
        }
        auto msg = Decode(payload->size() > 1 ? std::string_view(joined) : View(payload->front()), result, bounds);
        payload->clear();
        joined = std::string();
        budget->Release(size);
        net::post(self->ws_.get_executor(), [self, msg = std::move(msg), receivedAt]() mutable {
          self->Deliver(std::move(msg), receivedAt);
        });
      });
    });
  }

  // A "result" (as our encoder begins it) goes straight into its record,
  // within the bounds of the match's results (outside a match 1 MiB, which
  // bounds the rest); anything else through the general decoder, within 1 MiB.
  static strelvane::Result<proto::Msg> Decode(std::string_view text, bool result, proto::ResultBounds bounds) {
    if (!result) return proto::Decode(text, proto::kReadLimit);
    if (bounds.maxBytes == 0) bounds = {proto::kReadLimit, proto::kReadLimit, proto::kReadLimit, proto::kReadLimit};
    return proto::DecodeResult(text, bounds);
  }

  void Deliver(strelvane::Result<proto::Msg> msg, std::chrono::steady_clock::time_point receivedAt) {
    if (ended_) return;
    if (!msg) return CloseWith(websocket::close_code::bad_payload, "failed to unmarshal JSON");
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard lock(handlerMu_);
      handler = handler_;
    }
    receivedAt_ = receivedAt;
    if (handler) handler->OnMessage(shared_from_this(), std::move(*msg));
    receivedAt_.reset();
    Read();
  }

  // Ends the connection with a closing handshake after what is queued.
  void CloseWith(websocket::close_code code, const char* reason) {
    closeReason_ = websocket::close_reason(code, reason);
    queue_.clear();
    peer_.reset();
    closeWhenSent_ = true;
    Pump();
  }

  void Pump() {
    if (ended_ || writing_ || !open_) return;
    Text next;
    if (!queue_.empty()) {
      next = std::move(queue_.front());
      queue_.pop_front();
    } else if (peer_) {
      next = std::move(peer_);
      peer_.reset();
    } else if (closeWhenSent_) {
      writing_ = true;
      ArmTimer();
      ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) {
        self->timer_.cancel();
        self->writing_ = false;
        self->End("closed by the server");
      });
      return;
    } else {
      return;
    }
    writing_ = true;
    ArmTimer();
    ws_.text(true);
    ws_.async_write(net::buffer(*next), [self = shared_from_this(), next](beast::error_code ec, size_t) {
      self->timer_.cancel();
      self->writing_ = false;
      if (ec) return self->End(ec.message());
      self->Pump();
    });
  }

  void ArmTimer() {
    timer_.expires_after(kWriteTimeout);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec && self->writing_) self->Drop("it does not read");
    });
  }

  // Pushed out by a new connection before its hello: closed at once, its
  // descriptor free when `closed` is called. A WebSocket ends (and is logged)
  // here; a connection still in HTTP ends quietly as its pending operation
  // fails.
  void Evict(const std::function<void()>& closed) {
    if (endStream_) {
      // Handed over to a spectator stream since the eviction was sent here.
      return endStream_(closed);
    }
    if (open_) {
      End("evicted before its hello: the connection slots are full");
    } else if (!ended_) {
      ended_ = true;
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    if (closed) closed();
  }

  // Cuts the connection at once; the pending read fails and ends it.
  void Drop(const char* why) {
    if (dropped_) return;
    dropped_ = true;
    Logf("connection %llu: dropped: %s", static_cast<unsigned long long>(id_), why);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void End(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    if (open_ && settings_.online) settings_.online->AgentClosed();
    queue_.clear();
    peer_.reset();
    timer_.cancel();
    if (!dropped_) {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    Logf("connection %llu closed: %s", static_cast<unsigned long long>(id_), why.c_str());
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard lock(handlerMu_);
      closed_ = true;
      handler = std::move(handler_);
    }
    if (handler) handler->OnClosed(shared_from_this());
  }

  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  // The full pieces of the message being read, kReadPiece bytes each.
  std::vector<beast::flat_buffer> pieces_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const uint64_t id_;
  const ConnectionSettings settings_;
  std::string address_;
  std::function<void(std::shared_ptr<Client>)> opened_;

  // On the connection's strand:
  std::deque<Text> queue_;
  Text peer_;
  // Set once a spectator stream has the socket.
  std::function<void(std::function<void()>)> endStream_;
  proto::ResultBounds bounds_;
  std::optional<std::chrono::steady_clock::time_point> receivedAt_;  // during OnMessage
  bool open_ = false;
  bool writing_ = false;
  bool closeWhenSent_ = false;
  bool dropped_ = false;
  bool ended_ = false;
  websocket::close_reason closeReason_{websocket::close_code::normal};

  std::mutex handlerMu_;  // guards handler_ and closed_
  std::shared_ptr<Handler> handler_;
  bool closed_ = false;
};

}  // namespace

void ServeConnection(tcp::socket socket, uint64_t id, ConnectionSettings settings,
                     std::function<void(std::shared_ptr<Client>)> opened) {
  std::make_shared<Connection>(std::move(socket), id, std::move(settings), std::move(opened))->Run();
}

}  // namespace strelvane::server
