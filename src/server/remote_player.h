// A player connected to another process of the cluster, as the match that
// this process runs sees it: what the match sends goes out on the pair's
// channel to the forwarding process, what the player sends comes in through
// Deliver. Its end comes once: the forwarder said "closed", or the
// forwarding process died (Lost).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/client.h"
#include "server/cluster_channel.h"
#include "server/redis_client.h"

namespace strelvane::server {

class RemotePlayer : public Client, public std::enable_shared_from_this<RemotePlayer> {
 public:
  RemotePlayer(uint64_t id, std::string process, std::string pair, std::shared_ptr<RedisClient> redis);

  const std::string& Process() const { return process_; }

  uint64_t Id() const override { return id_; }
  std::string Address() const override { return "process " + process_; }
  void Send(const proto::Msg& msg) override;
  void SendPeer(const proto::Msg& msg) override;
  void ExpectResult(const proto::ResultBounds& bounds) override;
  void Close() override;
  void SetHandler(std::shared_ptr<Handler> handler) override;
  std::optional<std::chrono::steady_clock::time_point> ReceivedAt() const override { return receivedAt_; }

  // A message from the forwarder; calls come one at a time.
  void Deliver(const Envelope& e);
  // The player's connection or its process is gone: OnClosed, once.
  void Lost();

 private:
  void Publish(std::string payload);

  const uint64_t id_;
  const std::string process_;
  const std::string pair_;
  const std::shared_ptr<RedisClient> redis_;
  std::mutex mu_;  // guards the members below
  std::shared_ptr<Handler> handler_;
  proto::ResultBounds bounds_{};
  bool lost_ = false;
  // Only read inside OnMessage, on the thread that set it.
  std::optional<std::chrono::steady_clock::time_point> receivedAt_;
};

}  // namespace strelvane::server
