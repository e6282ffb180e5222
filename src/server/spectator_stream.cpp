#include "server/spectator_stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <deque>

#include "server/log.h"
#include "server/site_router.h"

namespace strelvane::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Executor = net::strand<net::io_context::executor_type>;

// The head of every answer the stream gives; `status` and its reason
// ("200 OK"), then the type and, for a feed, no length: it ends with the
// connection.
std::string Head(std::string_view status, std::string_view type, const std::string& serverName) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\nServer: " + serverName + "\r\nContent-Type: ";
  out += type;
  out += "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nContent-Security-Policy: ";
  out += kContentSecurityPolicy;
  out += "\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n";
  return out;
}

class Stream : public Spectator, public std::enable_shared_from_this<Stream> {
 public:
  Stream(Executor ex, tcp::socket socket, std::shared_ptr<Feed> feed, std::shared_ptr<ConnectionSlot> slot,
         std::string serverName)
      : ex_(ex),
        socket_(std::move(socket)),
        timer_(ex),
        heartbeat_(ex),
        feed_(std::move(feed)),
        slot_(std::move(slot)),
        serverName_(std::move(serverName)) {}

  // Takes over the slot's eviction; on the connection's strand, before
  // anything else, so that no eviction falls between.
  void BindSlot() {
    if (slot_) {
      slot_->Bind([weak = weak_from_this()](std::function<void()> closed) {
        if (auto self = weak.lock()) {
          net::post(self->ex_, [self, closed = std::move(closed)] {
            self->End();
            if (closed) closed();
          });
        } else if (closed) {
          closed();
        }
      });
    }
  }

  // Ends the stream; on its strand.
  void Close() { End(); }

  // On the stream's strand.
  void Start() {
    beast_error ignored;
    socket_.set_option(net::socket_base::send_buffer_size(kSpectatorSocketBuffer), ignored);
    switch (feed_->Join(shared_from_this())) {
      case Feed::Joined::kJoined:
        // The state frame is posted behind this: the head goes first.
        Queue(std::make_shared<const std::string>(Head("200 OK", "text/event-stream; charset=utf-8", serverName_) +
                                                  "\r\n"));
        joined_ = true;
        Heartbeat();
        return;
      case Feed::Joined::kFull:
        return Last(Head("503 Service Unavailable", "text/plain; charset=utf-8", serverName_),
                    "too many spectators; try again later\n");
      case Feed::Joined::kEnded:
        return Last(Head("204 No Content", "text/plain; charset=utf-8", serverName_), "");
    }
  }

  void Deliver(Frame frame) override {
    net::post(ex_, [self = shared_from_this(), frame = std::move(frame)] {
      if (self->ended_) return;
      if (!frame) {
        self->closeWhenSent_ = true;
        return self->Pump();
      }
      if (self->queuedBytes_ + frame->size() > kSpectatorQueueBytes) return self->Drop("it falls behind");
      self->Queue(frame);
    });
  }

 private:
  using beast_error = boost::system::error_code;

  // A plain answer, and the end.
  void Last(std::string head, std::string body) {
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    closeWhenSent_ = true;
    Queue(std::make_shared<const std::string>(std::move(head)));
  }

  void Queue(Frame frame) {
    queuedBytes_ += frame->size();
    queue_.push_back(std::move(frame));
    Pump();
  }

  void Pump() {
    if (ended_ || writing_) return;
    if (queue_.empty()) {
      if (closeWhenSent_) {
        beast_error ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        End();
      }
      return;
    }
    Frame next = queue_.front();
    writing_ = true;
    timer_.expires_after(kSpectatorWriteTimeout);
    timer_.async_wait([self = shared_from_this()](beast_error ec) {
      if (!ec && self->writing_) self->Drop("it does not read");
    });
    net::async_write(socket_, net::buffer(*next), [self = shared_from_this(), next](beast_error ec, size_t) {
      self->timer_.cancel();
      self->writing_ = false;
      // Ended meanwhile: the queue is gone.
      if (ec || self->ended_) return self->End();
      self->queue_.pop_front();
      self->queuedBytes_ -= next->size();
      self->Pump();
    });
  }

  // A comment line when the stream has been quiet a while: proxies keep the
  // connection, and a spectator who left is found by the failed write.
  void Heartbeat() {
    heartbeat_.expires_after(kStreamHeartbeat);
    heartbeat_.async_wait([self = shared_from_this()](beast_error ec) {
      if (ec || self->ended_) return;
      if (self->queue_.empty() && !self->writing_) self->Queue(std::make_shared<const std::string>(":\n\n"));
      self->Heartbeat();
    });
  }

  void Drop(const char* why) {
    if (ended_) return;
    Logf("spectator dropped: %s", why);
    End();
  }

  void End() {
    if (ended_) return;
    ended_ = true;
    if (joined_) feed_->Leave(this);
    queue_.clear();
    timer_.cancel();
    heartbeat_.cancel();
    beast_error ignored;
    socket_.close(ignored);
  }

  Executor ex_;
  tcp::socket socket_;
  net::steady_timer timer_;
  net::steady_timer heartbeat_;
  const std::shared_ptr<Feed> feed_;
  const std::shared_ptr<ConnectionSlot> slot_;
  const std::string serverName_;
  // On the strand: what waits to be written (the frame being written
  // first), and its size.
  std::deque<Frame> queue_;
  size_t queuedBytes_ = 0;
  bool joined_ = false;
  bool writing_ = false;
  bool closeWhenSent_ = false;
  bool ended_ = false;
};

}  // namespace

std::function<void(std::function<void()>)> StreamFeed(net::io_context& io, tcp::socket socket,
                                                      std::shared_ptr<Feed> feed, std::shared_ptr<ConnectionSlot> slot,
                                                      const std::string& serverName) {
  Executor ex = net::make_strand(io);
  // The same descriptor on the spectators' loop.
  boost::system::error_code ec;
  const auto protocol = socket.local_endpoint(ec).protocol();
  const auto fd = socket.release(ec);
  if (ec) {
    return [](std::function<void()> closed) {
      if (closed) closed();
    };
  }
  tcp::socket moved(ex, protocol, fd);
  auto stream = std::make_shared<Stream>(ex, std::move(moved), std::move(feed), std::move(slot), serverName);
  stream->BindSlot();
  net::post(ex, [stream] { stream->Start(); });
  return [ex, weak = std::weak_ptr<Stream>(stream)](std::function<void()> closed) {
    net::post(ex, [weak, closed = std::move(closed)] {
      if (auto s = weak.lock()) s->Close();
      if (closed) closed();
    });
  };
}

}  // namespace strelvane::server
