// A client connection of the server that keeps what the server sends it
// instead of writing it anywhere; the test (or the fuzz input) feeds its
// messages to the handler the server set.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.h"
#include "server/client.h"

namespace strelvane::server::testing {

class FakeClient : public Client {
 public:
  explicit FakeClient(uint64_t id) : id_(id) {}
  uint64_t Id() const override { return id_; }
  std::string Address() const override { return "test"; }
  void Send(const proto::Msg& m) override { sent.push_back(m); }
  void SendPeer(const proto::Msg& m) override { peers.push_back(m); }
  void Close() override { closed = true; }
  void ExpectResult(const proto::ResultBounds& b) override { bounds = b; }
  void SetHandler(std::shared_ptr<Handler> h) override { handler = std::move(h); }
  std::optional<std::chrono::steady_clock::time_point> ReceivedAt() const override { return receivedAt; }

  // The messages of one type sent so far.
  std::vector<proto::Msg> Of(std::string_view type) const {
    std::vector<proto::Msg> out;
    for (const auto& m : sent) {
      if (m.Type == type) out.push_back(m);
    }
    return out;
  }

  std::vector<proto::Msg> sent, peers;
  bool closed = false;  // the server asked to close the connection
  proto::ResultBounds bounds;
  std::shared_ptr<Handler> handler;
  // What ReceivedAt answers: set, the messages fed arrived then (a large
  // one decoded later); none, they arrive as they are fed.
  std::optional<std::chrono::steady_clock::time_point> receivedAt;

 private:
  uint64_t id_;
};

}  // namespace strelvane::server::testing
