// The processes of a cluster and what each shows the others. Every process
// has a random id and a heartbeat key `zentrik:proc:<id>` written every
// second with a time to live of kHeartbeatTtl; the key holds its online
// count and its live matches, and the id is listed in the sorted set
// `zentrik:procs`. Each beat also reads every listed process's key: their
// sums and lists are what this process's site shows (OnlineCount and
// LiveMatches, SetElsewhere).
//
// A process is dead once its key has been missing from the reads of the last
// kDeadAfter: at most kHeartbeatTtl + kDeadAfter + one beat (kNoticeDeath)
// after its last beat. Only reads that Redis answered count, so no one dies
// while Redis is away; after a reconnect every process gets kRejoin more
// (the others reconnect up to one backoff later and write their keys again).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "server/live_matches.h"
#include "server/online_count.h"
#include "server/redis_client.h"

namespace strelvane::server {

inline constexpr auto kBeat = std::chrono::seconds(1);
inline constexpr auto kHeartbeatTtl = std::chrono::milliseconds(3000);
inline constexpr auto kDeadAfter = std::chrono::milliseconds(1500);
inline constexpr auto kNoticeDeath = kHeartbeatTtl + kDeadAfter + kBeat;
inline constexpr auto kRejoin = std::chrono::seconds(2);

class ClusterPresence : public std::enable_shared_from_this<ClusterPresence> {
 public:
  ClusterPresence(std::shared_ptr<RedisClient> redis, std::string id, OnlineCount* online, LiveMatches* live);

  const std::string& Id() const { return id_; }
  // Writes this process's key and reads the others'.
  void Beat();
  // After a reconnect to Redis: every process known gets kRejoin.
  void Reconnected();
  // Whether process `id` is alive as far as this one knows. A process never
  // seen before counts as seen now.
  bool Alive(const std::string& id);

 private:
  void Read(const std::vector<std::string>& ids);

  const std::shared_ptr<RedisClient> redis_;
  const std::string id_;
  OnlineCount* const online_;
  LiveMatches* const live_;
  Mutex mu_;
  // When each process's key was last read, and the last read.
  std::map<std::string, std::chrono::steady_clock::time_point> seen_ GUARDED_BY(mu_);
  std::chrono::steady_clock::time_point lastRead_ GUARDED_BY(mu_) = std::chrono::steady_clock::now();
};

}  // namespace strelvane::server
