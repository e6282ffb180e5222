// The parts of a WebSocket connection behind WsConn: the target parsed from
// the URL and the interface of the connection, with one implementation over
// a plain stream and one over TLS, each compiled in a file of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/ws_client.h"
#include "base/error.h"

namespace strelvane::agent {

struct Target {
  bool tls = false;
  bool hostIsIP = false;
  std::string host;        // name or address, without brackets
  std::string port;        // service for the resolver
  std::string hostHeader;  // host[:port] as written in the URL
  std::string path;        // request target
};

class WsConn::Impl {
 public:
  virtual ~Impl() = default;
  virtual Error Dial(std::stop_token stop) = 0;
  virtual void SetReadLimit(std::size_t bytes) = 0;
  virtual Result<std::string> Read(std::stop_token stop) = 0;
  virtual Error Write(std::stop_token stop, std::string_view payload) = 0;
  virtual Error Close(int code, std::string_view reason) = 0;
  virtual void Drop() = 0;
};

// A ws:// connection to `target`, not yet dialled.
std::unique_ptr<WsConn::Impl> NewPlainConn(Target target);
// A wss:// connection to `target` that trusts the system's certificate store,
// not yet dialled.
Result<std::unique_ptr<WsConn::Impl>> NewTlsConn(Target target);

}  // namespace strelvane::agent
