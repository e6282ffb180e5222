// A scripted agent for tests: speaks the protocol with the wire records over
// a plain WebSocket, and can misbehave on purpose (garbage, binary frames,
// oversized messages, never reading).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "proto/records.h"

namespace strelvane::server::testing {

class TestClient {
 public:
  // Connects to ws://<address>/agent. `receiveBuffer` > 0 shrinks the
  // socket's receive buffer before connecting.
  static Result<std::unique_ptr<TestClient>> Dial(const std::string& address, int receiveBuffer = 0);
  ~TestClient();

  Error Send(const proto::Msg& msg);
  Error SendText(std::string_view text);
  Error SendBinary(std::string_view data);
  // The next message, or an error when the connection ended or nothing came
  // within `timeout`.
  Result<proto::Msg> Read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Skips other messages until one of `type`.
  Result<proto::Msg> ReadUntil(std::string_view type, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The status of the server's close frame; 0 when none came.
  int CloseCode() const;
  // The Server header of the upgrade answer.
  const std::string& ServerHeader() const;

  class Impl;

 private:
  explicit TestClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A hello as our client sends it: protocol 8, this build's catalogue text.
proto::Hello TestHello(const std::string& name, int threads = 1);

proto::Msg HelloMsg(const proto::Hello& hello);
proto::Msg SearchMsg(std::string mode, std::chrono::nanoseconds duration = {}, int runs = 0);

// Sends `request` as it is and returns everything the server sends until it
// ends the connection.
Result<std::string> HttpRaw(const std::string& address, const std::string& request);

// One GET over plain HTTP; the status code.
Result<int> HttpGet(const std::string& address, const std::string& target);

}  // namespace strelvane::server::testing
