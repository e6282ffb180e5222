// The search pool of a cluster as the lobby sees it: the lobby puts each of
// its searchers and standby hosts in while they wait and takes them out when
// they stop waiting; the cluster's pairing leader pairs over every process's
// entries and hands the pairs back (Lobby::Claim, Lobby::Play).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/duration.h"
#include "proto/records.h"
#include "server/pairing.h"

namespace strelvane::server {

// One waiting entry: the facts pairing needs, plus what the process that
// runs its match needs to seat it.
struct PoolEntry {
  uint64_t id = 0;  // the connection, on its own process
  Mode mode = Mode::kCasual;
  bool host = false;
  std::chrono::system_clock::time_point since;  // wall clock: processes share no steady clock
  Duration duration{};
  int runs = 0;
  proto::Hello hello;   // cleaned, without its identity key
  std::string keyHash;  // digest of the identity key; empty: none
};

class SearchPool {
 public:
  virtual ~SearchPool() = default;
  // Never calls back into the lobby on the caller's thread.
  virtual void Put(PoolEntry entry) = 0;
  virtual void Remove(uint64_t id) = 0;
};

}  // namespace strelvane::server
