// The cluster's search pool in Redis and its pairing leader.
//
// Every process writes its waiting entries into the hash `zentrik:pool`
// (field `<process>:<connection>`, value the facts pairing needs as JSON) and
// the whole entries (with the hello) into `zentrik:pool:seats`, and deletes
// them when they stop waiting; after a reconnect it writes them all again.
//
// One process at a time leads the pairing: it holds the lease key
// `zentrik:leader` (set NX with a time to live of kLeaseTtl, renewed every
// pass by a script that extends it only for its holder). Every kPairingPass
// the leader reads the whole pool, leaves out the entries of dead processes
// (and deletes them), runs the pairing rules of pairing.h over the rest and,
// for each pair, runs one script that deletes both entries and publishes the
// assignment (with both whole entries) to both owners' inboxes
// (`zentrik:proc:<id>:in`) only when both entries still hold what the leader
// read. An entry is thus paired at
// most once, even across a change of leader. The owners end timed-out
// searches and seat ghosts themselves (taking their entry out of the pool).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/mutex.h"
#include "server/cluster_presence.h"
#include "server/pairing.h"
#include "server/redis_client.h"
#include "server/search_pool.h"

namespace strelvane::server {

inline constexpr auto kLeaseTtl = std::chrono::milliseconds(3000);
inline constexpr auto kPairingPass = std::chrono::milliseconds(500);

// One pair as the leader hands it out: seat 0 is player 0, whose process
// runs the match.
struct Assignment {
  std::string pair;  // unique in the cluster: "<leader>-<n>"
  bool ranked = false;
  Mode mode = Mode::kCasual;
  struct SeatOf {
    std::string process;
    PoolEntry entry;
  };
  std::array<SeatOf, 2> seats;
};

// An assignment as the take script publishes it.
strelvane::Result<Assignment> DecodeAssignment(std::string_view text);

// The inbox channel of process `id`.
std::string InboxOf(const std::string& id);

class ClusterPool : public SearchPool, public std::enable_shared_from_this<ClusterPool> {
 public:
  ClusterPool(std::shared_ptr<RedisClient> redis, std::shared_ptr<ClusterPresence> presence,
              PairingRules rules);

  void Put(PoolEntry entry) override;
  void Remove(uint64_t id) override;
  // After a reconnect: this process's entries written again.
  void Rewrite();
  // One pass: takes or renews the lease, and as the leader pairs the pool.
  void Lead();
  // Whether this process held the lease at its last pass.
  bool Leading() const { return leading_.load(); }

 private:
  void PairPool(const RedisReply& pool);

  const std::shared_ptr<RedisClient> redis_;
  const std::shared_ptr<ClusterPresence> presence_;
  const PairingRules rules_;
  std::atomic<bool> leading_{false};
  std::atomic<bool> passing_{false};
  std::atomic<uint64_t> pairs_{0};
  Mutex mu_;
  struct Written {
    std::string facts;  // what the leader reads
    std::string entry;  // the whole entry
  };
  std::map<uint64_t, Written> entries_ GUARDED_BY(mu_);  // this process's, as written
};

}  // namespace strelvane::server
