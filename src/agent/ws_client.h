// A WebSocket client connection for ws:// and wss:// URLs. Every operation may
// be called from any thread; one read and one write may be in progress at the
// same time (the reader task reads while the caller or the progress sender
// writes). Dialing, reading and writing end early when their stop token is
// requested: the connection is then dropped and the call returns the token's
// error.
#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strelvane::agent {

class WsConn {
 public:
  // WebSocket close status codes the client sends or expects.
  static constexpr int kCloseNormal = 1000;
  static constexpr int kCloseInvalidPayload = 1007;
  static constexpr int kCloseTooBig = 1009;

  // Opens a connection with default options (no subprotocol, no extra
  // headers). wss URLs use TLS with the system's trust store, the server's
  // certificate and host name verified and SNI set.
  static Result<std::unique_ptr<WsConn>> Dial(std::stop_token stop, std::string_view url);

  WsConn(const WsConn&) = delete;
  WsConn& operator=(const WsConn&) = delete;
  // Drops the connection if it is still open and releases its thread.
  ~WsConn();

  // The largest message Read accepts; a longer one makes the connection
  // close with status 1009 and Read fail.
  void SetReadLimit(std::size_t bytes);

  // Reads one whole message.
  Result<std::string> Read(std::stop_token stop);
  // Writes `payload` as one text message.
  Error Write(std::stop_token stop, std::string_view payload);
  // Sends a close frame with `code` and `reason` and waits a short while for
  // the server's answer; then the connection is gone either way.
  Error Close(int code, std::string_view reason);
  // Ends the connection at once, without a closing handshake.
  void Drop();

  // The operations behind a connection (ws_conn_impl.h).
  class Impl;
  // A connection over `impl`, already dialled. Dial makes the real ones; a
  // caller may bring its own (a test's, failing the operation it chooses).
  explicit WsConn(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace strelvane::agent
