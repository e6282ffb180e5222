/*
 * Counts the taken slots and picks the pending connection that gives way to a new one. Admit files
 * each new id in two pending sets, one over all addresses and one for its own; Advance moves it
 * between stages and Free takes it out at the end. The bookkeeping happens under mu_, but evictors
 * are collected as victims and called after the lock is released, since closing a connection can
 * drop its slot and so come back into Free.
 */
#include "server/connection_slots.h"

namespace strelvane::server {

std::shared_ptr<ConnectionSlots> ConnectionSlots::Create(Limits limits) {
  return std::shared_ptr<ConnectionSlots>(new ConnectionSlots(limits));
}

// Ids start at 1 and rise, so the first of a sorted set is the oldest and 0 is free to mean none.
uint64_t ConnectionSlots::Oldest(const Pending& p) {
  if (!p.silent.empty()) return *p.silent.begin();
  if (!p.requested.empty()) return *p.requested.begin();
  return 0;
}

void ConnectionSlots::Pend(uint64_t id, const Entry& e) {
  if (e.stage == Stage::kWelcomed) return;
  const auto in = e.stage == Stage::kSilent ? &Pending::silent : &Pending::requested;
  (all_.*in).insert(id);
  (byAddress_[e.address].*in).insert(id);
}

// Must run while e.stage is still the old one, because the stage picks the set to erase from.
void ConnectionSlots::Unpend(uint64_t id, const Entry& e) {
  if (e.stage == Stage::kWelcomed) return;
  const auto in = e.stage == Stage::kSilent ? &Pending::silent : &Pending::requested;
  (all_.*in).erase(id);
  auto it = byAddress_.find(e.address);
  if (it == byAddress_.end()) return;
  (it->second.*in).erase(id);
  if (it->second.size() == 0) byAddress_.erase(it);
}

// The callers pass an id from Oldest under the same lock, so its entry is there.
ConnectionSlots::Victim ConnectionSlots::EvictLocked(uint64_t id, std::function<void()> closed) {
  auto it = entries_.find(id);
  Entry& e = it->second;
  Unpend(id, e);
  --live_;
  Victim v;
  if (e.evict) {
    v = {std::move(e.evict), std::move(closed)};
    entries_.erase(it);
    return v;
  }
  // Not bound yet: the entry stays, out of the count and of every pending
  // set, until Bind evicts it.
  e.evictAtBind = true;
  e.closedAtBind = std::move(closed);
  // No later Advance gets past kWelcomed, so none can put the evicted entry back into a pending
  // set.
  e.stage = Stage::kWelcomed;
  return v;
}

void ConnectionSlots::Run(std::vector<Victim>& victims) {
  for (auto& v : victims) {
    if (v.evict) v.evict(std::move(v.closed));
  }
}

ConnectionSlots::Admission ConnectionSlots::Admit(const std::string& address, bool spoke) {
  Admission a;
  std::vector<Victim> victims;
  {
    MutexLock lock(mu_);
    if (limits_.maxPendingPerAddress > 0) {
      auto it = byAddress_.find(address);
      if (it != byAddress_.end() && it->second.size() >= static_cast<size_t>(limits_.maxPendingPerAddress)) {
        // With a limit of 2 and ids 3 (requested) and 5 (silent) pending, 5 goes. This lowers
        // live_ as well, so the check below may need no second victim.
        victims.push_back(EvictLocked(Oldest(it->second), nullptr));
        ++a.evictedForAddress;
      }
    }
    if (live_ >= limits_.maxConnections) {
      if (const uint64_t oldest = Oldest(all_)) {
        victims.push_back(EvictLocked(oldest, nullptr));
        ++a.evictedForSlots;
      }
    }
    // Still full: every slot holds a player, the new connection is refused.
    if (live_ < limits_.maxConnections) {
      const uint64_t id = ++next_;
      ++live_;
      Entry& e = entries_[id];
      e.address = address;
      e.stage = spoke ? Stage::kRequested : Stage::kSilent;
      Pend(id, e);
      a.slot = std::make_shared<ConnectionSlot>(shared_from_this(), id);
    }
  }
  Run(victims);
  return a;
}

bool ConnectionSlots::EvictOldest(std::function<void()> closed) {
  std::vector<Victim> victims;
  {
    MutexLock lock(mu_);
    const uint64_t oldest = Oldest(all_);
    if (oldest == 0) return false;
    victims.push_back(EvictLocked(oldest, std::move(closed)));
  }
  Run(victims);
  return true;
}

int ConnectionSlots::Live() const {
  MutexLock lock(mu_);
  return live_;
}

int ConnectionSlots::PendingOf(const std::string& address) const {
  MutexLock lock(mu_);
  auto it = byAddress_.find(address);
  return it == byAddress_.end() ? 0 : static_cast<int>(it->second.size());
}

void ConnectionSlots::Bind(uint64_t id, Evictor evict) {
  std::function<void()> closed;
  {
    MutexLock lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (!it->second.evictAtBind) {
      it->second.evict = std::move(evict);
      return;
    }
    closed = std::move(it->second.closedAtBind);
    entries_.erase(it);
  }
  evict(std::move(closed));
}

void ConnectionSlots::Advance(uint64_t id, Stage stage) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  // Stages only move forward: a repeated or late call changes nothing.
  if (it == entries_.end() || it->second.stage >= stage) return;
  Entry& e = it->second;
  Unpend(id, e);
  e.stage = stage;
  Pend(id, e);
}

void ConnectionSlots::Free(uint64_t id) {
  MutexLock lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  // An entry evicted before Bind has already given back its count; lowering live_ again would
  // count it twice.
  if (!it->second.evictAtBind) {
    Unpend(id, it->second);
    --live_;
  }
  entries_.erase(it);
}

}  // namespace strelvane::server
