// Cluster mode (`--cluster redis://host:port`): this process among others on
// one Redis. It wires the parts: two Redis connections (commands, and a
// subscriber for this process's inbox and the channels of its crossing
// matches), the presence (heartbeat, shared online count and live list), the
// shared search pool and its leader, and the pairs the leader hands out:
//
// - both players here: the match runs here, as in one process;
// - player 0 here, player 1 elsewhere: the match runs here with a
//   RemotePlayer in seat 1, once the other process said "ready" (within
//   kReadyWithin, else player 0 searches on);
// - player 1 here: a MatchForwarder carries the player's messages.
//
// Every kPairingPass it leads the pairing when it holds the lease, and looks
// for dead processes: a RemotePlayer whose process died leaves its match
// (the opponent-left rule), a forwarder whose runner died ends its player's
// match itself. See docs/scale.md.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "server/cluster_pool.h"
#include "server/cluster_presence.h"
#include "server/lobby.h"
#include "server/match_forwarder.h"
#include "server/remote_player.h"
#include "server/scheduler.h"

namespace strelvane::server {

inline constexpr auto kReadyWithin = std::chrono::seconds(5);

class Cluster : public std::enable_shared_from_this<Cluster> {
 public:
  struct Parts {
    Scheduler* scheduler = nullptr;
    OnlineCount* online = nullptr;
    LiveMatches* live = nullptr;
    std::string id;  // this process's id: random, unique in the cluster
    PairingRules rules;
  };
  // Connects (in the background: Redis may come later) and starts beating.
  static std::shared_ptr<Cluster> Start(boost::asio::io_context& io, const RedisAddress& address,
                                        Parts parts);

  const std::string& Id() const { return presence_->Id(); }
  std::shared_ptr<SearchPool> Pool() const { return pool_; }
  // The lobby that claims and plays the pairs; set before the first pass.
  void SetLobby(std::weak_ptr<Lobby> lobby);
  void Stop();

 private:
  Cluster(Parts parts);
  void Tick();
  void OnConnected();
  void OnChannel(const std::string& channel, const std::string& payload);
  void Assigned(const Assignment& a);
  void Run(const Assignment& a, Seat first, std::shared_ptr<Lobby> lobby);
  void Forward(const Assignment& a, Seat second, std::shared_ptr<Lobby> lobby);
  void Route(const std::string& channel, std::function<void(const Envelope&)> to);
  void Unroute(const std::string& channel);

  Parts parts_;
  std::shared_ptr<RedisClient> redis_;
  std::shared_ptr<RedisClient> subscriber_;
  std::shared_ptr<ClusterPresence> presence_;
  std::shared_ptr<ClusterPool> pool_;
  std::atomic<bool> ready_{false};  // every part above made
  std::mutex mu_;  // guards the members below
  std::weak_ptr<Lobby> lobby_;
  std::map<std::string, std::function<void(const Envelope&)>> routes_;
  std::vector<std::weak_ptr<RemotePlayer>> remotes_;
  std::vector<std::weak_ptr<MatchForwarder>> forwarders_;
  std::shared_ptr<Timer> tick_;
  uint64_t beats_ = 0;
  uint64_t remoteIds_ = 0;
  bool stopped_ = false;
};

// A new process id: 16 random hexadecimal digits.
std::string NewProcessId();

}  // namespace strelvane::server
