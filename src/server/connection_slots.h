// Who holds the server's connection slots, and whom a new connection pushes
// out when they are full.
//
// A connection goes through three stages: silent (nothing received yet),
// requested (its HTTP request has begun to arrive: a request being read or
// answered, or a WebSocket without a hello), welcomed (its hello accepted).
// The first two are "pending". A new connection is admitted when a slot is free; when the
// slots are full it evicts the oldest pending connection, an only-connected
// one before a requested one, and is refused only when every slot holds a
// welcomed player. A source address holds at most `maxPendingPerAddress`
// pending connections (0: no limit): one more evicts that address's oldest
// pending one, in the same order, so that a flood of silent connections from
// an address pushes out its own connections and not a player beside it who
// is saying hello.
//
// Eviction runs outside the lock, through what the connection gave with Bind;
// the slot is free from that moment (its descriptor shortly after).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

namespace strelvane::server {

// Closes a connection on its own thread, then calls `closed` (when set).
using Evictor = std::function<void(std::function<void()> closed)>;

class ConnectionSlot;

class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
 public:
  struct Limits {
    int maxConnections = 1;
    int maxPendingPerAddress = 0;  // 0: no limit
  };

  // Created shared: the slots it hands out keep it alive.
  static std::shared_ptr<ConnectionSlots> Create(Limits limits);

  struct Admission {
    std::shared_ptr<ConnectionSlot> slot;  // null: refused, every slot holds a player
    int evictedForAddress = 0;             // pushed out by the address's limit
    int evictedForSlots = 0;               // pushed out because the slots were full
  };
  // A slot for a new connection from `address` (its IP, without the port);
  // `spoke`: bytes from it were waiting when it was accepted.
  Admission Admit(const std::string& address, bool spoke);

  // Evicts the oldest pending connection and calls `closed` once its
  // descriptor is free; false when there is none (nothing is called). For
  // accepts that fail for want of descriptors.
  bool EvictOldest(std::function<void()> closed);

  // Slots taken now, and pending connections of `address` (for tests).
  int Live() const;
  int PendingOf(const std::string& address) const;

 private:
  friend class ConnectionSlot;
  enum class Stage { kSilent, kRequested, kWelcomed };
  struct Entry {
    std::string address;
    Stage stage = Stage::kSilent;
    Evictor evict;
    // Evicted before it was bound: evicted at Bind.
    bool evictAtBind = false;
    std::function<void()> closedAtBind;
  };
  struct Pending {
    std::set<uint64_t> silent;
    std::set<uint64_t> requested;
    size_t size() const { return silent.size() + requested.size(); }
  };
  struct Victim {
    Evictor evict;
    std::function<void()> closed;
  };

  explicit ConnectionSlots(Limits limits) : limits_(limits) {}

  // The oldest of `silent`, else of `requested`; 0 when both are empty.
  static uint64_t Oldest(const Pending& p);
  // Takes `id` out of the slots; its evictor (or none when not bound yet).
  Victim EvictLocked(uint64_t id, std::function<void()> closed) REQUIRES(mu_);
  // Puts `id` in, or takes it out of, the pending sets of its stage.
  void Pend(uint64_t id, const Entry& e) REQUIRES(mu_);
  void Unpend(uint64_t id, const Entry& e) REQUIRES(mu_);
  static void Run(std::vector<Victim>& victims);

  // ConnectionSlot's calls.
  void Bind(uint64_t id, Evictor evict);
  void Advance(uint64_t id, Stage stage);
  void Free(uint64_t id);

  const Limits limits_;
  mutable Mutex mu_;  // guards the members below
  uint64_t next_ GUARDED_BY(mu_) = 0;
  int live_ GUARDED_BY(mu_) = 0;  // slots taken: admitted, neither evicted nor freed
  std::unordered_map<uint64_t, Entry> entries_ GUARDED_BY(mu_);  // holding a slot
  Pending all_ GUARDED_BY(mu_);
  std::map<std::string, Pending> byAddress_ GUARDED_BY(mu_);  // no empty ones
};

// One connection's slot, held as long as the connection lives.
class ConnectionSlot {
 public:
  ConnectionSlot(std::shared_ptr<ConnectionSlots> slots, uint64_t id) : slots_(std::move(slots)), id_(id) {}
  ~ConnectionSlot() { slots_->Free(id_); }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  // How to evict the connection; given once, when it starts.
  void Bind(Evictor evict) { slots_->Bind(id_, std::move(evict)); }
  // Its HTTP request has begun to arrive.
  void Requested() { slots_->Advance(id_, ConnectionSlots::Stage::kRequested); }
  // Its hello was accepted: it is never evicted.
  void Welcomed() { slots_->Advance(id_, ConnectionSlots::Stage::kWelcomed); }

 private:
  std::shared_ptr<ConnectionSlots> slots_;
  const uint64_t id_;
};

}  // namespace strelvane::server
