// A scripted WebSocket server on a loopback port the system assigns, for the
// tests of the transport and the match agent. It accepts one connection and
// runs the test's script on it in its own thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"

namespace strelvane::agent::testing {

// A certificate and its private key, both PEM.
struct Identity {
  std::string certPem;
  std::string keyPem;
};

// A fresh self-signed certificate valid for the DNS name `dnsName`.
Identity SelfSigned(std::string_view dnsName);

// The server's side of the accepted connection; used by the script only
// (Drop may also come from the server's owner).
class ServerConn {
 public:
  virtual ~ServerConn() = default;
  // The next message; an error once the connection ended (closeCode() then
  // tells the status of the client's close frame, 0 when it sent none).
  virtual Result<std::string> Read() = 0;
  // Whether the last message read was a text message.
  virtual bool LastWasText() const = 0;
  virtual Error Write(std::string_view payload) = 0;
  virtual Error Close(int code, std::string_view reason) = 0;
  // Ends the connection without a closing handshake.
  virtual void Drop() = 0;

  int closeCode = 0;
  std::string closeReason;
  std::string target;      // the request target of the handshake
  std::string serverName;  // the TLS server name the client sent
};

class ScriptServer {
 public:
  using Script = std::function<void(ServerConn&)>;

  // Listens on 127.0.0.1; with `tls` the connection speaks TLS with that
  // certificate first.
  explicit ScriptServer(Script script, const Identity* tls = nullptr);
  // Ends the connection if the script still runs, then waits for it.
  ~ScriptServer();

  int Port() const { return port_; }
  // ws://<host>:<port><path> (wss with TLS).
  std::string URL(std::string_view path = "/agent", std::string_view host = "127.0.0.1") const;
  // Waits until the script returned.
  void Wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
  int port_ = 0;
  bool tls_ = false;
  std::jthread thread_;
};

}  // namespace strelvane::agent::testing
