// The connection over a Beast WebSocket stream, as a template over the
// stream below it: ws_plain.cpp and ws_tls.cpp each instantiate one kind.
// Include from those two files only: it pulls in Asio and Beast.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "agent/ws_conn_impl.h"
#include "base/cancel.h"
#include "base/text.h"

namespace strelvane::agent::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = beast::error_code;

// How long Close waits for the server's part of the closing handshake.
inline constexpr auto kCloseWait = std::chrono::seconds(5);

// A completion that a caller's thread waits for.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  ErrorCode ec;

  // Called on the I/O thread. The result is stored under the mutex before done is set, so a waiter
  // that sees done also sees ec and whatever the handlers wrote before it.
  void Finish(ErrorCode e) {
    {
      std::lock_guard lock(mu);
      ec = e;
      done = true;
    }
    cv.notify_all();
  }
};

using Done = std::function<void(ErrorCode)>;

// The size limit gets a short text of its own; other errors keep the library's message.
inline std::string Describe(const ErrorCode& ec) {
  if (ec == websocket::error::message_too_big) return "message too big";
  return ec.message();
}

// One connection over a plain or a TLS stream. Every operation of the stream
// runs on the connection's own I/O thread; callers post it there and wait.
template <bool kTls>
class StreamConn final : public WsConn::Impl {
  using Next = std::conditional_t<kTls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

 public:
  // The thread starts in the body, after every member is built, because run() uses ioc_ at once.
  StreamConn(Target target, std::unique_ptr<ssl::context> tlsContext)
      : target_(std::move(target)), tlsContext_(std::move(tlsContext)), ws_(MakeStream()) {
    thread_ = std::thread([this] { ioc_.run(); });
  }

  // The order matters: Drop makes outstanding operations complete, releasing the work guard lets
  // run() return once they have, and only then can join() end. Joining with the guard still held
  // would wait forever.
  ~StreamConn() override {
    Drop();
    work_.reset();
    thread_.join();
  }

  // Resolves, connects, then does the TLS handshake (wss only) and the WebSocket handshake, each
  // started from the handler of the step before. The first step that fails describes itself in
  // `failure` and calls `done`, which ends the chain.
  Error Dial(std::stop_token stop) override {
    if constexpr (kTls) {
      SSL* ssl = ws_.next_layer().native_handle();
      // Must be set before the handshake. A name is both sent as SNI and expected in the
      // certificate; SNI carries no addresses, so an IP target only sets the address the
      // certificate must contain.
      if (target_.hostIsIP) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), target_.host.c_str());
      } else {
        SSL_set_tlsext_host_name(ssl, target_.host.c_str());
        SSL_set1_host(ssl, target_.host.c_str());
      }
    }
    std::string failure;
    // The handlers hold references to the local `failure`. That is sound because Await returns
    // only after `done` has been called.
    ErrorCode ec = Await(stop, std::nullopt, [this, &failure](Done done) {
      resolver_.async_resolve(
          target_.host, target_.port,
          [this, &failure, done](ErrorCode rec, tcp::resolver::results_type endpoints) {
            if (rec) {
              failure = "lookup " + target_.host + ": " + rec.message();
              return done(rec);
            }
            beast::get_lowest_layer(ws_).async_connect(
                endpoints, [this, &failure, done](ErrorCode cec, const tcp::endpoint&) {
                  if (cec) {
                    failure = "connect " + target_.host + ":" + target_.port + ": " + cec.message();
                    return done(cec);
                  }
                  TlsHandshake(failure, done);
                });
          });
    });
    // Checked before ec, since a stop shows up there only as the error of a cancelled or closed
    // socket. A stop that arrives just as dialing succeeds is reported as a stop too.
    if (stop.stop_requested()) return ContextError(stop);
    if (ec) return Error(failure.empty() ? ec.message() : failure);
    return {};
  }

  // Goes through the I/O thread like the other stream calls, and waits, so the limit holds for the
  // next Read.
  void SetReadLimit(std::size_t bytes) override {
    Await(std::stop_token{}, std::nullopt, [this, bytes](Done done) {
      ws_.read_message_max(bytes);
      done({});
    });
  }

  Result<std::string> Read(std::stop_token stop) override {
    beast::flat_buffer buffer;
    std::string closedBy;
    ErrorCode ec = Await(stop, std::nullopt, [this, &buffer, &closedBy](Done done) {
      ws_.async_read(buffer, [this, &closedBy, done](ErrorCode rec, std::size_t) {
        // The server's close frame ends the read with this error; its status and reason are copied
        // here on the I/O thread. Status 1000 without a reason gives "closed by the server: status
        // 1000".
        if (rec == websocket::error::closed) {
          const auto& reason = ws_.reason();
          closedBy = "closed by the server: status " + std::to_string(reason.code);
          if (!reason.reason.empty()) closedBy += " " + Quote(std::string_view(reason.reason.data(), reason.reason.size()));
        }
        done(rec);
      });
    });
    if (stop.stop_requested()) return Fail(ContextError(stop));
    if (ec) return Fail(closedBy.empty() ? Describe(ec) : closedBy);
    return beast::buffers_to_string(buffer.data());
  }

  // Holds writeMu_ until the write has completed: the stream allows one write at a time, and
  // `payload` is a view that must stay valid until then.
  Error Write(std::stop_token stop, std::string_view payload) override {
    std::lock_guard lock(writeMu_);
    ErrorCode ec = Await(stop, std::nullopt, [this, payload](Done done) {
      ws_.async_write(asio::buffer(payload.data(), payload.size()),
                      [done](ErrorCode wec, std::size_t) { done(wec); });
    });
    if (stop.stop_requested()) return ContextError(stop);
    if (ec) return Error("write: " + Describe(ec));
    return {};
  }

  // Takes the same lock as Write, so the close frame goes out after a write in progress, not in
  // the middle of it.
  Error Close(int code, std::string_view reason) override {
    std::lock_guard lock(writeMu_);
    websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
    ErrorCode ec = Await(std::stop_token{}, kCloseWait, [this, why](Done done) {
      ws_.async_close(why, [done](ErrorCode cec) { done(cec); });
    });
    // The socket is closed whether or not the server answered within kCloseWait.
    Drop();
    if (ec) return Error("close: " + Describe(ec));
    return {};
  }

  // Only posts the work, so it returns before the socket is closed and can be called from any
  // thread, stop callbacks included. Calling it again does no harm: closing a closed socket has no
  // further effect.
  void Drop() override {
    asio::post(ioc_, [this] {
      resolver_.cancel();
      ErrorCode ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    });
  }

 private:
  // Runs in the initializer of ws_, so it relies on ioc_ and tlsContext_ being declared, and
  // therefore built, before ws_.
  websocket::stream<Next> MakeStream() {
    if constexpr (kTls) {
      return websocket::stream<Next>(ioc_, *tlsContext_);
    } else {
      return websocket::stream<Next>(ioc_);
    }
  }

  void TlsHandshake(std::string& failure, Done done) {
    if constexpr (kTls) {
      ws_.next_layer().async_handshake(ssl::stream_base::client, [this, &failure, done](ErrorCode hec) {
        if (hec) {
          failure = "TLS handshake with " + target_.host + ": " + hec.message();
          // The handshake error alone does not say why a certificate was refused; the verify
          // result adds the reason, such as an expired certificate.
          long verify = SSL_get_verify_result(ws_.next_layer().native_handle());
          if (verify != X509_V_OK) failure += ": " + std::string(X509_verify_cert_error_string(verify));
          return done(hec);
        }
        WebSocketHandshake(failure, done);
      });
    } else {
      WebSocketHandshake(failure, done);
    }
  }

  void WebSocketHandshake(std::string& failure, Done done) {
    // Without the stream's own timeouts and pings an operation may wait as long as it takes. What
    // ends it early is Drop, through a stop request or the limit given to Await.
    ws_.set_option(websocket::stream_base::timeout{
        websocket::stream_base::none(), websocket::stream_base::none(), false});
    ws_.text(true);
    ws_.async_handshake(response_, target_.hostHeader, target_.path, [this, &failure, done](ErrorCode wec) {
      // The server answered, but not with an upgrade. Its HTTP status, say 404, tells more than
      // the error's own text.
      if (wec == websocket::error::upgrade_declined) {
        failure = "WebSocket handshake: the server answered HTTP status " +
                  std::to_string(response_.result_int());
      } else if (wec) {
        failure = "WebSocket handshake: " + wec.message();
      }
      done(wec);
    });
  }

  // Posts `start` to the I/O thread and waits until it reports completion.
  // A stop request, or the time limit passing, drops the connection, which
  // makes the operation complete at once with an error.
  template <typename Start>
  ErrorCode Await(std::stop_token stop, std::optional<std::chrono::nanoseconds> limit, Start start) {
    // Shared with the handler, because the waiter may see `done` and return while Finish is still
    // about to notify.
    auto pending = std::make_shared<Pending>();
    asio::post(ioc_, [pending, start = std::move(start)]() mutable {
      start([pending](ErrorCode ec) { pending->Finish(ec); });
    });
    // Registered after the post. With a stop already requested the callback runs right here, and
    // its Drop is then queued behind the start of the operation it has to end.
    std::stop_callback onStop(stop, [this] { Drop(); });
    std::unique_lock lock(pending->mu);
    // On a timeout the function does not return yet: it drops the connection and goes on to the
    // wait below, since the handlers may still use the caller's locals.
    if (limit && !pending->cv.wait_for(lock, *limit, [&] { return pending->done; })) {
      lock.unlock();
      Drop();
      lock.lock();
    }
    pending->cv.wait(lock, [&] { return pending->done; });
    return pending->ec;
  }

  Target target_;
  std::unique_ptr<ssl::context> tlsContext_;
  asio::io_context ioc_;
  // Keeps run() from returning while no operation is pending.
  asio::executor_work_guard<asio::io_context::executor_type> work_{ioc_.get_executor()};
  tcp::resolver resolver_{ioc_};
  websocket::stream<Next> ws_;
  // A member, since the handshake fills it asynchronously and its handler reads the status from
  // it.
  websocket::response_type response_;
  std::mutex writeMu_;
  std::thread thread_;
};

}  // namespace strelvane::agent::detail
