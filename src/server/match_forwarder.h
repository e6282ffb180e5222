// The forwarding half of a match whose runner is another process: this
// process's player talks to the match through the pair's channels (see
// cluster_channel.h) and sees exactly what a local match would send it.
//
// When the runner's process dies (RunnerLost) the player gets what a local
// match gives when the opponent leaves: the "opponent left" notice, every
// event not yet scored won by the player at once, and the verdict; that match
// is not stored (its runner held it). A runner lost before its "match"
// announcement just gives the player back to the search.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "proto/records.h"
#include "server/client.h"
#include "server/cluster_channel.h"
#include "server/redis_client.h"

namespace strelvane::server {

class MatchForwarder : public Handler, public std::enable_shared_from_this<MatchForwarder> {
 public:
  // How the forwarding ended: the match is over (the player goes back to the
  // lobby), or it never started (the player searches on).
  enum class End { kOver, kNotStarted };
  // `ended` is called once, with whether the player is still connected.
  MatchForwarder(std::shared_ptr<Client> client, std::string runner, std::string pair,
                 std::shared_ptr<RedisClient> redis, std::function<void(End, bool connected)> ended);

  const std::string& Runner() const { return runner_; }
  const std::shared_ptr<Client>& Player() const { return client_; }

  void OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) override;
  void OnClosed(const std::shared_ptr<Client>& client) override;

  // A message from the runner; calls come one at a time.
  void Deliver(const Envelope& e);
  // This side is subscribed: tells the runner it is ready.
  void Ready();
  void RunnerLost();

 private:
  void Publish(std::string payload);
  void Keep(const proto::Msg& msg);
  void Finish(End how);

  const std::shared_ptr<Client> client_;
  const std::string runner_;
  const std::string pair_;
  const std::shared_ptr<RedisClient> redis_;
  const std::function<void(End, bool)> ended_;
  std::mutex mu_;  // guards the members below
  bool closed_ = false;
  bool finished_ = false;
  // What the player was told, for an ending without the runner.
  std::optional<proto::Match> match_;
  std::vector<proto::EventScore> scores_;
  bool verdict_ = false;
};

}  // namespace strelvane::server
